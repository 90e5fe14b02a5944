// Text crossing the platform edge: the runtime keeps single-byte Windows-1252
// text, the desktop (window titles, message boxes) speaks UTF-8.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The character of one Windows-1252 byte as a code point; the five bytes
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their value.
uint32_t Cp1252CodePoint(unsigned char byte);
// The Windows-1252 byte of a code point; '?' for one without a byte.
char Cp1252Byte(uint32_t codePoint);

// Every byte maps to one character, as Cp1252CodePoint says.
std::string Cp1252ToUtf8(const std::string& text);
// Characters without a Windows-1252 byte, and malformed UTF-8, become '?'.
std::string Utf8ToCp1252(const std::string& text);

}  // namespace platform
