// Window modes: the captioned window centred on the work area, fullscreen in a
// display mode of the screen's own size, the hidden window; the orientation maps
// and the viewport with its orthographic projection. Fullscreen is entered on
// the same window and GL context, so no texture has to be made again.
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/window_modes.h"

#include <GL/gl.h>

#include <cmath>

#include "runtime/files/error_log.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/runtime_startup.h"


// --- helpers ---

void RebindMainWindow() {
  if (!ScreenObject) return;
  MainWindowHandle = ScreenObject->window;
  if (InputObject && startupHooks.setInputWindow) startupHooks.setInputWindow(InputObject, MainWindowHandle);
  if (SoundDeviceObject && windowModeHooks.setSoundWindow)
    windowModeHooks.setSoundWindow(SoundDeviceObject, MainWindowHandle);
}

// Rounded, not truncated: 1000 / (1000 / 60.0) comes out just below 60, and a
// truncated rate lost one frame per second at every fullscreen entry.
int FramesPerSecondOfPeriod(double periodMs) {
  if (!(periodMs > 0.0)) return 5;
  const double rate = std::round(1000.0 / periodMs);
  return rate > 1e9 ? 1000000000 : static_cast<int>(rate);
}

// The work area's own origin counts: a panel on the left or at the top moves
// the area, and centring on its size alone put the window partly under it.
void CentredFramePosition(int areaX, int areaY, int areaWidth, int areaHeight, int width, int height, int* x,
                          int* y) {
  *x = areaX + (areaWidth - width) / 2;
  *y = areaY + (areaHeight - height) / 2;
}

// --- modes ---

bool OpenGLPrismel::ApplyWindowMode() {
  FlushSpriteQuads();
  if (fullscreen) platform::LeaveFullscreen(window);
  int areaX, areaY, areaWidth, areaHeight;
  platform::WindowWorkArea(window, &areaX, &areaY, &areaWidth, &areaHeight);
  int left, top;
  CentredFramePosition(areaX, areaY, areaWidth, areaHeight, width, height, &left, &top);
  platform::PlaceWindowFrame(window, left, top, width, height);
  platform::ShowWindow(window);
  platform::RaiseWindow(window);
  SetViewport(0, 0, 0, 0);
  fullscreen = 0;
  return true;
}

bool OpenGLPrismel::RecreateScreen() {
  FlushSpriteQuads();
  // a depth equal to the desktop's is not asked for: any depth of the size will do
  const int askedBits = colourBits != 0 && colourBits != platform::DesktopBitsPerPixel() ? colourBits : 0;
  platform::FullscreenResult result = platform::EnterFullscreen(window, width, height, askedBits);
  if (result == platform::FullscreenResult::kNoMode && askedBits != 0)
    result = platform::EnterFullscreen(window, width, height, 0);
  if (result == platform::FullscreenResult::kNoMode) {
    platform::Beep();
    AppendErrorLog("No Fullscreen Mode available\n");
    ApplyWindowMode();
    return false;
  }
  if (result == platform::FullscreenResult::kRefused) {
    // The desktop mode is back; the program carries on in its old window with
    // its context, instead of in a changed display mode without a window.
    ApplyWindowMode();
    platform::MakeGlContextCurrent(window, glContext);
    return false;
  }

  // What making a new window for the mode did, on the window kept.
  SetFrameRateLimit(FramesPerSecondOfPeriod(framePeriodMs));
  nextFrameTime = ElapsedMs();
  platform::MakeGlContextCurrent(window, glContext);
  ResetRenderState();
  platform::RaiseWindow(window);
  fullscreen = 1;
  // the window is the one it was; the input and sound layers are pointed at it
  // again by the mode-change command (RebindMainWindow), as after a new window
  if (ScreenObject == this) MainWindowHandle = window;
  return true;
}

bool OpenGLPrismel::SetScreenSize(int newWidth, int newHeight, int newColourBits, int wantFullscreen) {
  // 0 keeps the stored value; a negative size is no size and keeps it too
  if (newWidth > 0) width = newWidth;
  if (newHeight > 0) height = newHeight;
  if (newColourBits > 0) colourBits = newColourBits;
  return wantFullscreen != 0 ? RecreateScreen() : ApplyWindowMode();
}

bool OpenGLPrismel::LeaveFullscreen() {
  FlushSpriteQuads();
  if (fullscreen) platform::LeaveFullscreen(window);
  platform::HideWindow(window);
  fullscreen = 0;
  PumpMessages(nullptr);
  return true;
}

// --- orientation ---

void OpenGLPrismel::OrientPoint(int x, int y, int& outX, int& outY) const {
  ::OrientPoint(orientation, width, height, x, y, outX, outY);
}

void OpenGLPrismel::OrientDelta(int dx, int dy, int& outX, int& outY) const {
  ::OrientDelta(orientation, dx, dy, outX, outY);
}

void OpenGLPrismel::OrientRect(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const {
  ::OrientRect(orientation, width, height, x, y, w, h, outX, outY, outW, outH);
}

void OpenGLPrismel::OrientRectOpposite(int x, int y, int w, int h, int& outX, int& outY, int& outW,
                                       int& outH) const {
  ::OrientRectOpposite(orientation, width, height, x, y, w, h, outX, outY, outW, outH);
}

// --- viewport ---

namespace {

// The projection's turn of the logical screen inside the window, column-major.
void LoadOrientationRotation(int orientation) {
  FlushSpriteQuads();
  GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  switch (orientation) {
    case 1:  // -90 degrees: x' = y, y' = -x
      m[0] = 0, m[1] = -1, m[4] = 1, m[5] = 0;
      break;
    case 2:  // 180 degrees
      m[0] = -1, m[5] = -1;
      break;
    case 3:  // +90 degrees: x' = -y, y' = x
      m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0;
      break;
    default:
      break;
  }
  glLoadMatrixf(m);
}

}  // namespace

void OpenGLPrismel::LoadViewportBase(int x, int y, int w, int h) {
  const bool toTarget = currentRenderTarget >= 0 && currentRenderTarget < kRenderTargetCount;
  const RenderTarget* target = toTarget ? &renderTargets[currentRenderTarget] : nullptr;
  glMatrixMode(GL_PROJECTION);
  if (target) {
    // a target is drawn upright whatever the orientation; its picture sits at
    // the bottom of the sprite's texture
    const int spriteId = target->spriteId;
    const int spriteHeight = spriteId >= 0 && spriteId < kSpriteRecordCount ? sprites[spriteId].height : 0;
    glViewport(x, spriteHeight - h - y, w, h);
    glLoadIdentity();
  } else {
    int left, top, across, down;
    ::OrientRect(orientation, width, height, x, y, w, h, left, top, across, down);
    SpanFromCorner(left, across);
    SpanFromCorner(top, down);
    glViewport(left, height - down - top, across, down);
    LoadOrientationRotation(orientation);
  }
}

void OpenGLPrismel::SetViewport(int x, int y, int w, int h) {
  FlushSpriteQuads();
  const bool toTarget = DrawingToScreenBuffer();
  const RenderTarget* target = toTarget ? &renderTargets[currentRenderTarget] : nullptr;
  if (w <= 0 || h <= 0) {
    x = y = 0;
    if (target) {
      w = target->width;
      h = target->height;
    } else if (OrientationSwapsSides(orientation)) {
      w = height;
      h = width;
    } else {
      w = width;
      h = height;
    }
  }

  LoadViewportBase(x, y, w, h);
  glOrtho(0, w, h, 0, -1, 1);

  viewportX = x;
  viewportY = y;
  viewportWidth = w;
  viewportHeight = h;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void OpenGLPrismel::ResizeViewport(int w, int h) {
  width = w;
  height = h;
  SetViewport(0, 0, 0, 0);
}
