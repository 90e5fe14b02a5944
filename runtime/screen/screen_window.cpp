// The window part's own rules: the frame period and the orientation maps.
#include "runtime/screen/screen_window.h"

#include "runtime/screen/orientation.h"

int32_t desktopWidth = 0;
int32_t desktopHeight = 0;

namespace {
constexpr double kUnlimitedFramePeriodMs = 2.0;
}  // namespace

void ScreenWindow::SetFrameRateLimit(int framesPerSecond) {
  // The double 1000.0 keeps the fraction: 60 gives about 16.67 ms. Zero and negative limits never
  // reach the division.
  framePeriodMs = framesPerSecond > 0 ? 1000.0 / framesPerSecond : kUnlimitedFramePeriodMs;
}

// The leading :: reaches the free function, which the member of the same name would otherwise
// hide.
void ScreenWindow::OrientPoint(int x, int y, int& outX, int& outY) const {
  ::OrientPoint(orientation, width, height, x, y, outX, outY);
}

// A displacement has no origin, so the window size plays no part.
void ScreenWindow::OrientDelta(int dx, int dy, int& outX, int& outY) const {
  ::OrientDelta(orientation, dx, dy, outX, outY);
}

void ScreenWindow::OrientRect(int x, int y, int w, int h, int& outX, int& outY, int& outW, int& outH) const {
  ::OrientRect(orientation, width, height, x, y, w, h, outX, outY, outW, outH);
}

void ScreenWindow::OrientRectOpposite(int x, int y, int w, int h, int& outX, int& outY, int& outW,
                                      int& outH) const {
  ::OrientRectOpposite(orientation, width, height, x, y, w, h, outX, outY, outW, outH);
}

void ScreenWindow::InverseOrientPoint(int x, int y, int& outX, int& outY) const {
  switch (orientation) {
    // With width 800, window point (10, 20) gives (20, 789); the - 1 keeps column 0 on the last
    // index, 799.
    case 1: outX = y; outY = width - 1 - x; break;
    case 2: outX = width - 1 - x; outY = height - 1 - y; break;
    case 3: outX = height - 1 - y; outY = x; break;
    // Orientation 0 and any value outside 1-3 leave the point unchanged.
    default: outX = x; outY = y; break;
  }
}
