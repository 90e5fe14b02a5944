// The keyboard, mouse and joysticks as the input object reads them: key states
// by scan code or by the window system's virtual-key codes, the pointer's motion
// and position, joysticks with rumble. A script (scripted_input.h) can stand in.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/platform/window.h"

namespace platform {

// Opens the joystick and rumble services (and installs the input script named by
// VALDREMO_INPUT_SCRIPT when none is installed). False when they cannot be opened.
bool InitInputDevices();
// Test seam: InitInputDevices fails while refused, as on a machine without them.
void RefuseInputDevices(bool refuse);

// The window holds the keyboard focus (as the script says while one drives input).
bool InputWindowActive(WindowHandle window);

// Down state by virtual-key code (13 Return, 'A' to 'Z', 112 F1, 37 left, ...).
bool VirtualKeyIsDown(int virtualKey);

// The Windows-1252 character the key of a scan code types with the keyboard's
// layout and Shift as they are now; 0 when it types none.
int KeyCharacter(int scanCode);

struct MouseDeviceReading {
  int dx = 0, dy = 0;  // relative motion since the previous reading
  int wheel = 0;       // wheel steps since the previous reading, + away from the user
  bool placed = false;  // the pointer was put at x, y since the previous reading
  // The pointer in the window's pixels, also while captured: devices that report
  // positions (a tablet, a remote desktop's or a virtual machine's pointer, an
  // input tool) move it without relative motion, a mouse moves it with some.
  int x = 0, y = 0;
  bool buttons[3] = {};  // left, right, middle
};
MouseDeviceReading ReadMouseDevice(WindowHandle window);
// The buttons (left, right, middle) that went down and up again since the
// previous call: clicks between two readings, which their states no longer show.
void TakeButtonTaps(bool tapped[3]);
// Captured: the pointer is hidden and held by the window, and only its motion
// counts. False when the window system refuses.
bool CaptureMouse(WindowHandle window, bool captured);
bool MouseCaptured();
// Puts the pointer at (x, y) of the window.
void WarpMouse(WindowHandle window, int x, int y);

// --- joysticks ---
constexpr int kMaxJoysticks = 10;

struct JoystickDeviceState {
  int32_t axes[6] = {};      // x, y, z, rx, ry, rz: -32768..32767
  int32_t sliders[2] = {};
  uint32_t hat = 0xFFFFFFFF;  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
  uint8_t buttons[32] = {};   // 0x80 = down
};

// Opens the attached joysticks (at most kMaxJoysticks) afresh; their count.
int OpenJoysticks();
void CloseJoysticks();
std::string JoystickDeviceName(int n);
bool ReadJoystickDevice(int n, JoystickDeviceState* state);
bool JoystickHasForceFeedback(int n);
// A constant force in direction (x, y), -1..1 each, with strength (x² + y²) / 2,
// for durationMs, repeated iterations times. One effect is kept per joystick.
bool PlayJoystickForce(int n, float x, float y, uint32_t durationMs, uint32_t iterations);

// --- for tests: a joystick that exists only in this process ---
// Attaches one with 6 axes, 32 buttons and a hat; its number among the joysticks
// of the next OpenJoysticks is returned by the attach order (-1 on failure).
int AttachVirtualJoystick();
void SetVirtualJoystickAxis(int axis, int value);
void SetVirtualJoystickButton(int button, bool down);
void SetVirtualJoystickHat(uint32_t hundredthsOfDegree);  // 0xFFFFFFFF centred
void DetachVirtualJoystick();

}  // namespace platform
