// What the frame code (ShowScreen, the pause loop, the pump) needs of input: the
// typed-character queue, the one key-poll rule, and the input object's polls
// through frameInputHooks. Without an input
// object the keyboard snapshot and the mouse of the window system serve.
#pragma once
#include <cstdint>

#include "runtime/values/grow_array.h"
#include "runtime/values/hook_index.h"


// Typed characters, oldest first, at most 16 (the input object reads them).
extern GrowArray<uint8_t> typedCharQueue;
constexpr int kTypedCharLimit = 16;

// Counts key tests (KeyDown and the pause loop's) between keyboard refreshes;
// ShowScreen zeroes it every frame, as it refreshes the keyboard itself.
extern uint32_t KeyRefreshCounter;
// The key-poll rule: counts one key test and answers whether the keyboard is due
// for a refresh, on every 129th test; the count then starts again at 0.
bool KeyRefreshDue();
// Set by the breakpoint marker: the next frame brings the window to the front.
extern int32_t bringToFrontRequest;

// Refreshes the keyboard state (input object, else the window system's snapshot).
void PollKeyboard();
// Reads every mouse with reset, so relative readings start from here.
void ResetAllMice();
// Forgets what was struck while nothing read the input (a debugger held the
// program, a movie played): the keyboard refreshed and the presses it took that
// are no longer held dropped, every mouse read with reset.
void DropPendingInput();
// A key down by scan code.
bool FrameKeyDown(int scanCode);
// Left Alt+F4 always, held or F4 struck while Alt was down since the last call,
// however short; ESC (either code) while the end-on-escape flag is set.
bool QuitKeysDown();
// Appends a typed character by the queue's rules; see the definition.
void PushTypedChar(char c);
// The oldest typed character taken from the queue (a CR as LF); 0 when empty.
char PopTypedChar();
// Drops the oldest typed character; false when the queue was empty.
bool DropTypedChar();
// The direction of a joystick hat (hundredths of a degree, 0 = up) along x
// (+1 right) and y (+1 down); 0 when centred.
int HatX(int32_t pov);
int HatY(int32_t pov);
// A button of the selected mouse is down.
bool AnyMouseButton();
