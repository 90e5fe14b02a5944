// OpenGLPrismel, the runtime's one screen object: the front the commands call.
// Its state lives in owned parts, each with its own header: the window and its
// modes (screen_window.h), the sprite table with its binding, upload and
// collision masks (sprite_table.h), the screen buffers' render targets
// (render_targets.h), the fonts (bitmap_fonts.h) and the background slots
// (background_slots.h). The operations live in the files of their topic.
#pragma once
#include <cstdint>

#include "runtime/screen/background_slots.h"
#include "runtime/screen/bitmap_fonts.h"
#include "runtime/screen/render_targets.h"
#include "runtime/screen/screen_window.h"
#include "runtime/screen/sprite_table.h"
#include "runtime/values/call_by_name.h"

class Prismel3D;
struct RgbaImage;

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
  void OrientPoint(int x, int y, int& outX, int& outY) const { display.OrientPoint(x, y, outX, outY); }
  void OrientDelta(int dx, int dy, int& outX, int& outY) const { display.OrientDelta(dx, dy, outX, outY); }
  void OrientRect(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const {
    display.OrientRect(x, y, w, h, outX, outY, outW, outH);
  }
  void OrientRectOpposite(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const {
    display.OrientRectOpposite(x, y, w, h, outX, outY, outW, outH);
  }

  // Per-frame state (render_state.cpp, frame_present.cpp).
  void ResetRenderState();
  int SwapFrame(SubFunction messageCallback);
  // The colour key of sprite loading, grabbing and primitives, and of fonts.
  void SetTransparentColour(int32_t colour) {
    colourKey = static_cast<uint32_t>(colour);
    fonts.colourKey = static_cast<uint32_t>(colour);
  }
  // Frame pacing and the window's messages (frame_present.cpp, message_pump.cpp).
  void SetFrameRateLimit(int framesPerSecond) { display.SetFrameRateLimit(framesPerSecond); }
  int PumpMessages(SubFunction callback);

  // Sprites, backgrounds and screen buffers.
  void FreeSprite(int n) { sprites.Free(n); }
  void BindSpriteTexture(int sprite, int secondSprite, int useSecond, const uint32_t* textureTable) {
    sprites.Bind(sprite, secondSprite, useSecond, textureTable);
  }
  void FreeBackgroundSlot(int slot) { backgrounds.Free(slot); }
  void DrawBackgroundSlot(int slot);
  void EndScreenBuffer();

  // --- bitmap fonts and text (font_drawing.cpp) ---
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
  // Every sprite slot and every background slot.
  void FreeAllSprites() {
    sprites.FreeAll();
    backgrounds.FreeAll();
  }
  // The highest free ordinary slot (never a font slot), -1 when all are used.
  int32_t FindFreeSprite() const { return sprites.FindFree(); }
  // The picture size of slot n; 0, 0 for a free slot.
  void GetSpriteSize(int n, int32_t& spriteWidth, int32_t& spriteHeight) const {
    sprites.Size(n, spriteWidth, spriteHeight);
  }
  // Makes slot n from image (sprite_table.h).
  bool SpriteFromImage(int n, const RgbaImage& image, bool normalMap) {
    return sprites.FromImage(n, image, normalMap);
  }
  // Loads an image file into slot n (sprite_table.h).
  bool LoadSprite(int n, const char* fileName, int32_t key, bool normalMap) {
    return sprites.Load(n, fileName, key, normalMap);
  }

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
  // Whether DrawSpriteFrame of frame would change no pixel in the state now set.
  bool FrameDrawsNothing(int n, int frame);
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
  void ApplyPagedSmoothing(int n);
  void PlotPixel(int x, int y, int32_t colour);
  // Always lights the end point.
  void PlotLine(int x1, int y1, int x2, int y2, int32_t colour);
  // A negative size counts back from x (or y): w = -10 at x = 100 covers 91-100.
  void DrawRect(int x, int y, int w, int h, int32_t colour);
  // The colour 0xBBGGRR at a logical point of the screen or the current buffer.
  uint32_t ReadPixel(int x, int y);
  // A window point back to the logical screen.
  void InverseOrientPoint(int x, int y, int& outX, int& outY) const {
    display.InverseOrientPoint(x, y, outX, outY);
  }
  // x, y, width, height of the viewport, in a static array.
  const int32_t* GetViewport() const;
  // -1: the frame swap no longer clears; else clears to the colour now and on swaps.
  void SetClearColour(int32_t colour);
  // Draws only pixels with alpha above reference; 1.0 or more: all pixels.
  void SetAlphaTest(float reference);
  // How the colour key is stored on the screen, as 0xRRGGBB00; 0 without a key.
  uint32_t TransparentColourProbe();

  // --- screen buffers, background slots, grabs, read-back and collision ---
  // (render_targets.cpp, background_drawing.cpp, sprite_readback.cpp,
  // collision_masks.cpp). Buffer numbers outside 0-31, background slots outside
  // 0-7 and sprite slots outside 0-65535 are ignored (tests answer 0).
  // Makes buffer n draw into sprite spriteId, a transparent width x height picture.
  void CreateScreenBuffer(int n, int spriteId, int width, int height);
  // Ends the current buffer, then draws into buffer n until it is ended; a
  // number that names no made buffer leaves drawing on the screen.
  void UseScreenBuffer(int n);
  // A screen buffer is chosen for drawing (whether it has a framebuffer or not).
  bool DrawingToScreenBuffer() const { return buffers.Chosen(); }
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
  // Pixel-exact tests of the sprite table; 1 when the pictures share a solid pixel.
  uint8_t SpritesCollide(int id1, int id2, int x1, int y1, int x2, int y2) {
    return sprites.SpritesCollide(id1, id2, x1, y1, x2, y2);
  }
  uint8_t FrameCollision(int id1, int frame1, int x1, int y1, int id2, int frame2, int x2, int y2) {
    return sprites.FrameCollision(id1, frame1, x1, y1, id2, frame2, x2, y2);
  }
  // Reads the alpha of slot id's texture into its collision mask, once.
  void BuildCollisionMask(int id) { sprites.BuildMask(id); }

  // --- the owned parts ---
  ScreenWindow display;
  SpriteTable sprites;
  ScreenBuffers buffers;
  FontTable fonts;
  BackgroundSlots backgrounds;

  // --- the 2D drawing state ---
  float alpha = 0.0f;         // current drawing alpha, 1.0 = opaque
  float alphaTestRef = 0.0f;  // set by every render-state reset
  uint8_t smoothing = 1;      // 1: linear filtering of 2D draws, 0: nearest
  uint32_t colourKey = kDefaultColourKey;  // of sprite loading, grabs and primitives

  // --- the 3D engine, stored by the engine's own constructor ---
  Prismel3D* engine = nullptr;
  // The engine's view and projection matrices (column-major), written with engine.
  const float* engineViewMatrix = nullptr;
  const float* engineProjectionMatrix = nullptr;
};

// The surface that drawing goes to now, as the grabs read it: a screen buffer
// (its picture's size, never turned; its own framebuffer, or the back buffer's
// lower-left corner when drawn through the copy) or the window (its size and the
// screen's orientation). Also points glReadPixels at that surface.
struct DrawingSurface {
  int width;
  int height;
  int orientation;  // 0-3; other values read as 0
};
DrawingSurface SelectDrawingSurface(const OpenGLPrismel& screen);
