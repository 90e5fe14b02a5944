// Fonts and text of the screen object: loading font images into the font slots
// kFontSlotBase + n, text drawing as one triangle strip, text width and cell
// size, and text and sprite billboards in 3D space. Leans on the glyph tables
// (bitmap_fonts.h), the sprite table and the array draws (drawing_2d.h).
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/screen/drawing_2d.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/texture_upload.h"

namespace {

// The cell grid of a font sprite as the text drawing uses it.
struct FontCells {
  float cellU;           // texture width of a cell
  float cellV;           // texture height of a cell
  float cellWidth;       // pixels
  float cellHeight;      // pixels
  int topRow;            // the texture holds the image upside down: the top row has the highest v
  uint32_t lastCharacter;  // 127 for an 8-row font: bytes 128-255 read as 0-127

  explicit FontCells(const SpriteRecord& font) {
    const bool eightRows = FontHasEightRows(font.width, font.height);
    cellU = font.uExtent / kFontCellsPerRow;
    cellV = eightRows ? font.vExtent / 8 : font.vExtent / 16;
    cellWidth = static_cast<float>(font.width >> 4);
    cellHeight = static_cast<float>(eightRows ? font.height >> 3 : font.height >> 4);
    topRow = eightRows ? 7 : 15;
    lastCharacter = eightRows ? 127 : 255;
  }
  // The character of a text byte; 0 ends the text.
  uint32_t Character(char byte) const { return static_cast<uint8_t>(byte) & lastCharacter; }
  // The lower v of a character's cell.
  float LowerV(uint32_t c) const { return static_cast<float>(topRow - static_cast<int>(c >> 4)) * cellV; }
  // Calls quad(c, v, out) for each character of text up to the first 0
  // character, with out at the next four vertices; sets the list's count to them.
  template <typename Quad>
  void FillQuads(const char* text, GrowArray<TextVertex>& list, Quad quad) const {
    TextVertex* out = list.data;
    for (const char* at = text; *at; ++at, out += 4) {
      const uint32_t c = Character(*at);
      if (c == 0) break;
      quad(c, LowerV(c), out);
    }
    list.count = static_cast<int32_t>(out - list.data);
  }
};

}  // namespace

// --- loading fonts ---

bool OpenGLPrismel::LoadFont(int n, const char* fileName) {
  if (!IsFontNumber(n)) return false;
  const int slot = kFontSlotBase + n;
  const char* name = fileName ? fileName : "";
  const int32_t key = static_cast<int32_t>(fonts.colourKey);
  RgbaImage image;
  if (!LoadImageFile(image, name, key, ImageReaders::kBmpOrPng)) {
    // the slot is left free; the old glyph table is kept
    FreeSprite(slot);
    return false;
  }
  MeasureFontGlyphs(image, fonts.glyphTables[n]);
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
  const float cellU = static_cast<float>(kDefaultFontCellSize) / kDefaultFontWidth;
  for (int c = 0; c < 256; ++c) {
    FontGlyph& glyph = fonts.glyphTables[n].glyphs[c];
    glyph.left = 0;
    glyph.width = kDefaultFontCellSize;
    glyph.u0 = static_cast<float>((c & 15) * kDefaultFontCellSize) / kDefaultFontWidth;
    glyph.u1 = glyph.u0 + cellU;
  }
}

// --- drawing text ---

void OpenGLPrismel::PrintText(int n, const char* text, double x, double y, double z, bool proportional) {
  if (!IsFontNumber(n) || !text) return;
  const size_t length = std::strlen(text);
  if (length == 0) return;
  if (length > static_cast<size_t>(INT32_MAX / 4) || !fonts.textVertices.Reserve(4 * static_cast<int64_t>(length)))
    return;
  const int slot = kFontSlotBase + n;
  BindSpriteTexture(slot, -1, 0, nullptr);
  const SpriteRecord& font = sprites[slot];
  const FontGlyphTable& glyphs = fonts.glyphTables[n];
  const FontCells cells(font);
  const float cellU = cells.cellU;
  const float cellV = cells.cellV;
  const float cellWidth = cells.cellWidth;
  const float penZ = static_cast<float>(z);
  float penX = static_cast<float>(std::ceil(x));
  const float top = static_cast<float>(std::ceil(y));
  const float bottom = top + cells.cellHeight;

  // an 8-row font reads bytes 128-255 as 0-127, so byte 128 ends the text too
  cells.FillQuads(text, fonts.textVertices, [&](uint32_t c, float v, TextVertex* vertex) {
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
    vertex[0] = {penX, bottom, penZ, u0, v};
    vertex[1] = {penX, top, penZ, u0, v + cellV};
    vertex[2] = {penX + advance, bottom, penZ, u1, v};
    vertex[3] = {penX + advance, top, penZ, u1, v + cellV};
    penX += advance;
  });
  // one strip for the whole text: neighbouring quads share an edge, so the
  // triangles joining them have no area
  DrawVertexArray(fonts.textVertices, GL_TRIANGLE_STRIP);
}

// --- sizes ---

uint32_t OpenGLPrismel::TextWidth(int n, const char* text, bool proportional) const {
  if (!IsFontNumber(n) || !text) return 0;
  if (!proportional) {
    const uint32_t cellWidth = static_cast<uint32_t>(sprites[kFontSlotBase + n].width >> 4);
    return static_cast<uint32_t>(std::strlen(text)) * cellWidth;
  }
  // every byte indexes its own glyph, also in an 8-row font
  const FontGlyphTable& glyphs = fonts.glyphTables[n];
  uint32_t total = 0;
  for (const char* at = text; *at; ++at) total += glyphs.glyphs[static_cast<uint8_t>(*at)].width;
  return total;
}

void OpenGLPrismel::GetFontSize(int n, int32_t& cellWidth, int32_t& cellHeight) const {
  cellWidth = 0;
  cellHeight = 0;
  if (!IsFontNumber(n)) return;
  const SpriteRecord& font = sprites[kFontSlotBase + n];
  cellWidth = font.width / kFontCellsPerRow;
  cellHeight = FontHasEightRows(font.width, font.height) ? font.height / 8 : font.height / 16;
}

// A slot narrower than one pixel per cell holds no font.
int32_t OpenGLPrismel::FindFreeFont() const {
  for (int n = kFontCount - 1; n >= 0; --n)
    if (sprites[kFontSlotBase + n].width / kFontCellsPerRow == 0) return n;
  return -1;
}

// --- text and sprites in 3D space ---

void OpenGLPrismel::PrintText3D(int n, const char* text, float x, float y, float z, float size) {
  if (!IsFontNumber(n) || !text || !engineViewMatrix || !engineProjectionMatrix) return;
  const size_t length = std::strlen(text);
  if (length == 0 || length > static_cast<size_t>(INT32_MAX / 4)) return;
  const bool culling = glIsEnabled(GL_CULL_FACE);
  const bool lighting = glIsEnabled(GL_LIGHTING);
  SwitchGlCapability(GlSlot::kCullFace, false);
  SwitchGlCapability(GlSlot::kLighting, false);
  const int slot = kFontSlotBase + n;
  const SpriteRecord& font = sprites[slot];
  const float cellWidth = static_cast<float>(font.width >> 4);
  const float* view = engineViewMatrix;
  const float half = static_cast<float>(length) / 2;

  if (size != 0.0f) {
    if (fonts.textVertices.Reserve(4 * static_cast<int64_t>(length))) {
      BindSpriteTexture(slot, -1, 0, nullptr);
      const FontCells cells(font);
      const float cellV = cells.cellV;
      // the view's first two rows: the camera's right and up, one glyph cell long
      const float right[3] = {view[0] * cellWidth * size, view[4] * cellWidth * size, view[8] * cellWidth * size};
      const float up[3] = {view[1] * cellWidth * size, view[5] * cellWidth * size, view[9] * cellWidth * size};
      float corner[3] = {x - right[0] * half, y - right[1] * half, z - right[2] * half};
      cells.FillQuads(text, fonts.textVertices, [&](uint32_t c, float v, TextVertex* vertex) {
        const float u0 = static_cast<float>(c & 15) * cells.cellU;
        const float u1 = u0 + cells.cellU;
        const float* p = corner;
        vertex[0] = {p[0], p[1], p[2], u0, v};
        vertex[1] = {p[0] + right[0], p[1] + right[1], p[2] + right[2], u1, v};
        vertex[2] = {p[0] + right[0] + up[0], p[1] + right[1] + up[1], p[2] + right[2] + up[2], u1, v + cellV};
        vertex[3] = {p[0] + up[0], p[1] + up[1], p[2] + up[2], u0, v + cellV};
        for (int k = 0; k < 3; ++k) corner[k] += right[k];
      });
      DrawVertexArray(fonts.textVertices, GL_QUADS);
    }
  } else {
    // the point through view and projection to the screen, then flat text there
    const float* projection = engineProjectionMatrix;
    float eye[4], clip[4];
    for (int r = 0; r < 4; ++r) eye[r] = view[r] * x + view[4 + r] * y + view[8 + r] * z + view[12 + r];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                projection[12 + r] * eye[3];
    if (clip[3] != 0.0f) {
      const float ndcX = clip[0] / clip[3], ndcY = clip[1] / clip[3], ndcZ = clip[2] / clip[3];
      const float screenX =
          (ndcX + 1) * static_cast<float>(display.viewportWidth) / 2 + static_cast<float>(display.viewportX);
      const float screenY = static_cast<float>(display.viewportHeight) -
                            ((ndcY + 1) * static_cast<float>(display.viewportHeight) / 2 +
                             static_cast<float>(display.viewportY));
      const float cellHeight = static_cast<float>(font.height >> 3);
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glOrtho(0, display.viewportWidth, display.viewportHeight, 0, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      PrintText(n, text, screenX - cellWidth * half - static_cast<float>(display.viewportX),
                screenY - cellHeight + static_cast<float>(display.viewportY), -ndcZ, false);
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
  }
  if (culling) SwitchGlCapability(GlSlot::kCullFace, true);
  if (lighting) SwitchGlCapability(GlSlot::kLighting, true);
}

void OpenGLPrismel::DrawSpriteBillboard(int n, float x, float y, float z, float scale) {
  if (n < 0 || n >= kSpriteSlotCount || sprites[n].width <= 0 || !fonts.textVertices.Reserve(4)) return;
  const SpriteRecord& sprite = sprites[n];
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const float right[3] = {m[0], m[4], m[8]};
  const float up[3] = {m[1], m[5], m[9]};
  const float facing[3] = {m[2], m[6], m[10]};
  const float a = static_cast<float>(sprite.width >> 2) * scale;
  const float b = static_cast<float>(sprite.height >> 1) * scale;
  const float uMax = (static_cast<float>(sprite.width) - 0.5f) / static_cast<float>(sprite.texWidth);
  const float vMax = (static_cast<float>(sprite.height) - 0.5f) / static_cast<float>(sprite.texHeight);
  BindSpriteTexture(n, -1, 0, nullptr);
  SetBoundTextureWrap(GL_CLAMP_TO_EDGE);
  glNormal3fv(facing);
  TextVertex* v = fonts.textVertices.data;
  v[0] = {x - right[0] * a, y - right[1] * a, z - right[2] * a, 0, 0};
  v[1] = {x + right[0] * a, y + right[1] * a, z + right[2] * a, uMax, 0};
  v[2] = {x + right[0] * a + up[0] * b, y + right[1] * a + up[1] * b, z + right[2] * a + up[2] * b, uMax, vMax};
  v[3] = {x - right[0] * a + up[0] * b, y - right[1] * a + up[1] * b, z - right[2] * a + up[2] * b, 0, vMax};
  fonts.textVertices.count = 4;
  DrawVertexArray(fonts.textVertices, GL_TRIANGLE_FAN);
}
