// Bitmap fonts: the built-in font image, loading font images with per-character
// measuring, text drawing as one triangle strip, text width and cell size.
// Fonts live in the sprite slots kFontSlotBase + n (sprite_table.cpp) with their
// glyph tables in the screen object.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/texture_upload.h"

namespace {

constexpr int kCellsPerRow = 16;
constexpr int kDefaultFontWidth = 128;
constexpr int kDefaultFontHeight = 64;
constexpr int kDefaultCellSize = 8;


// A font image at least as wide as high has 8 rows of characters (0-127), a
// taller one 16 rows (0-255).
bool HasEightRows(int width, int height) { return width >= height; }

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
    const int cellX = (c & 15) * kDefaultCellSize;
    const int cellY = (c >> 4) * kDefaultCellSize;
    // the 5 x 6 glyph sits one pixel in from the cell's top-left corner
    auto inked = [bits](int x, int y) {
      const int px = x - 1;
      const int py = y - 1;
      return px >= 0 && px < 5 && py >= 0 && py < 6 && (bits >> (py * 5 + px) & 1) != 0;
    };
    // the outline reaches one pixel round the glyph, so column 7 stays clear
    for (int y = 0; y < kDefaultCellSize; ++y) {
      for (int x = 0; x < kDefaultCellSize - 1; ++x) {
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
  const bool eightRows = HasEightRows(width, height);
  const int cellWidth = width / kCellsPerRow;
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

// --- loading fonts ---

bool OpenGLPrismel::LoadFont(int n, const char* fileName) {
  if (!IsFontNumber(n)) return false;
  const int slot = kFontSlotBase + n;
  const char* name = fileName ? fileName : "";
  const int32_t key = static_cast<int32_t>(fontColourKey);
  RgbaImage image;
  if (!LoadBmpImage(image, name, key) && !LoadPngImage(image, name, key)) {
    // the slot is left free; the old glyph table is kept
    FreeSprite(slot);
    return false;
  }
  MeasureFontGlyphs(image, glyphTables[n]);
  return SpriteFromImage(slot, image, false);
}

void OpenGLPrismel::LoadDefaultFont(int n) {
  if (!IsFontNumber(n)) return;
  const int slot = kFontSlotBase + n;
  // whatever the slot held before (a mip-mapped copy, a collision mask) goes
  FreeSprite(slot);
  RgbaImage image;
  SpriteRecord& font = sprites[slot];
  UploadedTexture made;
  if (!MakeDefaultFontImage(image) ||
      !UploadTextureSized(image, 0, 0, 0, 0, &font.texture, nullptr, false, true, &made)) {
    FreeSprite(slot);
    return;
  }
  font.Describe(made.width, made.height, made.texWidth, made.texHeight);
  const float cellU = static_cast<float>(kDefaultCellSize) / kDefaultFontWidth;
  for (int c = 0; c < 256; ++c) {
    FontGlyph& glyph = glyphTables[n].glyphs[c];
    glyph.left = 0;
    glyph.width = kDefaultCellSize;
    glyph.u0 = static_cast<float>((c & 15) * kDefaultCellSize) / kDefaultFontWidth;
    glyph.u1 = glyph.u0 + cellU;
  }
}

// --- drawing text ---

void OpenGLPrismel::PrintText(int n, const char* text, double x, double y, double z, bool proportional) {
  if (!IsFontNumber(n) || !text) return;
  const size_t length = std::strlen(text);
  if (length == 0) return;
  if (length > static_cast<size_t>(INT32_MAX / 4) || !textVertices.Reserve(4 * static_cast<int64_t>(length)))
    return;
  const int slot = kFontSlotBase + n;
  BindSpriteTexture(slot, -1, 0, nullptr);
  const SpriteRecord& font = sprites[slot];
  const FontGlyphTable& glyphs = glyphTables[n];
  const bool eightRows = HasEightRows(font.width, font.height);
  const float cellU = font.uExtent / kCellsPerRow;
  const float cellV = eightRows ? font.vExtent / 8 : font.vExtent / 16;
  const float cellWidth = static_cast<float>(font.width >> 4);
  const float cellHeight = static_cast<float>(eightRows ? font.height >> 3 : font.height >> 4);
  const int topRow = eightRows ? 7 : 15;
  const uint32_t lastCharacter = eightRows ? 127 : 255;
  const float penZ = static_cast<float>(z);
  float penX = static_cast<float>(std::ceil(x));
  const float top = static_cast<float>(std::ceil(y));
  const float bottom = top + cellHeight;

  TextVertex* vertex = textVertices.data;
  int32_t drawn = 0;
  for (const char* at = text; *at; ++at) {
    // an 8-row font reads bytes 128-255 as 0-127, so byte 128 ends the text too
    const uint32_t c = static_cast<uint8_t>(*at) & lastCharacter;
    if (c == 0) break;
    // the texture holds the image upside down: the top row of cells has the highest v
    const float v = static_cast<float>(topRow - static_cast<int>(c >> 4)) * cellV;
    float u0, u1, advance;
    if (proportional) {
      u0 = glyphs.glyphs[c].u0;
      u1 = glyphs.glyphs[c].u1;
      advance = glyphs.glyphs[c].width;
    } else {
      u0 = static_cast<float>(c & 15) * cellU;
      u1 = u0 + cellU;
      advance = cellWidth;
    }
    *vertex++ = {penX, bottom, penZ, u0, v};
    *vertex++ = {penX, top, penZ, u0, v + cellV};
    *vertex++ = {penX + advance, bottom, penZ, u1, v};
    *vertex++ = {penX + advance, top, penZ, u1, v + cellV};
    penX += advance;
    ++drawn;
  }
  // one strip for the whole text: neighbouring quads share an edge, so the
  // triangles joining them have no area
  textVertices.count = 4 * drawn;
  DrawVertexArray(textVertices, GL_TRIANGLE_STRIP);
}

// --- sizes ---

uint32_t OpenGLPrismel::TextWidth(int n, const char* text, bool proportional) const {
  if (!IsFontNumber(n) || !text) return 0;
  if (!proportional) {
    const uint32_t cellWidth = static_cast<uint32_t>(sprites[kFontSlotBase + n].width >> 4);
    return static_cast<uint32_t>(std::strlen(text)) * cellWidth;
  }
  // every byte indexes its own glyph, also in an 8-row font
  const FontGlyphTable& glyphs = glyphTables[n];
  uint32_t total = 0;
  for (const char* at = text; *at; ++at) total += glyphs.glyphs[static_cast<uint8_t>(*at)].width;
  return total;
}

void OpenGLPrismel::GetFontSize(int n, int32_t& cellWidth, int32_t& cellHeight) const {
  cellWidth = 0;
  cellHeight = 0;
  if (!IsFontNumber(n)) return;
  const SpriteRecord& font = sprites[kFontSlotBase + n];
  cellWidth = font.width / kCellsPerRow;
  cellHeight = HasEightRows(font.width, font.height) ? font.height / 8 : font.height / 16;
}

// A slot narrower than one pixel per cell holds no font.
int32_t OpenGLPrismel::FindFreeFont() const {
  for (int n = kFontCount - 1; n >= 0; --n)
    if (sprites[kFontSlotBase + n].width / kCellsPerRow == 0) return n;
  return -1;
}
