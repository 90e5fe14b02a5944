// Text crossing the platform edge: the runtime keeps single-byte Windows-1252
// text, the desktop (window titles, message boxes) speaks UTF-8.
#pragma once
#include <string>

namespace platform {

// Every byte maps to one character; the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value.
std::string Cp1252ToUtf8(const std::string& text);
// Characters without a Windows-1252 byte, and malformed UTF-8, become '?'.
std::string Utf8ToCp1252(const std::string& text);

}  // namespace platform
