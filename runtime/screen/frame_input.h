// What the frame code (ShowScreen, the pause loop, the pump) needs of input: the
// typed-character queue, the key-poll counter, and the input object's polls
// through hooks that the input layer fills when it starts. Without an input
// object the keyboard snapshot and the mouse of the window system serve.
#pragma once
#include <cstdint>

#include "runtime/values/grow_array.h"

class InputState;

// Typed characters, oldest first, at most 16 (the input object reads them).
extern GrowArray<uint8_t> typedCharQueue;
constexpr int kTypedCharLimit = 16;

// Counts key tests between keyboard refreshes; ShowScreen zeroes it every frame.
extern uint32_t keyPollCounter;
// Set by the breakpoint marker: the next frame brings the window to the front.
extern int32_t bringToFrontRequest;

struct JoystickReading {
  int32_t x = 0, y = 0, z = 0;  // -32767..32767
  int32_t pov = -1;             // hundredths of a degree, 0 = up; other values centred
  uint8_t buttons[32] = {};
};

struct FrameInputHooks {
  void (*pollKeyboard)(InputState* input) = nullptr;
  // Selected mouse {b1, b2, b3, dx, dy, wheel}; reset moves its reference point.
  void (*readMouse)(InputState* input, uint16_t state[6], bool reset) = nullptr;
  int (*mouseCount)(InputState* input) = nullptr;
  void (*selectMouse)(InputState* input, int index) = nullptr;
  int (*selectedMouse)(InputState* input) = nullptr;
  // The selected mouse's reference point, read and written.
  void (*mouseReference)(InputState* input, int32_t* x, int32_t* y) = nullptr;
  void (*setMouseReference)(InputState* input, int32_t x, int32_t y) = nullptr;
  bool (*keyDown)(InputState* input, int scanCode) = nullptr;
  bool (*anyMouseButton)(InputState* input) = nullptr;  // reads every mouse
  bool (*cursorShown)(InputState* input) = nullptr;     // the system arrow in use
  int (*joystickCount)(InputState* input) = nullptr;
  void (*readJoystick)(InputState* input, JoystickReading* reading, int n) = nullptr;
};
extern FrameInputHooks frameInputHooks;

// Refreshes the keyboard state (input object, else the window system's snapshot).
void PollKeyboard();
// Reads every mouse with reset, so relative readings start from here.
void ResetAllMice();
// A key down by scan code.
bool FrameKeyDown(int scanCode);
// Left Alt+F4 always; ESC (either code) while the end-on-escape flag is set.
bool QuitKeysDown();
// Appends a typed character by the queue's rules; see the definition.
void PushTypedChar(char c);
// The oldest typed character taken from the queue (a CR as LF); 0 when empty.
char PopTypedChar();
// Drops the oldest typed character; false when the queue was empty.
bool DropTypedChar();
// A button of the selected mouse is down.
bool AnyMouseButton();
