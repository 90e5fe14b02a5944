// OpenGLPrismel, the runtime's one screen object: the main window and its GL
// context, the sprite table with its collision masks, font glyph tables, render
// targets, background slots, screen size and mode, orientation, viewport, colour
// keys and the frame schedule. The operations live in the files of their topic.
#pragma once
#include <cstdint>

#include "runtime/values/call_by_name.h"
#include "runtime/values/grow_array.h"

class Prismel3D;
struct RgbaImage;

// --- records held by the screen object ---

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

// A picture in the lower-left corner of its power-of-two texture; free while width is 0.
struct SpriteRecord {
  uint32_t texture;   // plain texture, 0 = none
  uint32_t texture2;  // mip-mapped copy, 0 = none
  float uExtent;      // width / texWidth
  float vExtent;      // height / texHeight
  int16_t texWidth;
  int16_t texHeight;
  int16_t width;
  int16_t height;
  int16_t frameWidth;
  int16_t frameHeight;

  // A picture of width x height in the corner of a texWidth x texHeight texture.
  void Describe(int pictureWidth, int pictureHeight, int textureWidth, int textureHeight) {
    texWidth = static_cast<int16_t>(textureWidth);
    texHeight = static_cast<int16_t>(textureHeight);
    width = static_cast<int16_t>(pictureWidth);
    height = static_cast<int16_t>(pictureHeight);
    uExtent = static_cast<float>(static_cast<double>(pictureWidth) / textureWidth);
    vExtent = static_cast<float>(static_cast<double>(pictureHeight) / textureHeight);
  }
};

struct RenderTarget;
void ReleaseRenderTarget(RenderTarget& target);

// An off-screen target drawing into a sprite's texture.
struct RenderTarget {
  uint32_t framebuffer = 0;        // 0 = none
  uint32_t depthRenderbuffer = 0;  // 0 = none
  int32_t savedBinding = -1;       // framebuffer bound before this one; -1 = not bound
  int32_t width = 0;
  int32_t height = 0;
  int32_t spriteId = 0;

  RenderTarget() = default;
  ~RenderTarget() { ReleaseRenderTarget(*this); }
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
};

// A screen-sized picture as a grid of up to 8 x 8 texture tiles; empty while rows is 0.
struct BackgroundSlot {
  uint32_t texture[64];  // tile [r * 8 + c]
  int16_t texWidth[64];
  int16_t texHeight[64];
  int16_t width[64];
  int16_t height[64];
  int8_t rows;     // tiles along x
  int8_t columns;  // tiles along y
};

constexpr int kSpriteRecordCount = 65537;  // slots 0-65535 and one spare record
constexpr int kSpriteSlotCount = 65536;
constexpr int kFontSlotBase = 0xFFE0;      // font n lives in sprite slot 65504 + n
constexpr int kFontCount = 32;
constexpr int kRenderTargetCount = 32;
constexpr int kBackgroundSlotCount = 8;
constexpr uint32_t kDefaultColourKey = 0x8000FF;

// The one test each number range is checked by.
constexpr bool IsSpriteSlot(int n) { return n >= 0 && n < kSpriteSlotCount; }
constexpr bool IsFontNumber(int n) { return n >= 0 && n < kFontCount; }
constexpr bool IsRenderTargetNumber(int n) { return n >= 0 && n < kRenderTargetCount; }

// --- the screen object ---

class OpenGLPrismel {
 public:
  OpenGLPrismel();
  virtual ~OpenGLPrismel();
  OpenGLPrismel(const OpenGLPrismel&) = delete;
  OpenGLPrismel& operator=(const OpenGLPrismel&) = delete;

  // Window and context (gl_window.cpp). colourBits 0 takes the desktop's depth,
  // width or height 0 the created window's size. The window stays hidden until a
  // window mode is applied.
  bool CreateGLWindow(int width, int height, int colourBits, int framesPerSecond, int samples);
  // Frees every texture, leaves fullscreen and destroys the window; the context
  // survives for the next window.
  void ShutdownGL();

  // --- window modes, orientation and viewport (window_modes.cpp) ---
  // The captioned window centred on the work area; always true.
  bool ApplyWindowMode();
  // Fullscreen in a display mode of exactly width x height on the same window and
  // context. False when there is no such mode (beep, log line, windowed) or the
  // switch is refused (windowed, desktop mode back).
  bool RecreateScreen();
  // Non-zero sizes replace the stored ones, then fullscreen or windowed mode.
  bool SetScreenSize(int newWidth, int newHeight, int newColourBits, int wantFullscreen);
  // The desktop mode back and the window hidden; always true.
  bool LeaveFullscreen();
  // The logical rectangle; w or h <= 0: the whole screen or the whole current
  // render target. Leaves the matrix mode at modelview with an identity matrix.
  void SetViewport(int x, int y, int w, int h);
  void ResizeViewport(int w, int h);
  // The GL viewport of the logical rectangle (on the current screen buffer
  // upright, on the screen through the orientation) and, as the projection
  // matrix, the orientation's turn (identity on a buffer). Leaves the matrix
  // mode at projection for the caller's own projection to be multiplied on.
  void LoadViewportBase(int x, int y, int w, int h);
  // Logical screen to window through the orientation (orientation.h).
  void OrientPoint(int x, int y, int& outX, int& outY) const;
  void OrientDelta(int dx, int dy, int& outX, int& outY) const;
  void OrientRect(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const;
  void OrientRectOpposite(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const;

  // Per-frame state (render_state.cpp, frame_present.cpp).
  void ResetRenderState();
  int SwapFrame(SubFunction messageCallback);
  // The colour key of sprite loading, grabbing and primitives, and of fonts.
  void SetTransparentColour(int32_t colour);
  // Frame pacing and the window's messages (frame_present.cpp, message_pump.cpp).
  void SetFrameRateLimit(int framesPerSecond);
  int PumpMessages(SubFunction callback);

  // Sprites, backgrounds and screen buffers.
  void FreeSprite(int n);
  void BindSpriteTexture(int sprite, int secondSprite, int useSecond, const uint32_t* textureTable);
  void FreeBackgroundSlot(int slot);
  void DrawBackgroundSlot(int slot);
  void EndScreenBuffer();

  // --- bitmap fonts and text (bitmap_fonts.cpp) ---
  // Font numbers outside 0-31 are ignored: loads fail, queries give 0.
  // Loads a BMP or PNG image (name already resolved) as font n, measuring each
  // character's inked columns for proportional text. False frees the font's sprite.
  bool LoadFont(int n, const char* fileName);
  // Puts the built-in 8 x 8 font into font n.
  void LoadDefaultFont(int n);
  // Draws a zero-terminated byte string with font n, its top-left at (x, y).
  void PrintText(int n, const char* text, double x, double y, double z, bool proportional);
  uint32_t TextWidth(int n, const char* text, bool proportional) const;
  // The character cell of font n in pixels.
  void GetFontSize(int n, int32_t& cellWidth, int32_t& cellHeight) const;
  // The highest font number whose slot holds no font, -1 when all are used.
  int32_t FindFreeFont() const;
  // Text in the 3D scene of the engine's last camera, centred on (x, y, z):
  // size 0 prints it flat at the point's place on the screen, any other size
  // as glyph quads facing the camera, size x the cell width each. Culling and
  // lighting are as before afterwards. Nothing without a 3D engine.
  void PrintText3D(int n, const char* text, float x, float y, float z, float size);
  // Sprite n as a quad facing the camera, standing on (x, y, z): half its pixel
  // width wide and half its height tall, times scale.
  void DrawSpriteBillboard(int n, float x, float y, float z, float scale);

  // --- sprites and texture upload (sprite_table.cpp, texture_upload.cpp) ---
  // Slot numbers outside 0-65535 are ignored: loads fail, queries give 0, binds
  // unbind.
  void FreeAllSprites();
  // The highest free ordinary slot (never a font slot), -1 when all are used.
  int32_t FindFreeSprite() const;
  // The picture size of slot n; 0, 0 for a free slot.
  void GetSpriteSize(int n, int32_t& spriteWidth, int32_t& spriteHeight) const;
  // Makes slot n from image: a plain texture and a mip-mapped copy, or for a font
  // slot one texture with nearest filtering. False leaves the slot free.
  bool SpriteFromImage(int n, const RgbaImage& image, bool normalMap);
  // Loads a BMP, PNG or JPEG file (name already resolved) into slot n; pixels of
  // colourKey (0xBBGGRR, -1 none) become transparent. False leaves the slot free.
  bool LoadSprite(int n, const char* fileName, int32_t colourKey, bool normalMap);

  // --- 2D drawing (drawing_2d.cpp) ---
  // Screen pixels, y down. Sprite numbers outside 0-65535 draw nothing; colours
  // are 0xBBGGRR, and the colour key draws with alpha 0.
  void DrawSprite(int n, int x, int y);
  void DrawSpriteStretched(int n, int x, int y, int w, int h);
  // Turned by angle degrees (counter-clockwise on the screen) about the picture's
  // centre and scaled by zoom.
  void DrawSpriteRotoZoom(int n, int x, int y, float angle, float zoom);
  void SetAnimationFrameSize(int n, int16_t frameWidth, int16_t frameHeight);
  // Frames count row by row over the picture's grid of frames; without a frame
  // size nothing is drawn.
  void DrawSpriteFrame(int n, int frame, int x, int y);
  void DrawSpriteFrameRotoZoom(int n, int frame, int x, int y, float angle, float zoom);
  void DrawSpriteFrameStretched(int n, int frame, int x, int y, int w, int h);
  // The polygon batch: mode 0 triangle fan, 1 triangles, 2 triangle strip; u and
  // v in the sprite's pixels, v from its top. PolyNewStrip joins the next strip
  // through degenerate triangles.
  void PolyBegin(int sprite, int mode);
  void PolyAddVertex(float x, float y, float u, float v, int32_t colour);
  void PolyNewStrip();
  void PolyEnd();
  // Linear (1) or nearest (0) filtering of the 2D draws.
  void SetSmoothing(uint8_t flag);
  void ApplySmoothing();
  void PlotPixel(int x, int y, int32_t colour);
  // Always lights the end point.
  void PlotLine(int x1, int y1, int x2, int y2, int32_t colour);
  // A negative size counts back from x (or y): w = -10 at x = 100 covers 91-100.
  void DrawRect(int x, int y, int w, int h, int32_t colour);
  // The colour 0xBBGGRR at a logical point of the screen or the current buffer.
  uint32_t ReadPixel(int x, int y);
  // A window point back to the logical screen.
  void InverseOrientPoint(int x, int y, int& outX, int& outY) const;
  // x, y, width, height of the viewport, in a static array.
  const int32_t* GetViewport() const;
  // -1: the frame swap no longer clears; else clears to the colour now and on swaps.
  void SetClearColour(int32_t colour);
  // Draws only pixels with alpha above reference; 1.0 or more: all pixels.
  void SetAlphaTest(float reference);
  // How the colour key is stored on the screen, as 0xRRGGBB00; 0 without a key.
  uint32_t TransparentColourProbe();

  // --- screen buffers, background slots, grabs, read-back and collision ---
  // (render_targets.cpp, background_slots.cpp, sprite_readback.cpp,
  // collision_masks.cpp). Buffer numbers outside 0-31, background slots outside
  // 0-7 and sprite slots outside 0-65535 are ignored (tests answer 0).
  // Makes buffer n draw into sprite spriteId, a transparent width x height picture.
  void CreateScreenBuffer(int n, int spriteId, int width, int height);
  // Ends the current buffer, then draws into buffer n until it is ended; a
  // number that names no made buffer leaves drawing on the screen.
  void UseScreenBuffer(int n);
  // A screen buffer is chosen for drawing (whether it has a framebuffer or not).
  bool DrawingToScreenBuffer() const { return IsRenderTargetNumber(currentRenderTarget); }
  // True while drawing goes into a screen buffer's own framebuffer; false on the
  // back buffer, also while a buffer is drawn through the back-buffer copy.
  bool DrawingOffscreen() const;
  // Reads a file (BMP, PNG or JPEG; name already resolved) into a background slot
  // as tiles of up to 512 pixels; false leaves the slot as it was.
  bool LoadBackgroundSlot(int slot, const char* fileName);
  // The drawing surface as it is now becomes the slot's picture.
  void GrabScreenToBackground(int slot);
  // The logical screen rectangle (x, y, w, h) becomes sprite n, upright whatever
  // the orientation; w or h 0 frees the slot. Pixels outside the surface are
  // transparent black.
  bool GrabSprite(int n, int x, int y, int w, int h);
  // GrabSprite into a record outside the table (w, h above 0); false when memory
  // runs out.
  bool GrabIntoRecord(SpriteRecord& record, int x, int y, int w, int h);
  // The picture of sprite n, row 0 at the top; false for a free slot.
  bool ReadSpritePixels(int n, RgbaImage& image);
  bool SaveSprite(int n, const char* fileName);
  // The whole logical screen to an image file chosen by the name's ending.
  bool SaveScreenRect(const char* fileName);
  // Pixel-exact tests; 1 when the pictures share a solid pixel.
  uint8_t SpritesCollide(int id1, int id2, int x1, int y1, int x2, int y2);
  uint8_t FrameCollision(int id1, int frame1, int x1, int y1, int id2, int frame2, int x2, int y2);
  // Reads the alpha of slot id's texture into its collision mask, once.
  void BuildCollisionMask(int id);

  GrowArray<TextVertex> textVertices{128, 512};
  FontGlyphTable glyphTables[kFontCount];
  SpriteRecord* sprites = nullptr;
  float alpha = 0.0f;
  float alphaTestRef = 0.0f;
  uint8_t clearOnSwap = 1;
  uint8_t depthClearPending = 1;
  uint8_t bgraSupported = 0;
  RenderTarget renderTargets[kRenderTargetCount];
  int32_t currentRenderTarget = -1;
  uint8_t* collisionMasks[kSpriteRecordCount];  // owned (new[]), null = none
  BackgroundSlot backgrounds[kBackgroundSlotCount];
  uint8_t smoothing = 1;
  uintptr_t window = 0;  // platform window handle, 0 = none
  int32_t width = 0;
  int32_t height = 0;
  int32_t colourBits = 0;
  uint8_t fullscreen = 0;
  int32_t samples = 0;
  int32_t viewportX = 0;
  int32_t viewportY = 0;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  int32_t orientation = 0;
  uint32_t colourKey = kDefaultColourKey;
  uint32_t fontColourKey = 0;
  Prismel3D* engine = nullptr;
  // The engine's view and projection matrices (column-major), written with engine.
  const float* engineViewMatrix = nullptr;
  const float* engineProjectionMatrix = nullptr;
  double nextFrameTime = 0.0;  // ms on the ElapsedMs clock
  double framePeriodMs = 0.0;
  void* glContext = nullptr;

  // --- sprites and texture upload ---
  // The pair last given to BindSpriteTexture.
  int32_t currentSprite = -1;
  int32_t currentSecondSprite = -1;
  uint8_t currentUseSecond = 0;
};

// --- bitmap fonts and text ---

// The built-in font: 5 x 6 pixel glyphs of characters 32-127, bit (py * 5 + px)
// set for an inked pixel.
constexpr int kDefaultFontGlyphCount = 96;
extern const uint32_t DefaultFontBits[kDefaultFontGlyphCount];

struct RgbaImage;
// Makes image the 128 x 64 built-in font: 16 x 8 cells of 8 x 8 pixels, white
// glyphs with a dark outline on transparent black. False when out of memory.
bool MakeDefaultFontImage(RgbaImage& image);
// The glyph table of a font image: 16 cells a row, 8 rows (128 characters) when
// the image is at least as wide as high, else 16 rows (256 characters); any
// non-zero alpha counts as ink.
void MeasureFontGlyphs(const RgbaImage& image, FontGlyphTable& glyphs);

// --- sprites and texture upload ---

// Uploads the w x h rectangle at (x, y) of image (w, h 0: to the image's edge) as
// a power-of-two texture of at least 16 x 16, picture in the lower-left corner,
// rows flipped, into *textureOut (an existing name is reused); with texture2Out
// also a mip-mapped copy. Sides beyond GL_MAX_TEXTURE_SIZE are cut. False for an
// empty rectangle or when memory runs out.
bool UploadTexture(const RgbaImage& image, int x, int y, int w, int h, uint32_t* textureOut,
                   uint32_t* texture2Out, bool normalMap, bool nearest);
// Replaces the pixels by a normal map of the heights in their blue bytes.
void MakeNormalMap(RgbaImage& image);

// --- 2D drawing ---

// A vertex of the polygon batch, handed to GL client arrays as it is: position
// at byte 0, texture coordinates at 8, colour at 16.
struct PolyVertex {
  float x, y;
  float u, v;
  uint8_t r, g, b, a;
};
static_assert(sizeof(PolyVertex) == 20, "the batch's stride is 20 bytes");

// Four {x, y, u, v} vertices drawn as a triangle fan with clamped texture
// coordinates (used only while a sprite is bound).
void DrawQuadArray(const float vertices[16]);
// A list of glyph or billboard vertices drawn with glDrawArrays in the GL mode
// given; an empty list draws nothing.
void DrawVertexArray(const GrowArray<TextVertex>& list, uint32_t mode);

// Desktop size stored by window creation, read by the desktop-size commands.
extern int32_t desktopWidth;
extern int32_t desktopHeight;

// --- screen buffers, background slots, grabs and collision ---

// GL_MAX_TEXTURE_SIZE of the current context, or the limit set below.
int MaxTextureSize();
// Makes MaxTextureSize report limit instead of the GL's (0: the GL's again), so
// that the tile layouts of small and large drivers can be tried on one machine.
void OverrideMaxTextureSize(int limit);
