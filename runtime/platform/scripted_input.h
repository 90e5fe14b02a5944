// Scripted input: a test double for the keyboard, the mouse, the joysticks and
// typed text, driven frame by frame from a small text script. While a script is
// installed the devices read it instead of the window system, and the window
// counts as focused unless the script takes the focus away. Tests install one
// before start-up, or name a file in VALDREMO_INPUT_SCRIPT for a program run as
// a child.
//
// The script, one action a line; '#' starts a comment; numbers are decimal or 0x hex:
//   frame N             the lines below act from frame N on (never back in time)
//   wait N              the lines below act N frames after the ones above
//   key K down | up | tap  K is a scan code (0x1C) or a key name: A, 1, Return, Escape,
//                       Space, Left, Up, LeftAlt, LeftCtrl, LeftShift, F4, Keypad8, ...;
//                       tap: down and up again before the frame reads the keys
//   press K             K down in this frame and up in the next
//   mouse X Y           the pointer put at window pixel (X, Y); at orientation 0 of a
//                       640x480 screen these are the logical pixels MouseState reports
//   move DX DY          the pointer moved by (DX, DY), as a mouse moves it
//   tablet X Y          the pointer moved to window pixel (X, Y) by a device that
//                       reports positions only (a tablet, a remote desktop)
//   button B down | up | tap  B is left, right, middle (or 1, 2, 3); tap: down and up
//                       again while the pass runs, so the next frame reads the click
//   click B             B down in this frame and up in the next
//   wheel N             N wheel steps, + away from the user
//   type TEXT           the rest of the line typed, one character after the other (UTF-8)
//   char N              one typed byte, e.g. char 13 for Return
//   joystick N axis A V      joystick N (0..9) axis A (x y z rx ry rz) at V (-32768..32767)
//   joystick N button B down | up
//   joystick N hat H         hat at H hundredths of a degree (0 = up), or "centre"
//   focus out | in      the window loses the keyboard focus or gets it back, as the
//                       devices see it (no activation message: the game does not pause)
// Frame 0 is the input before the first ShowScreen; each ShowScreen starts the next
// frame before it polls, so the program's pass after the n-th ShowScreen reads frame n.
// Mouse actions of a frame take effect after the frame's own mouse reading in
// ShowScreen, as if made while the pass runs: MouseAxis sees their motion and wheel.
// A joystick named anywhere in the script exists from the start.
#pragma once
#include <string>

#include "runtime/platform/input_devices.h"

namespace platform {

// Replaces any installed script. False, with the reason ("line N: ...") in error
// when given, for a script that cannot be read; nothing is installed then.
bool InstallInputScript(const std::string& text, std::string* error = nullptr);
bool InstallInputScriptFile(const std::string& path, std::string* error = nullptr);
void RemoveInputScript();
bool InputScriptActive();
// The frame code calls this once per frame, before it polls the input.
void BeginInputFrame();
// The frame the script is at (0 before the first BeginInputFrame).
int InputScriptFrame();
// Every action of the script has happened.
bool InputScriptFinished();

// --- what the platform's devices read while a script is installed ---
namespace scripted {
bool KeyDown(int scanCode);
bool TakeKeyTap(int scanCode);
bool TakeAltF4();
void TakeButtonTaps(bool tapped[3]);
bool WindowFocused();
MouseDeviceReading TakeMouseReading();
void PlacePointer(int x, int y);
int JoystickCount();
bool ReadJoystick(int n, JoystickDeviceState* state);
}  // namespace scripted

}  // namespace platform
