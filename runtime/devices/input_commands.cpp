// The keyboard, mouse and joystick commands over the input object, with the
// screen's orientation between window pixels and the logical screen.
#include <algorithm>

#include "runtime/devices/commands.h"
#include "runtime/devices/input_state.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/runtime_startup.h"

namespace {

constexpr double kAxisFull = 32767.0;
// Integer division by this truncates toward zero, so a signed 16-bit axis gives -1, 0 or 1: 29999
// gives 0, 30000 gives 1.
constexpr int kStateAxisUnit = 30000;

// The outputs are set to the input first, so without a screen object the point passes through
// unchanged; ToWindow and TurnDelta do the same.
void ToLogical(int x, int y, int* outX, int* outY) {
  *outX = x;
  *outY = y;
  if (ScreenObject) ScreenObject->InverseOrientPoint(x, y, *outX, *outY);
}

void ToWindow(int x, int y, int* outX, int* outY) {
  *outX = x;
  *outY = y;
  if (ScreenObject) ScreenObject->OrientPoint(x, y, *outX, *outY);
}

void TurnDelta(int dx, int dy, int* outX, int* outY) {
  *outX = dx;
  *outY = dy;
  if (ScreenObject) ScreenObject->OrientDelta(dx, dy, *outX, *outY);
}

// The logical screen's width and height: the sides swap on quarter turns.
void LogicalSize(int* width, int* height) {
  *width = *height = 0;
  // Without a screen the size stays 0 by 0, which makes the clamp in MouseStateInt yield 0, 0.
  if (!ScreenObject) return;
  const bool turned = OrientationSwapsSides(ScreenObject->display.orientation);
  *width = turned ? ScreenObject->display.height : ScreenObject->display.width;
  *height = turned ? ScreenObject->display.width : ScreenObject->display.height;
}

// SelectedMouse indexes the records unchecked, so the mouse commands that touch a record ask this
// first.
bool HaveMouse() { return InputObject && InputObject->mice.count > 0; }

JoystickRecord ReadStick(int n) {
  // ReadJoystick leaves the record untouched for a number above 1 whose slot has no device, so it
  // must start out centred.
  JoystickRecord state = kCentredJoystick;
  if (InputObject) InputObject->ReadJoystick(&state, n);
  return state;
}

// The clamp matters at the ends: -32768 / 32767 is slightly below -1 and comes out as -1.
double UnitAxis(int value) { return std::max(-1.0, std::min(1.0, value / kAxisFull)); }

// The axis pair (x, y), or with rotation (rx, ry), turned like the screen; which
// of the two is asked.
double TurnedAxis(const JoystickRecord& state, bool rotation, bool wantY) {
  int tx, ty;
  // Both axes are turned although one is returned, since a quarter turn can bring in the other's
  // value.
  TurnDelta(rotation ? state.lRx : state.lX, rotation ? state.lRy : state.lY, &tx, &ty);
  return UnitAxis(wantY ? ty : tx);
}

// The hat's direction turns with the screen as the axes do.
int TurnedHat(int n, bool wantY) {
  // As a signed number the centred hat, 0xFFFFFFFF, becomes -1.
  const int32_t pov = static_cast<int32_t>(ReadStick(n).pov[0]);
  int x, y;
  TurnDelta(HatX(pov), HatY(pov), &x, &y);
  return wantY ? y : x;
}

// A command of four integer results handed out as numbers.
void AsNumbers(void (*integerForm)(int*, int*, int*, int*), double* a, double* b, double* c, double* d) {
  int values[4];
  integerForm(&values[0], &values[1], &values[2], &values[3]);
  *a = values[0];
  *b = values[1];
  *c = values[2];
  *d = values[3];
}

}  // namespace

// --- keyboard ---

// The refresh rule is the frame's (KeyRefreshDue); the keys are the input
// object's, asked directly, or the window system's without one.
int KeyDown(int scanCode) {
  const bool refresh = KeyRefreshDue();
  // Only the low 8 bits count: 286 asks for scan code 30.
  const int code = scanCode & 0xFF;
  if (!InputObject) {
    if (refresh) PollKeyboard();
    return FrameKeyDown(code) ? 1 : 0;
  }
  if (refresh) InputObject->PollKeyboard();
  return InputObject->KeyDown(code) ? 1 : 0;
}

RtString GetTypedChar() {
  // The input object's method forwards to the same global function, so both branches take from one
  // source.
  const char c = static_cast<char>(InputObject ? InputObject->PopTypedChar() : PopTypedChar());
  const char text[2] = {c, '\0'};
  return RtString(text);
}

// --- mouse ---

int MouseAxis(int axis) {
  if (!HaveMouse()) return 0;
  uint16_t report[6];
  // Without a reset the reference point stays and the wheel sum is kept, so repeated calls report
  // the total since the last reset.
  InputObject->ReadMouse(report, false);
  int x, y;
  // The report is unsigned; the cast restores the sign, so 65531 reads as -5.
  ToLogical(static_cast<int16_t>(report[3]), static_cast<int16_t>(report[4]), &x, &y);
  switch (axis) {
    case 0: return x;
    case 1: return y;
    case 2: return static_cast<int16_t>(report[5]);
    case 3:
    case 4:
    case 5: return report[axis - 3] != 0;
    default: return 0;
  }
}

void MouseStateInt(int* x, int* y, int* button1, int* button2) {
  *x = *y = *button1 = *button2 = 0;
  if (!HaveMouse()) return;
  uint16_t report[6];
  // The reset moves the reference point to the current position and empties the wheel sum, so this
  // call also restarts what MouseAxis reports.
  InputObject->ReadMouse(report, true);
  MouseRecord& mouse = InputObject->SelectedMouse();
  int logicalX, logicalY, width, height;
  ToLogical(mouse.refX, mouse.refY, &logicalX, &logicalY);
  LogicalSize(&width, &height);
  // The limits are inclusive: with a width of 640, 645 becomes 640.
  logicalX = std::clamp(logicalX, 0, width);
  logicalY = std::clamp(logicalY, 0, height);
  // The clamped point goes back in window pixels, so later motion is measured from the position
  // the caller was given.
  ToWindow(logicalX, logicalY, &mouse.refX, &mouse.refY);
  *x = logicalX;
  *y = logicalY;
  *button1 = report[0] != 0;
  *button2 = report[1] != 0;
}

void MouseState(double* x, double* y, double* button1, double* button2) {
  AsNumbers(MouseStateInt, x, y, button1, button2);
}

void SetMousePosition(int x, int y) {
  if (!HaveMouse()) return;
  MouseRecord& mouse = InputObject->SelectedMouse();
  // Only the record changes here; the system pointer is not moved. Setting position and reference
  // alike leaves no motion between them.
  ToWindow(x, y, &mouse.x, &mouse.y);
  mouse.refX = mouse.x;
  mouse.refY = mouse.y;
}

int GetMouseCount() { return InputObject ? InputObject->MouseCount() : 0; }

void SelectMouse(int n) {
  // Numbers from the count upward become 0; a negative one is passed on, and
  // InputState::SelectMouse selects record 0 for it too.
  if (InputObject) InputObject->SelectMouse(n < InputObject->MouseCount() ? n : 0);
}

void ShowMouseCursor(double flag) { ApplyMouseMode(InputObject, flag != 0); }

// --- joysticks ---

double JoystickX(int n) { return TurnedAxis(ReadStick(n), false, false); }

double JoystickY(int n) { return TurnedAxis(ReadStick(n), false, true); }

double JoystickRX(int n) { return TurnedAxis(ReadStick(n), true, false); }

double JoystickRY(int n) { return TurnedAxis(ReadStick(n), true, true); }

// Z and RZ are scaled but not turned, unlike the X and Y pairs.
double JoystickZ(int n) { return UnitAxis(ReadStick(n).lZ); }

double JoystickRZ(int n) { return UnitAxis(ReadStick(n).lRz); }

double JoystickHatX(int n) { return TurnedHat(n, false); }

double JoystickHatY(int n) { return TurnedHat(n, true); }

void JoystickStateInt(int* x, int* y, int* button1, int* button2) {
  // One reading supplies all four results. The axes are not turned with the screen, and the
  // buttons are the raw bytes, so a held one can read 128 instead of 1.
  JoystickRecord state = ReadStick(0);
  *x = state.lX / kStateAxisUnit;
  *y = state.lY / kStateAxisUnit;
  *button1 = state.buttons[0];
  *button2 = state.buttons[1];
}

void JoystickState(double* x, double* y, double* button1, double* button2) {
  AsNumbers(JoystickStateInt, x, y, button1, button2);
}

RtString GetJoystickName(int n) {
  // JoystickName copies the full kJoystickNameChars bytes, so the buffer needs that size; zeroing
  // it gives an empty name without an input object.
  char name[kJoystickNameChars] = {};
  if (InputObject) InputObject->JoystickName(name, n);
  return RtString(name);
}

double GetJoystickCount() { return InputObject ? InputObject->JoystickCount() : 0; }

void JoystickForce(int n, double duration, double x, double y) {
  // The force plays once; the input object limits x and y to -1..1 and treats a duration of zero
  // or less as 0 milliseconds.
  if (InputObject)
    InputObject->JoystickForceFeedback(n, 1, static_cast<float>(duration), static_cast<float>(x), static_cast<float>(y));
}
