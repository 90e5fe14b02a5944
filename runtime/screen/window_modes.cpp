// Window modes: the captioned window centred on the work area, fullscreen in a
// display mode of the screen's own size, the hidden window. Fullscreen is
// entered on the same window and GL context, so no texture has to be made again.
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/window_modes.h"

#include <GL/gl.h>

#include <cmath>

#include "runtime/files/error_log.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/runtime_startup.h"


// --- helpers ---

void RebindMainWindow() {
  if (!ScreenObject) return;
  MainWindowHandle = ScreenObject->display.window;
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
  if (display.fullscreen) platform::LeaveFullscreen(display.window);
  int areaX, areaY, areaWidth, areaHeight;
  platform::WindowWorkArea(display.window, &areaX, &areaY, &areaWidth, &areaHeight);
  int left, top;
  CentredFramePosition(areaX, areaY, areaWidth, areaHeight, display.width, display.height, &left, &top);
  platform::PlaceWindowFrame(display.window, left, top, display.width, display.height);
  platform::ShowWindow(display.window);
  platform::RaiseWindow(display.window);
  SetViewport(0, 0, 0, 0);
  display.fullscreen = 0;
  return true;
}

bool OpenGLPrismel::RecreateScreen() {
  FlushSpriteQuads();
  // a depth equal to the desktop's is not asked for: any depth of the size will do
  const int bits = display.colourBits;
  const int askedBits = bits != 0 && bits != platform::DesktopBitsPerPixel() ? bits : 0;
  platform::FullscreenResult result =
      platform::EnterFullscreen(display.window, display.width, display.height, askedBits);
  if (result == platform::FullscreenResult::kNoMode && askedBits != 0)
    result = platform::EnterFullscreen(display.window, display.width, display.height, 0);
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
    platform::MakeGlContextCurrent(display.window, display.glContext);
    return false;
  }

  // What making a new window for the mode did, on the window kept.
  SetFrameRateLimit(FramesPerSecondOfPeriod(display.framePeriodMs));
  display.nextFrameTime = ElapsedMs();
  platform::MakeGlContextCurrent(display.window, display.glContext);
  ResetRenderState();
  platform::RaiseWindow(display.window);
  display.fullscreen = 1;
  // the window is the one it was; the input and sound layers are pointed at it
  // again by the mode-change command (RebindMainWindow), as after a new window
  if (ScreenObject == this) MainWindowHandle = display.window;
  return true;
}

bool OpenGLPrismel::SetScreenSize(int newWidth, int newHeight, int newColourBits, int wantFullscreen) {
  // 0 keeps the stored value; a negative size is no size and keeps it too
  if (newWidth > 0) display.width = newWidth;
  if (newHeight > 0) display.height = newHeight;
  if (newColourBits > 0) display.colourBits = newColourBits;
  return wantFullscreen != 0 ? RecreateScreen() : ApplyWindowMode();
}

bool OpenGLPrismel::LeaveFullscreen() {
  FlushSpriteQuads();
  if (display.fullscreen) platform::LeaveFullscreen(display.window);
  platform::HideWindow(display.window);
  display.fullscreen = 0;
  PumpMessages(nullptr);
  return true;
}
