// 2D drawing of the screen object: whole, stretched and turned sprites and
// animation frames, the polygon batch, points, lines and rectangles, reading a
// pixel back, the clear colour and the alpha test. Textures go through the
// sprite binder and capabilities through the GL state cache.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "runtime/screen/drawing_2d.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"

namespace {


// The byte of colour 0xBBGGRR: 0 red, 1 green, 2 blue.
uint8_t Channel(int32_t colour, int shift) { return static_cast<uint8_t>(static_cast<uint32_t>(colour) >> shift); }

// The current alpha as a byte, truncated; values outside 0-1 are held at the ends.
uint8_t AlphaByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 1.0f) return 255;
  return static_cast<uint8_t>(alpha * 255.0f);
}

// Texture rectangle of an animation frame; false when the sprite has no frame size.
struct FrameRect {
  float uL, uR, vB, vT;
};

bool FrameTexCoords(const SpriteRecord& sprite, int frame, FrameRect& rect) {
  // a negative frame size has no grid either (and would make the division below
  // overflow for the lowest frame number)
  if (sprite.frameWidth <= 0 || sprite.frameHeight <= 0 || sprite.texWidth <= 0 || sprite.texHeight <= 0)
    return false;
  const int cols = sprite.width / sprite.frameWidth;
  int64_t row = 0, col = frame;
  if (cols > 0) {
    row = frame / cols;
    col = frame % cols;
  }
  const float fu = static_cast<float>(sprite.frameWidth) / sprite.texWidth;
  rect.uL = static_cast<float>(col) * fu;
  rect.uR = rect.uL + fu;
  const double bottom = sprite.height - static_cast<double>(sprite.frameHeight) * (row + 1);
  rect.vB = static_cast<float>(bottom / sprite.texHeight);
  rect.vT = rect.vB + static_cast<float>(sprite.frameHeight) / sprite.texHeight;
  return true;
}

// Whether frame lies in the grid of whole frames the picture holds (FrameTexCoords
// has checked the frame size).
bool FrameInsideGrid(const SpriteRecord& sprite, int frame) {
  const int columns = sprite.width / sprite.frameWidth;
  const int rows = sprite.height / sprite.frameHeight;
  return frame >= 0 && columns > 0 && rows > 0 && frame < int64_t{columns} * rows &&
         sprite.width <= sprite.texWidth && sprite.height <= sprite.texHeight;
}

// The picture part (uL..uR, vB..vT) at x..x + w, y..y + h, gathered with the
// quads of the same texture and state that come before and after it.
void DrawTexturedQuad(int x, int y, int w, int h, float uL, float uR, float vB, float vT) {
  QueueSpriteQuad(x, y, w, h, uL, uR, vB, vT);
}

// The corners of a w x h picture turned by angle degrees about (cx, cy): the
// local corners (-hw, hh), (hw, hh), (hw, -hh), (-hw, -hh) turned as
// glRotatef(angle, 0, 0, -1) would, computed here so that a turned draw needs
// no matrix push, turn and pop.
void TurnedQuad(float cx, float cy, float hw, float hh, float angle, const FrameRect& t, float out[16]) {
  const double radians = angle * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  const float corners[4][4] = {{-hw, hh, t.uL, t.vB}, {hw, hh, t.uR, t.vB}, {hw, -hh, t.uR, t.vT}, {-hw, -hh, t.uL, t.vT}};
  for (int i = 0; i < 4; ++i) {
    const float vx = corners[i][0], vy = corners[i][1];
    out[i * 4 + 0] = cx + vx * c + vy * s;
    out[i * 4 + 1] = cy - vx * s + vy * c;
    out[i * 4 + 2] = corners[i][2];
    out[i * 4 + 3] = corners[i][3];
  }
}

// Whether the alpha test is on now, from the cache when it knows.
bool AlphaTestOn() {
  const uint32_t entry = glStateCache.entries[static_cast<int>(GlSlot::kAlphaTest)];
  if (entry == GlStateCache::kUnknown) return glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
  return entry == 1;
}

// --- the polygon batch ---

struct PolygonBatch {
  GrowArray<PolyVertex> vertices{128, 512};
  int mode = 0;
  int sprite = -1;
  uint8_t colourArray = 0;
  uint8_t stripBreak = 0;
  float uScale = 0.0f;
  float vScale = 0.0f;
};

PolygonBatch batch;

}  // namespace

// --- array draws ---

void DrawQuadArray(const float vertices[16]) {
  FlushSpriteQuads();
  SetBoundTextureWrap(GL_CLAMP_TO_EDGE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), vertices);
  const bool textured = TextureBound();
  if (textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), vertices + 2);
  }
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void DrawVertexArray(const GrowArray<TextVertex>& list, uint32_t mode) {
  FlushSpriteQuads();
  if (list.count <= 0 || !list.data) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TextVertex), &list.data[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &list.data[0].u);
  glDrawArrays(mode, 0, list.count);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// --- sprites ---

void OpenGLPrismel::SetSmoothing(uint8_t flag) { smoothing = flag != 0 ? 1 : 0; }

void OpenGLPrismel::ApplySmoothing() { SetBoundTextureFilter(smoothing ? GL_LINEAR : GL_NEAREST); }

// The filter of a draw from a page: on the page, and on the slot's own texture
// as the draw from that texture would have left it.
void OpenGLPrismel::ApplyPagedSmoothing(int n) {
  const GLint filter = smoothing ? GL_LINEAR : GL_NEAREST;
  SetBoundTextureFilter(filter);
  sprites.MatchOwnFilter(n, filter);
}

void OpenGLPrismel::DrawSprite(int n, int x, int y) {
  if (!IsSpriteSlot(n)) return;
  const SpriteRecord& sprite = sprites[n];
  // a picture larger than its texture samples it wrapped, which only the own texture does
  const bool inside = sprite.width <= sprite.texWidth && sprite.height <= sprite.texHeight;
  if (const PagePlace* place = inside ? sprites.BindPaged(n) : nullptr) {
    ApplyPagedSmoothing(n);
    DrawTexturedQuad(x, y, sprite.width, sprite.height, place->U(0.0f), place->U(sprite.uExtent), place->V(0.0f),
                     place->V(sprite.vExtent));
    return;
  }
  BindSpriteTexture(n, -1, 0, nullptr);
  ApplySmoothing();
  DrawTexturedQuad(x, y, sprite.width, sprite.height, 0.0f, sprite.uExtent, 0.0f, sprite.vExtent);
}

void OpenGLPrismel::DrawSpriteStretched(int n, int x, int y, int w, int h) {
  if (!IsSpriteSlot(n)) return;
  BindSpriteTexture(n, -1, 0, nullptr);
  const SpriteRecord& sprite = sprites[n];
  const float u = sprite.uExtent, v = sprite.vExtent;
  const float left = static_cast<float>(x), top = static_cast<float>(y);
  const float right = static_cast<float>(int64_t{x} + w), bottom = static_cast<float>(int64_t{y} + h);
  const float vertices[16] = {left, bottom, 0, 0, right, bottom, u, 0, right, top, u, v, left, top, 0, v};
  ApplySmoothing();
  DrawQuadArray(vertices);
}

void OpenGLPrismel::DrawSpriteRotoZoom(int n, int x, int y, float angle, float zoom) {
  if (!IsSpriteSlot(n)) return;
  BindSpriteTexture(n, -1, 0, nullptr);
  const SpriteRecord& sprite = sprites[n];
  if (sprite.texWidth <= 0 || sprite.texHeight <= 0) return;
  const FrameRect t{0.5f / sprite.texWidth, (sprite.width - 0.5f) / sprite.texWidth, 0.5f / sprite.texHeight,
                    (sprite.height - 0.5f) / sprite.texHeight};
  float vertices[16];
  TurnedQuad(static_cast<float>(x + sprite.width / 2), static_cast<float>(y + sprite.height / 2),
             sprite.width * zoom * 0.5f, sprite.height * zoom * 0.5f, angle, t, vertices);
  ApplySmoothing();
  DrawQuadArray(vertices);
}

// --- animation frames ---

void OpenGLPrismel::SetAnimationFrameSize(int n, int16_t frameWidth, int16_t frameHeight) {
  if (!IsSpriteSlot(n)) return;
  sprites[n].frameWidth = frameWidth;
  sprites[n].frameHeight = frameHeight;
}

void OpenGLPrismel::DrawSpriteFrame(int n, int frame, int x, int y) {
  if (!IsSpriteSlot(n)) return;
  const SpriteRecord& sprite = sprites[n];
  FrameRect rect;
  if (!FrameTexCoords(sprite, frame, rect)) return;
  // asked before the bind: the first question of a frame size reads the texture
  const bool drawsNothing = FrameDrawsNothing(n, frame);
  // a frame outside the picture's grid samples the texture wrapped, which only
  // the own texture does
  const PagePlace* place = FrameInsideGrid(sprite, frame) ? sprites.BindPaged(n) : nullptr;
  if (place) {
    ApplyPagedSmoothing(n);
    if (drawsNothing) return;
    DrawTexturedQuad(x, y, sprite.frameWidth, sprite.frameHeight, place->U(rect.uL), place->U(rect.uR),
                     place->V(rect.vB), place->V(rect.vT));
    return;
  }
  BindSpriteTexture(n, -1, 0, nullptr);
  ApplySmoothing();
  if (drawsNothing) return;  // with the bind and the filter set all the same
  DrawTexturedQuad(x, y, sprite.frameWidth, sprite.frameHeight, rect.uL, rect.uR, rect.vB, rect.vT);
}

// A map layer drawn cell by cell is mostly transparent frames, each costing the
// renderer as much as a drawn one. Every alpha test the runtime sets drops alpha
// 0, so such a frame reaches no pixel. The 2D projection maps a logical pixel to
// a pixel, so a frame drawn at its size is sampled at its texels' centres: with
// linear filtering the texels around it weigh in only by rounding, a few 1/255
// of alpha at most, which a reference of kRingLeak or more drops as well; below
// that the ring around the frame must be transparent too.
bool OpenGLPrismel::FrameDrawsNothing(int n, int frame) {
  constexpr float kRingLeak = 0.02f;
  if (!AlphaTestOn()) return false;
  return sprites.FrameIsEmpty(n, frame, smoothing != 0 && alphaTestRef < kRingLeak);
}

void OpenGLPrismel::DrawSpriteFrameStretched(int n, int frame, int x, int y, int w, int h) {
  if (!IsSpriteSlot(n)) return;
  FrameRect t;
  if (!FrameTexCoords(sprites[n], frame, t)) return;
  BindSpriteTexture(n, -1, 0, nullptr);
  const float left = static_cast<float>(x), top = static_cast<float>(y);
  const float right = static_cast<float>(int64_t{x} + w), bottom = static_cast<float>(int64_t{y} + h);
  const float vertices[16] = {left, bottom, t.uL, t.vB, right, bottom, t.uR, t.vB,
                              right, top, t.uR, t.vT, left, top, t.uL, t.vT};
  ApplySmoothing();
  DrawQuadArray(vertices);
}

void OpenGLPrismel::DrawSpriteFrameRotoZoom(int n, int frame, int x, int y, float angle, float zoom) {
  if (!IsSpriteSlot(n)) return;
  const SpriteRecord& sprite = sprites[n];
  FrameRect t;
  if (!FrameTexCoords(sprite, frame, t)) return;
  BindSpriteTexture(n, -1, 0, nullptr);
  const float halfTexelU = 0.5f / sprite.texWidth, halfTexelV = 0.5f / sprite.texHeight;
  t.uL += halfTexelU;
  t.uR -= halfTexelU;
  t.vB += halfTexelV;
  t.vT -= halfTexelV;
  float vertices[16];
  TurnedQuad(static_cast<float>(x + sprite.frameWidth / 2), static_cast<float>(y + sprite.frameHeight / 2),
             sprite.frameWidth * zoom * 0.5f, sprite.frameHeight * zoom * 0.5f, angle, t, vertices);
  ApplySmoothing();
  DrawQuadArray(vertices);
}

// --- polygon batch ---

void OpenGLPrismel::PolyBegin(int sprite, int mode) {
  if (!IsSpriteSlot(sprite)) sprite = -1;
  BindSpriteTexture(sprite, -1, 0, nullptr);
  batch.vertices.count = 0;
  batch.vertices.Reserve(2);
  batch.colourArray = 0;
  batch.mode = mode;
  batch.sprite = sprite;
  batch.uScale = batch.vScale = 0.0f;
  if (sprite >= 0) {
    const SpriteRecord& record = sprites[sprite];
    if (record.texWidth > 0) batch.uScale = 1.0f / record.texWidth;
    if (record.texHeight > 0) batch.vScale = 1.0f / record.texHeight;
  }
  batch.stripBreak = 0;
}

void OpenGLPrismel::PolyAddVertex(float x, float y, float u, float v, int32_t colour) {
  GrowArray<PolyVertex>& list = batch.vertices;
  const int64_t needed = int64_t{list.count} + batch.stripBreak + 1;
  if (!list.Reserve(needed)) return;
  PolyVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.u = 0.0f;
  vertex.v = 0.0f;
  if (batch.sprite >= 0) {
    vertex.u = u * batch.uScale;
    vertex.v = (sprites[batch.sprite].height - v) * batch.vScale;
  }
  if (colour != 0xFFFFFF) batch.colourArray = 1;
  vertex.r = Channel(colour, 0);
  vertex.g = Channel(colour, 8);
  vertex.b = Channel(colour, 16);
  vertex.a = static_cast<uint32_t>(colour) == colourKey ? 0 : AlphaByte(alpha);
  list.data[list.count] = vertex;
  if (batch.stripBreak) {
    list.data[list.count + 1] = vertex;
    batch.stripBreak = 0;
  }
  list.count = static_cast<int32_t>(needed);
}

void OpenGLPrismel::PolyNewStrip() {
  GrowArray<PolyVertex>& list = batch.vertices;
  if (list.count <= 0 || batch.stripBreak) return;
  if (!list.Reserve(int64_t{list.count} + 1)) return;
  list.data[list.count] = list.data[list.count - 1];
  ++list.count;
  batch.stripBreak = 1;
}

void OpenGLPrismel::PolyEnd() {
  FlushSpriteQuads();
  const GrowArray<PolyVertex>& list = batch.vertices;
  GLenum primitive;
  switch (batch.mode) {
    case 0: primitive = GL_TRIANGLE_FAN; break;
    case 1: primitive = GL_TRIANGLES; break;
    case 2: primitive = GL_TRIANGLE_STRIP; break;
    default: return;
  }
  if (list.count <= 0) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(PolyVertex), &list.data[0].x);
  const bool textured = batch.sprite >= 0;
  if (textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(PolyVertex), &list.data[0].u);
  }
  if (batch.colourArray || alpha < 1.0f) {
    batch.colourArray = 1;
    SwitchGlCapability(GlSlot::kDither, true);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PolyVertex), &list.data[0].r);
  }
  ApplySmoothing();
  glDrawArrays(primitive, 0, list.count);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (batch.colourArray) {
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glDisableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_FLAT);
    SwitchGlCapability(GlSlot::kDither, false);
  }
}

// --- points, lines and rectangles ---

namespace {

// Colour and state of an untextured primitive, with the projection moved by
// 0.375 so that integer coordinates hit pixel centres.
class PrimitiveDraw {
 public:
  PrimitiveDraw(OpenGLPrismel& screen, int32_t colour) : screen_(screen) {
    FlushSpriteQuads();
    const uint8_t a = static_cast<uint32_t>(colour) == screen.colourKey ? 0 : AlphaByte(screen.alpha);
    glColor4ub(Channel(colour, 0), Channel(colour, 8), Channel(colour, 16), a);
    screen.BindSpriteTexture(-1, -1, 0, nullptr);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glTranslatef(0.375f, 0.375f, 0.0f);
  }
  ~PrimitiveDraw() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glColor4f(1.0f, 1.0f, 1.0f, screen_.alpha);
  }
  PrimitiveDraw(const PrimitiveDraw&) = delete;
  PrimitiveDraw& operator=(const PrimitiveDraw&) = delete;

 private:
  OpenGLPrismel& screen_;
};

}  // namespace

void OpenGLPrismel::PlotPixel(int x, int y, int32_t colour) {
  FlushSpriteQuads();
  PrimitiveDraw draw(*this, colour);
  glBegin(GL_POINTS);
  glVertex2i(x, y);
  glEnd();
}

void OpenGLPrismel::PlotLine(int x1, int y1, int x2, int y2, int32_t colour) {
  FlushSpriteQuads();
  PrimitiveDraw draw(*this, colour);
  glBegin(GL_LINES);
  glVertex2i(x1, y1);
  glVertex2i(x2, y2);
  glEnd();
  glBegin(GL_POINTS);
  glVertex2i(x2, y2);
  glEnd();
}

void OpenGLPrismel::DrawRect(int x, int y, int w, int h, int32_t colour) {
  int64_t left = x, top = y, across = w, down = h;
  SpanFromCorner(left, across);
  SpanFromCorner(top, down);
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(left + across), b = static_cast<float>(top + down);
  const float vertices[16] = {l, b, 0, 0, r, b, 0, 0, r, t, 0, 0, l, t, 0, 0};
  // The key colour must reach the target with its alpha 0, which the alpha test
  // would throw away. A test the program had switched off stays off.
  const bool keyColour = static_cast<uint32_t>(colour) == colourKey;
  const bool restoreAlphaTest = keyColour && AlphaTestOn();
  PrimitiveDraw draw(*this, colour);
  if (keyColour) SwitchGlCapability(GlSlot::kAlphaTest, false);
  DrawQuadArray(vertices);
  if (restoreAlphaTest) SetAlphaTest(alphaTestRef);
}

// --- state ---

void OpenGLPrismel::SetAlphaTest(float reference) {
  FlushSpriteQuads();
  if (reference < 1.0f) {
    SwitchGlCapability(GlSlot::kAlphaTest, true);
    glAlphaFunc(GL_GREATER, reference);
    alphaTestRef = reference;
  } else {
    SwitchGlCapability(GlSlot::kAlphaTest, false);
  }
}

void OpenGLPrismel::SetClearColour(int32_t colour) {
  FlushSpriteQuads();
  if (colour == -1) {
    display.clearOnSwap = 0;
    return;
  }
  display.clearOnSwap = 1;
  glClearColor(Channel(colour, 0) / 255.0f, Channel(colour, 8) / 255.0f, Channel(colour, 16) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

const int32_t* OpenGLPrismel::GetViewport() const {
  static int32_t viewport[4];
  viewport[0] = display.viewportX;
  viewport[1] = display.viewportY;
  viewport[2] = display.viewportWidth;
  viewport[3] = display.viewportHeight;
  return viewport;
}

// --- reading back ---

uint32_t OpenGLPrismel::ReadPixel(int x, int y) {
  FlushSpriteQuads();
  // A logical point is found in the window where the projection put it, the
  // forward map (the inverse map sends turned screens' points elsewhere or off
  // the window). Screen buffers are never turned.
  int px = x, py = y;
  int surfaceHeight = display.height;
  GLenum source = GL_BACK;
  if (DrawingToScreenBuffer()) {
    const int spriteId = buffers.targets[buffers.current].spriteId;
    if (IsSpriteSlot(spriteId)) surfaceHeight = sprites[spriteId].height;
    if (DrawingOffscreen()) source = GL_COLOR_ATTACHMENT0_EXT;
  } else {
    OrientPoint(x, y, px, py);
  }
  glReadBuffer(source);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  uint8_t bytes[4] = {};
  const bool bgra = display.bgraSupported != 0;
  glReadPixels(px, surfaceHeight - py - 1, 1, 1, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, bytes);
  if (bgra) std::swap(bytes[0], bytes[2]);
  return bytes[0] | bytes[1] << 8 | static_cast<uint32_t>(bytes[2]) << 16;
}

uint32_t OpenGLPrismel::TransparentColourProbe() {
  if (colourKey == 0) return 0;
  const uint32_t saved = ReadPixel(4, 4);
  // the alpha test would drop the key colour's pixel: the probe writes it with
  // the test off
  const bool restoreAlphaTest = AlphaTestOn();
  SwitchGlCapability(GlSlot::kAlphaTest, false);
  PlotPixel(4, 4, static_cast<int32_t>(colourKey));
  const uint32_t stored = ReadPixel(4, 4);
  PlotPixel(4, 4, static_cast<int32_t>(saved));
  if (restoreAlphaTest) SetAlphaTest(alphaTestRef);
  return (stored & 0xFF) << 24 | (stored >> 8 & 0xFF) << 16 | (stored >> 16 & 0xFF) << 8 | stored >> 24;
}
