// The game font from an 8 x 16 console font (PSF 1 or 2, gzip-packed or not):
// each Windows-1252 byte takes the glyph that the font's Unicode table gives
// its character, drawn white with a dark shadow into a 128 x 256 grid of
// 16 x 16 cells of 8 x 16 pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace databuild {

// The Unicode character of a Windows-1252 byte (0 for the five unused bytes).
uint32_t Cp1252ToUnicode(uint8_t byte);

// RGBA bytes of the 128 x 256 font picture; throws SourceError when the file
// is no 8 x 16 PSF font with a Unicode table.
std::vector<uint8_t> BuildFontImage(const std::string& psfPath);

}  // namespace databuild
