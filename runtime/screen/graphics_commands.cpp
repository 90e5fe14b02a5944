// The graphics commands over the screen object: argument conversion, the file
// loaders with their error codes and fallbacks, blending, the scaled draw, the
// int-array pixel transfers, size queries and the picture fade.
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "runtime/files/media_archive.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/screen/commands.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/values/error_state.h"
#include "runtime/values/number_convert.h"
#include "runtime/values/commands.h"

namespace {

// Turns the program's graphics commands into calls on the one screen object, narrowing doubles to
// the int or float it takes. Commands that find no screen object do nothing, answer 0 or -1, or
// set an error code. File commands look the name up through Resolve before a loader sees it, and
// report failure through the shared error code rather than by stopping the program. Blending goes
// through ApplyAlphaMode, which keeps GL, the capability cache and the screen's alpha in step; the
// picture fade is built from it, three background slots and ShowScreen.
constexpr int kFadeSlotNew = 1;
constexpr int kFadeSlotOld = 2;

OpenGLPrismel* Screen() { return ScreenObject; }

// The loader's name for a media file (maybe a "mem://" block); false when there is none.
bool Resolve(const RtString& file, RtString& resolved) {
  // Works on a copy, so the caller's name stays as it was while the buffer is grown to
  // kMediaNameCapacity for the lookup.
  RtString request = file;
  request.Reserve(kMediaNameCapacity, true);
  if (!ResolveMediaFile(MainMediaArchive, request, resolved, true)) return false;
  resolved.SyncLength();
  return true;
}


// Viewport and orientation changes call this first, so that they do not land in the middle of the
// 3D engine's pass. The hook may be unset; then there is no pass to end.
void EndShadowPass() {
  if (frameUpkeepHooks.endShadowPass) frameUpkeepHooks.endShadowPass();
}

// Blending and alpha for the following draws, as SetAlphaMode gives them.
void ApplyAlphaMode(float f) {
  // Quads already queued belong to the old blending and must be drawn first. SwitchGlCapability
  // flushes only when the capability changes, which would miss a change of blend function or alpha
  // alone.
  FlushSpriteQuads();
  OpenGLPrismel* screen = Screen();
  if (f == 0.0f) {
    SwitchGlCapability(GlSlot::kBlend, false);
  } else {
    SwitchGlCapability(GlSlot::kBlend, true);
    // A positive value adds the source to what is on the screen, a negative one mixes the two:
    // -0.25 gives a quarter of the source and three quarters of what was there.
    glBlendFunc(GL_SRC_ALPHA, f > 0.0f ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  }
  // The size of the value is the alpha, capped at 1, so -0.25 gives 0.25 and 3 gives 1. Zero means
  // opaque, hence alpha 1 and not 0.
  float a = f == 0.0f ? 1.0f : std::fabs(f);
  if (a > 1.0f) a = 1.0f;
  if (screen) screen->alpha = a;
  glColor4f(1, 1, 1, a);
}

// 0xAABBGGRR packed pixels to and from the image's R, G, B, A bytes.
void UnpackPixels(const int* packed, int64_t n, uint8_t* rgba) {
  // The unsigned copy keeps the sign bit out of the shifts. 0x80FF0000 gives R 0, G 0, B 255, A
  // 128.
  for (int64_t i = 0; i < n; ++i) {
    uint32_t v = static_cast<uint32_t>(packed[i]);
    rgba[i * 4 + 0] = static_cast<uint8_t>(v);
    rgba[i * 4 + 1] = static_cast<uint8_t>(v >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(v >> 16);
    rgba[i * 4 + 3] = static_cast<uint8_t>(v >> 24);
  }
}

bool PackPixels(const RgbaImage& image, RtArray<int>& pixels) {
  int64_t n = int64_t{image.width} * image.height;
  // The array is sized by an int, so a larger pixel count is refused here, before the caller's
  // array is touched.
  if (n <= 0 || n > INT32_MAX) return false;
  pixels.DimExact(static_cast<int>(n));
  const uint8_t* p = image.pixels;
  // Alpha is widened to unsigned before its shift, since 255 << 24 does not fit a signed int.
  for (int64_t i = 0; i < n; ++i, p += 4)
    pixels.data[i] = static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  return true;
}

}  // namespace

// --- sprites and frames ---

void DrawSprite(int id, int x, int y) {
  if (OpenGLPrismel* s = Screen()) s->DrawSprite(id, x, y);
}

void DrawSpriteStretched(int id, int x, int y, int w, int h) {
  if (OpenGLPrismel* s = Screen()) s->DrawSpriteStretched(id, x, y, w, h);
}

void DrawSpriteScaled(int id, int x, int y, double sx, double sy) {
  OpenGLPrismel* s = Screen();
  if (!s) return;
  int32_t w, h;
  s->GetSpriteSize(id, w, h);
  // Half of the growth goes to each side, so the sprite keeps its centre: 100 by 50 at (10, 20),
  // scaled by 2 both ways, is drawn at (-40, -5) as 200 by 100.
  double scaledW = sx * w, scaledH = sy * h;
  double left = x - (scaledW - w) * 0.5, top = y - (scaledH - h) * 0.5;
  // The sizes pass through float before truncation to absorb tiny double errors: 0.29 * 100 is
  // 28.999999999999996 as a double but 29 as a float, so the width is 29 and not 28.
  s->DrawSpriteStretched(id, TruncToInt(left), TruncToInt(top), TruncToInt(static_cast<float>(scaledW)),
                         TruncToInt(static_cast<float>(scaledH)));
}

// A rotation is the rotozoom with its zoom held at 1.
void DrawSpriteRotated(int id, int x, int y, double angle) {
  if (OpenGLPrismel* s = Screen()) s->DrawSpriteRotoZoom(id, x, y, static_cast<float>(angle), 1.0f);
}

void DrawSpriteRotoZoom(int id, int x, int y, double angle, double zoom) {
  if (OpenGLPrismel* s = Screen()) s->DrawSpriteRotoZoom(id, x, y, static_cast<float>(angle), static_cast<float>(zoom));
}

void DrawSpriteFrame(int id, int frame, int x, int y) {
  if (OpenGLPrismel* s = Screen()) s->DrawSpriteFrame(id, frame, x, y);
}

void DrawSpriteFrameRotoZoom(int id, int frame, int x, int y, double angle, double zoom) {
  if (OpenGLPrismel* s = Screen())
    s->DrawSpriteFrameRotoZoom(id, frame, x, y, static_cast<float>(angle), static_cast<float>(zoom));
}

void DrawSpriteFrameStretched(int id, int frame, int x, int y, int w, int h) {
  if (OpenGLPrismel* s = Screen()) s->DrawSpriteFrameStretched(id, frame, x, y, w, h);
}

void SetAnimationFrameSize(int id, int frameWidth, int frameHeight) {
  OpenGLPrismel* s = Screen();
  if (!s) return;
  int32_t w, h;
  s->GetSpriteSize(id, w, h);
  // A width of 0 means there is no picture to divide, as after a failed load in LoadAnimation, and
  // the frame size is then left alone. The frame sides must fit 16 signed bits, so at most 32767.
  if (w > 0) s->SetAnimationFrameSize(id, static_cast<int16_t>(frameWidth), static_cast<int16_t>(frameHeight));
}

namespace {

void LoadSpriteFile(const RtString& file, int id, bool normalMap) {
  ClearErrorCode();
  OpenGLPrismel* s = Screen();
  if (!s) return;
  // The old sprite goes before the new name is looked up, so a failed load does not keep it.
  s->FreeSprite(id);
  // An empty name is the plain load's way to free a slot, and no error is set for it. The
  // normal-map load goes on to the lookup instead.
  if (!normalMap && file.IsEmpty()) return;
  RtString resolved;
  if (!Resolve(file, resolved) || !s->LoadSprite(id, resolved.c_str(), static_cast<int32_t>(s->colourKey), normalMap))
    SetErrorCode(kErrorNoSuchFile);
}

}  // namespace

void LoadSprite(const RtString& file, int id) { LoadSpriteFile(file, id, false); }
void LoadSpriteWithNormalMap(const RtString& file, int id) { LoadSpriteFile(file, id, true); }

void LoadAnimation(const RtString& file, int id, int frameWidth, int frameHeight) {
  LoadSprite(file, id);
  SetAnimationFrameSize(id, frameWidth, frameHeight);
}

void GrabSprite(int id, int x, int y, int w, int h) {
  if (OpenGLPrismel* s = Screen()) s->GrabSprite(id, x, y, w, h);
}

void SaveSpriteFile(const RtString& file, int id) {
  ClearErrorCode();
  OpenGLPrismel* s = Screen();
  // A missing screen object and a failed write give the same error code.
  if (!s || !s->SaveSprite(id, file.c_str())) SetErrorCode(kErrorNoSuchFile);
}

void SaveScreen(const RtString& file) {
  ClearErrorCode();
  OpenGLPrismel* s = Screen();
  if (!s || !s->SaveScreenRect(file.c_str())) SetErrorCode(kErrorNoSuchFile);
}

void GetSpriteSize(double id, double* width, double* height) {
  int w = 0, h = 0;
  GetSpriteSizeInt(TruncToInt(id), &w, &h);
  *width = w;
  *height = h;
}

void GetSpriteSizeInt(int id, int* width, int* height) {
  int32_t w = 0, h = 0;
  if (OpenGLPrismel* s = Screen()) s->GetSpriteSize(id, w, h);
  *width = w;
  *height = h;
}

uint32_t SpriteTextureId(int id) {
  OpenGLPrismel* s = Screen();
  // The slot test guards the array index below; 0 is the GL name for no texture.
  if (!s || !IsSpriteSlot(id)) return 0;
  return s->sprites[id].texture;
}

int FindFreeSprite() { return Screen() ? Screen()->FindFreeSprite() : -1; }

void SetTransparentColour(int colour) {
  if (OpenGLPrismel* s = Screen()) s->SetTransparentColour(colour);
}

int SpriteFromIntArray(const RtArray<int>& pixels, int id, int width, int height) {
  OpenGLPrismel* s = Screen();
  // The product is taken in 64 bits because 65536 * 65536 would overflow an int. The array's
  // extent must equal it exactly: a 64 by 32 sprite needs 2048 elements, no more and no fewer.
  int64_t n = int64_t{width} * height;
  if (!s || width <= 0 || height <= 0 || pixels.Extent(0) != n) return 0;
  RgbaImage image;
  if (!image.Resize(width, height)) return 0;
  // The top byte of each packed pixel is used as its alpha, so the image is marked as having one.
  image.hasAlpha = 1;
  UnpackPixels(pixels.data, n, image.pixels);
  return s->SpriteFromImage(id, image, false) ? 1 : 0;
}

int SpriteToIntArray(RtArray<int>& pixels, int id) {
  OpenGLPrismel* s = Screen();
  if (!s) return 0;
  int32_t w, h;
  s->GetSpriteSize(id, w, h);
  // A slot without a picture answers 0 here, before any pixels are read back; the caller's array
  // is then unchanged.
  if (int64_t{w} * h <= 0) return 0;
  RgbaImage image;
  if (!s->ReadSpritePixels(id, image)) return 0;
  return PackPixels(image, pixels) ? 1 : 0;
}

int LoadImageToIntArray(const RtString& file, int* width, int* height, RtArray<int>& pixels) {
  RtString resolved;
  if (!Resolve(file, resolved)) {
    SetErrorCode(kErrorNoSuchFile);
    return 0;
  }
  // This works without a screen object too; then no colour key is applied. Width and height are
  // written only once the file has been decoded, so on an earlier failure the caller's values
  // stay.
  int32_t key = Screen() ? static_cast<int32_t>(Screen()->colourKey) : kNoColourKey;
  RgbaImage image;
  if (!LoadImageFile(image, resolved.c_str(), key)) return 0;
  if (image.hasAlpha == 0) BleedTransparentColours(image);
  *width = image.width;
  *height = image.height;
  return PackPixels(image, pixels) ? 1 : 0;
}

// The screen method takes both ids first and then the two positions, unlike the command, so the
// arguments change order here.
int SpritesCollide(int id1, int x1, int y1, int id2, int x2, int y2) {
  return Screen() ? Screen()->SpritesCollide(id1, id2, x1, y1, x2, y2) : 0;
}

int FrameCollision(int id1, int frame1, int x1, int y1, int id2, int frame2, int x2, int y2) {
  return Screen() ? Screen()->FrameCollision(id1, frame1, x1, y1, id2, frame2, x2, y2) : 0;
}

// --- text and fonts ---

void PrintText(const RtString& text, double x, double y, int proportional) {
  if (OpenGLPrismel* s = Screen()) s->PrintText(CurrentFont, text.c_str(), x, y, 0.0, proportional != 0);
}

int TextWidth(const RtString& text, int proportional) {
  return Screen() ? static_cast<int>(Screen()->TextWidth(CurrentFont, text.c_str(), proportional != 0)) : 0;
}

void SetCurrentFont(int n) {
  // A number outside the font range leaves the current font as it was and only sets the error
  // code.
  if (IsFontNumber(n))
    CurrentFont = n;
  else
    SetErrorCode(kErrorOutOfMemory);
}

// A valid n also becomes the current font before the file is looked up, so the following text
// commands use it even when the load falls back. An empty name only frees slot n and does not
// select it.
void LoadFont(const RtString& file, int n) {
  ClearErrorCode();
  OpenGLPrismel* s = Screen();
  if (!s) return;
  if (file.IsEmpty()) {
    s->LoadFont(n, "");  // frees the font's slot
    return;
  }
  if (IsFontNumber(n))
    CurrentFont = n;
  else
    SetErrorCode(kErrorOutOfMemory);
  RtString resolved;
  if (!Resolve(file, resolved) || !s->LoadFont(CurrentFont, resolved.c_str())) {
    // The error code reports the failure, while the default font takes the slot so that later text
    // still has a font to draw with.
    SetErrorCode(kErrorNoSuchFile);
    s->LoadDefaultFont(CurrentFont);
  }
}

void GetFontSize(double* width, double* height) {
  int w = 0, h = 0;
  GetFontSizeInt(&w, &h);
  *width = w;
  *height = h;
}

void GetFontSizeInt(int* width, int* height) {
  int32_t w = 0, h = 0;
  if (OpenGLPrismel* s = Screen()) s->GetFontSize(CurrentFont, w, h);
  *width = w;
  *height = h;
}

int FindFreeFont() { return Screen() ? Screen()->FindFreeFont() : -1; }

// --- pixels, primitives, drawing state ---

void SetPixel(int x, int y, int colour) {
  if (OpenGLPrismel* s = Screen()) s->PlotPixel(x, y, colour);
}

uint32_t GetPixel(int x, int y) { return Screen() ? Screen()->ReadPixel(x, y) : 0; }

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
  if (OpenGLPrismel* s = Screen()) s->PlotLine(x1, y1, x2, y2, colour);
}

void DrawRect(int x, int y, int w, int h, int colour) {
  if (OpenGLPrismel* s = Screen()) s->DrawRect(x, y, w, h, colour);
}

void SetAlphaMode(double v) { ApplyAlphaMode(static_cast<float>(v)); }

void SetAlphaTest(double level) {
  if (OpenGLPrismel* s = Screen()) s->SetAlphaTest(static_cast<float>(level));
}

void SetSmoothing(int on) {
  if (OpenGLPrismel* s = Screen()) s->SetSmoothing(on != 0 ? 1 : 0);
}

void PolyBegin(int sprite, int mode) {
  if (OpenGLPrismel* s = Screen()) s->PolyBegin(sprite, mode);
}

void PolyAddVertex(double x, double y, double u, double v, int colour) {
  if (OpenGLPrismel* s = Screen())
    s->PolyAddVertex(static_cast<float>(x), static_cast<float>(y), static_cast<float>(u), static_cast<float>(v), colour);
}

void PolyNewStrip() {
  if (OpenGLPrismel* s = Screen()) s->PolyNewStrip();
}

void PolyEnd() {
  if (OpenGLPrismel* s = Screen()) s->PolyEnd();
}

// --- backgrounds ---

void SetBackgroundColour(int colour) {
  OpenGLPrismel* s = Screen();
  if (!s) return;
  // SwapFrame draws the picture of slot 0 in place of a colour clear, so the picture has to go
  // before the colour can show.
  s->FreeBackgroundSlot(0);
  s->SetClearColour(colour);
}

void GrabBackground() {
  // From the next swap on, SwapFrame draws slot 0 as the background of each frame, so the grabbed
  // picture stays until the slot is freed or replaced.
  if (OpenGLPrismel* s = Screen()) s->GrabScreenToBackground(0);
}

void LoadBackground(const RtString& file) {
  ClearErrorCode();
  OpenGLPrismel* s = Screen();
  if (!s) return;
  RtString resolved;
  if (Resolve(file, resolved) && s->LoadBackgroundSlot(0, resolved.c_str())) {
    s->DrawBackgroundSlot(0);  // the picture is in this frame too
    return;
  }
  // The fallback is a plain black background; any earlier picture in slot 0 is freed with it.
  SetErrorCode(kErrorNoSuchFile);
  SetBackgroundColour(0);
}

void FadeToPicture(const RtString& file, int milliseconds) {
  ClearErrorCode();
  OpenGLPrismel* s = Screen();
  if (!s) return;
  RtString resolved;
  if (!Resolve(file, resolved)) {
    SetErrorCode(kErrorNoSuchFile);
    SetBackgroundColour(0);
    return;
  }
  // The screen must be grabbed before anything of the fade is drawn, as this copy is the old
  // picture in every step.
  s->GrabScreenToBackground(kFadeSlotOld);
  s->LoadBackgroundSlot(kFadeSlotNew, resolved.c_str());  // unreadable: the fade goes to black
  // The two pictures are added together, which needs black beneath them. With slot 0 free,
  // SwapFrame has no picture to draw there and clears to this colour when clearOnSwap is set.
  SetBackgroundColour(0);

  const float duration = static_cast<float>(milliseconds);
  const float end = static_cast<float>(ElapsedSinceStartMs()) + duration;
  float t = 0.9f;
  // Old and new are added with weights t and 1 - t. For 1000 ms, 250 ms after the start t is 0.75,
  // so the new picture counts 0.25. The loop ends once t leaves the range between 0 and 1, so
  // neither weight is ever 0, which ApplyAlphaMode would take as opaque.
  do {
    // Set again in every pass, because ShowScreen resets the render state, blending and alpha
    // included, after each swap.
    ApplyAlphaMode(t);
    s->DrawBackgroundSlot(kFadeSlotOld);
    ApplyAlphaMode(1.0f - t);
    s->DrawBackgroundSlot(kFadeSlotNew);
    ShowScreen();
    // the share of the time left; no time at all ends after this one frame
    t = duration > 0.0f ? static_cast<float>((end - ElapsedSinceStartMs()) / duration) : 0.0f;
  } while (t > 0.0f && t < 1.0f);

  // The last frame shows the new picture opaque, whatever weight the loop stopped at.
  ApplyAlphaMode(0.0f);
  s->DrawBackgroundSlot(kFadeSlotNew);
  // Slot 0 takes over the finished picture as the lasting background. This comes before
  // ShowScreen, whose swap would already start the next frame from slot 0.
  s->GrabScreenToBackground(0);
  s->FreeBackgroundSlot(kFadeSlotNew);
  s->FreeBackgroundSlot(kFadeSlotOld);
  ShowScreen();
}

// --- screen, viewport, orientation, buffers, frame rate ---

void GetScreenSizeInt(int* width, int* height) {
  *width = *height = 0;
  OpenGLPrismel* s = Screen();
  if (!s) return;
  // While a screen buffer is the target, the size is that of the sprite behind it, and the
  // display's orientation plays no part.
  if (s->DrawingToScreenBuffer()) {
    int32_t w, h;
    s->GetSpriteSize(s->buffers.targets[s->buffers.current].spriteId, w, h);
    *width = w;
    *height = h;
    return;
  }
  // The display keeps its unturned sides; when the orientation swaps them, 800 by 600 is reported
  // as 600 by 800.
  bool turned = OrientationSwapsSides(s->display.orientation);
  *width = turned ? s->display.height : s->display.width;
  *height = turned ? s->display.width : s->display.height;
}

void GetScreenSize(double* width, double* height) {
  int w, h;
  GetScreenSizeInt(&w, &h);
  *width = w;
  *height = h;
}

void GetDesktopSize(double* width, double* height) {
  *width = desktopWidth;
  *height = desktopHeight;
}

// CreateGLWindow fills these two values from the platform, so they are read here without a screen
// object.
void GetDesktopSizeInt(int* width, int* height) {
  *width = desktopWidth;
  *height = desktopHeight;
}

int IsFullscreen() { return Screen() && Screen()->display.fullscreen ? 1 : 0; }

int GetOrientation() { return Screen() ? Screen()->display.orientation : 0; }

void SetOrientation(int n) {
  OpenGLPrismel* s = Screen();
  if (!s) return;
  // Numbers outside 0 to 3 go to the nearer end: 7 becomes 3 and -2 becomes 0.
  s->display.orientation = MaxInt(0, MinInt(3, n));
  EndShadowPass();
  // The viewport is set anew after the orientation is stored, since the logical width and height
  // may have changed places.
  s->SetViewport(0, 0, 0, 0);
}

void SetViewport(int x, int y, int w, int h) {
  OpenGLPrismel* s = Screen();
  if (!s) return;
  EndShadowPass();
  s->SetViewport(x, y, w, h);
}

// Gives the values stored in the display state and does not ask GL; all four are 0 without a
// screen object.
void GetViewportInt(int* x, int* y, int* w, int* h) {
  OpenGLPrismel* s = Screen();
  *x = s ? s->display.viewportX : 0;
  *y = s ? s->display.viewportY : 0;
  *w = s ? s->display.viewportWidth : 0;
  *h = s ? s->display.viewportHeight : 0;
}

void GetViewport(double* x, double* y, double* w, double* h) {
  int xi, yi, wi, hi;
  GetViewportInt(&xi, &yi, &wi, &hi);
  *x = xi;
  *y = yi;
  *w = wi;
  *h = hi;
}

void CreateScreenBuffer(int n, int sprite, int w, int h) {
  if (OpenGLPrismel* s = Screen()) s->CreateScreenBuffer(n, sprite, w, h);
}

void UseScreenBuffer(int n) {
  OpenGLPrismel* s = Screen();
  if (!s) return;
  // A negative number ends drawing to a buffer. SwapFrame ends it too, so a buffer chosen here has
  // to be chosen again after ShowScreen.
  if (n < 0)
    s->EndScreenBuffer();
  else
    s->UseScreenBuffer(n);
}

void SetFrameRateLimit(double fps) {
  // The rate is cut to a whole number, so 59.94 asks for 59 frames per second.
  if (OpenGLPrismel* s = Screen()) s->SetFrameRateLimit(TruncToInt(fps));
}
