// Bitmap fonts: the built-in font image and measuring a font image's characters
// into a glyph table. Loading fonts into the sprite slots and drawing text is
// font_drawing.cpp.
#include "runtime/screen/bitmap_fonts.h"

#include <cstdint>

#include "runtime/screen/rgba_image.h"
#include "runtime/screen/texture_upload.h"

namespace {

void PaintPixel(RgbaImage& image, int x, int y, uint8_t grey) {
  uint8_t* pixel = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
  pixel[0] = grey;
  pixel[1] = grey;
  pixel[2] = grey;
  pixel[3] = 255;
}

}  // namespace

// --- the built-in font ---

bool MakeDefaultFontImage(RgbaImage& image) {
  if (!image.Resize(kDefaultFontWidth, kDefaultFontHeight)) return false;
  image.hasAlpha = 1;
  for (int glyph = 0; glyph < kDefaultFontGlyphCount; ++glyph) {
    const uint32_t bits = DefaultFontBits[glyph];
    const int c = 32 + glyph;
    const int cellX = (c & 15) * kDefaultFontCellSize;
    const int cellY = (c >> 4) * kDefaultFontCellSize;
    // the 5 x 6 glyph sits one pixel in from the cell's top-left corner
    auto inked = [bits](int x, int y) {
      const int px = x - 1;
      const int py = y - 1;
      return px >= 0 && px < 5 && py >= 0 && py < 6 && (bits >> (py * 5 + px) & 1) != 0;
    };
    // the outline reaches one pixel round the glyph, so column 7 stays clear
    for (int y = 0; y < kDefaultFontCellSize; ++y) {
      for (int x = 0; x < kDefaultFontCellSize - 1; ++x) {
        if (inked(x, y))
          PaintPixel(image, cellX + x, cellY + y, 255);
        else if (inked(x - 1, y) || inked(x + 1, y) || inked(x, y - 1) || inked(x, y + 1))
          PaintPixel(image, cellX + x, cellY + y, 8);
      }
    }
  }
  return true;
}

// --- measuring a font image ---

void MeasureFontGlyphs(const RgbaImage& image, FontGlyphTable& glyphs) {
  const int width = image.width;
  const int height = image.height;
  // u runs over the texture the picture is uploaded into
  const int64_t texWidth = TextureSideFor(width);
  const bool eightRows = FontHasEightRows(width, height);
  const int cellWidth = width / kFontCellsPerRow;
  const int cellHeight = eightRows ? height / 8 : height / 16;
  const int count = eightRows ? 128 : 256;
  auto texU = [texWidth](int64_t x) { return static_cast<float>(static_cast<double>(x) / texWidth); };

  for (int c = 0; c < count; ++c) {
    const int column = c & 15;
    const int cellX = column * cellWidth;
    const int cellY = (c >> 4) * cellHeight;
    auto columnInked = [&](int x) {
      for (int y = 0; y < cellHeight; ++y) {
        const size_t at = (static_cast<size_t>(cellY + y) * width + cellX + x) * 4;
        if (image.pixels[at + 3] != 0) return true;
      }
      return false;
    };
    int first = 0;
    while (first < cellWidth && !columnInked(first)) ++first;

    FontGlyph& glyph = glyphs.glyphs[c];
    if (first == cellWidth) {
      // an empty cell advances a whole cell and samples nothing
      glyph.left = 0;
      glyph.width = static_cast<uint8_t>(cellWidth > 255 ? 255 : cellWidth);
      glyph.u0 = glyph.u1 = texU(cellX);
    } else {
      int last = cellWidth - 1;
      while (last > first && !columnInked(last)) --last;
      int advance = last - first + 1;
      // one blank column of spacing, unless the ink reaches the cell's right edge
      if (first + advance < cellWidth) ++advance;
      if (advance > 255) advance = 255;  // cells wider than a byte can count
      glyph.left = static_cast<uint8_t>(first > 255 ? 255 : first);
      glyph.width = static_cast<uint8_t>(advance);
      glyph.u0 = texU(cellX + first);
      glyph.u1 = texU(int64_t{cellX} + first + advance);
    }
    // the space takes the width of 'j', sampling its own empty cell at column 0
    if (c == 'j') {
      FontGlyph& space = glyphs.glyphs[' '];
      space.width = glyph.width;
      space.u0 = 0.0f;
      space.u1 = glyph.u1 - glyph.u0;
    }
    // an 8-row font repeats its characters for bytes 128-255, as measured so far
    if (eightRows) glyphs.glyphs[c + 128] = glyph;
  }
}
