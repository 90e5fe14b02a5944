// Bitmap fonts: the glyph tables of fonts 0-31 (whose pictures live in the
// sprite table's font slots), the built-in font and the scratch vertices of
// glyph and billboard quads.
#pragma once
#include <cstdint>

#include "runtime/values/grow_array.h"

struct RgbaImage;

// A vertex of glyph and billboard quads: position, then texture coordinates at byte 12.
struct TextVertex {
  float x, y, z;
  float u, v;
};

struct FontGlyph {
  uint8_t left;   // first opaque column of the cell
  uint8_t width;  // advance in pixels
  float u0;       // left texture coordinate
  float u1;       // right texture coordinate
};

struct FontGlyphTable {
  FontGlyph glyphs[256];
};

constexpr int kFontCount = 32;
constexpr bool IsFontNumber(int n) { return n >= 0 && n < kFontCount; }

// A font image is a grid of character cells, 16 a row.
constexpr int kFontCellsPerRow = 16;
// A font image at least as wide as high has 8 rows of characters (0-127), a
// taller one 16 rows (0-255).
constexpr bool FontHasEightRows(int width, int height) { return width >= height; }

struct FontTable {
  FontGlyphTable glyphTables[kFontCount] = {};
  GrowArray<TextVertex> textVertices{128, 512};
  uint32_t colourKey = 0;  // the colour key of font loading

  FontTable() = default;
  ~FontTable() { textVertices.Free(); }
  FontTable(const FontTable&) = delete;
  FontTable& operator=(const FontTable&) = delete;
};

// The built-in font: 5 x 6 pixel glyphs of characters 32-127, bit (py * 5 + px)
// set for an inked pixel.
constexpr int kDefaultFontGlyphCount = 96;
extern const uint32_t DefaultFontBits[kDefaultFontGlyphCount];
// The built-in font's image: 128 x 64 pixels of 8 x 8 cells.
constexpr int kDefaultFontWidth = 128;
constexpr int kDefaultFontHeight = 64;
constexpr int kDefaultFontCellSize = 8;

// Makes image the 128 x 64 built-in font: 16 x 8 cells of 8 x 8 pixels, white
// glyphs with a dark outline on transparent black. False when out of memory.
bool MakeDefaultFontImage(RgbaImage& image);
// The glyph table of a font image: 16 cells a row, 8 rows (128 characters) when
// the image is at least as wide as high, else 16 rows (256 characters); any
// non-zero alpha counts as ink.
void MeasureFontGlyphs(const RgbaImage& image, FontGlyphTable& glyphs);
