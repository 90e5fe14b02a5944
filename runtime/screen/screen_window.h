// The screen's window and its modes: the platform window and GL context, the
// screen size and colour depth, fullscreen, the orientation and the logical
// viewport, and the frame schedule of the buffer swap.
#pragma once
#include <cstdint>

// Desktop size stored by window creation, read by the desktop-size commands.
extern int32_t desktopWidth;
extern int32_t desktopHeight;

struct ScreenWindow {
  uintptr_t window = 0;  // platform window handle, 0 = none
  void* glContext = nullptr;
  int32_t width = 0;   // window size in pixels; 0 after shutdown
  int32_t height = 0;
  int32_t colourBits = 0;
  uint8_t fullscreen = 0;
  int32_t samples = 0;
  uint8_t bgraSupported = 0;  // the GL accepts BGRA pixel data
  int32_t orientation = 0;    // 0-3 (orientation.h)
  // the logical viewport rectangle of the last SetViewport
  int32_t viewportX = 0;
  int32_t viewportY = 0;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  // the frame schedule
  double nextFrameTime = 0.0;  // ms on the ElapsedMs clock
  double framePeriodMs = 0.0;
  uint8_t clearOnSwap = 1;        // the swap clears the colour buffer
  uint8_t depthClearPending = 1;  // the next swap also clears depth

  // framesPerSecond above 0 sets the period to 1000 / it; else 2 ms.
  void SetFrameRateLimit(int framesPerSecond);
  // Logical screen to window through the orientation (orientation.h).
  void OrientPoint(int x, int y, int& outX, int& outY) const;
  void OrientDelta(int dx, int dy, int& outX, int& outY) const;
  void OrientRect(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const;
  void OrientRectOpposite(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const;
  // A window point back to the logical screen.
  void InverseOrientPoint(int x, int y, int& outX, int& outY) const;
};
