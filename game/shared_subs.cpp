// The small SUBs many screens share, over the globals' mouse fields and keys.
#include "game/shared_subs.h"

#include <cmath>

#include "game/globals.h"
#include "runtime/devices/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

// Passes the device readings into the mouse globals and supplies small stateless helpers for text
// and geometry, plus a latch for screen keys. A caller asks ScreenKeyPressed, acts, then calls
// ScreenKeyActed, which silences that key until a later ScreenKeyPressed finds it up.
double subReadMouse() {
  MouseState(&MouseX, &MouseY, &MouseButton1, &MouseButton2);
  MouseAxisX = MouseAxis(0);
  MouseAxisY = MouseAxis(1);
  MouseWheel = MouseAxis(2);
  MouseButton3 = MouseAxis(5);
  return 0;
}

namespace {
bool keyActedAndHeld[256] = {};
}  // namespace

bool ScreenKeyPressed(int scanCode) {
  // The low 8 bits match what KeyDown looks at, and keep the index within the 256 flags.
  bool& held = keyActedAndHeld[scanCode & 0xFF];
  if (KeyDown(scanCode) == 0) {
    held = false;
    return false;
  }
  return !held;
}

void ScreenKeyActed(int scanCode) { keyActedAndHeld[scanCode & 0xFF] = true; }

double subPrintAligned(const RtString& text, double x, double y, double mode, double alpha) {
  double charWidth = 0, charHeight = 0;
  GetFontSize(&charWidth, &charHeight);
  // One width serves every character: 5 characters of 8 pixels make 40, so mode 1 at x = 100
  // starts at 80.
  double width = text.length * charWidth;
  if (mode == 0) {
    x -= width;
  } else if (mode == 1) {
    x -= width / 2;
  }
  SetAlphaMode(alpha);
  PrintText(text, x, y, 0);
  SetAlphaMode(0);
  return 0;
}

double subDistance(double x1, double y1, double x2, double y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Angle 0 gives x - radius, so a subDirection angle leads from its point 1 towards its point 2.
double subCircleX(double angle, double x, double radius) { return x + CosDegrees(angle - 180) * radius; }

double subCircleY(double angle, double y, double radius) { return y + SinDegrees(angle - 180) * radius; }

double subDirection(double x1, double y1, double x2, double y2) {
  // Adding 360 before truncating keeps negative angles in range: -90 becomes 270.
  return IntModulo(TruncToInt(Atan2Degrees(y1 - y2, x1 - x2) + 360), 360);
}
