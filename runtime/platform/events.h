// The window's messages, the keyboard snapshot and the mouse position. The window
// system's events are collected into a queue of the few messages the runtime's
// window procedure handles; keys are named by DirectInput scan codes.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/platform/window.h"

namespace platform {

enum class WindowMessageType : uint8_t {
  kActivate,   // param 1 = the window became active, 0 = it lost the focus
  kClose,      // the user asked to close the window (or the process was told to end)
  kKeyDown,    // param = scan code; repeats come again while the key is held
  kChar,       // param = one typed Windows-1252 byte
  kSysKeyUp,   // param = scan code of a released Alt or F10
};

struct WindowMessage {
  WindowMessageType type;
  uint32_t param;
};

// Takes what the window system delivered into the message queue, the keyboard
// snapshot and the mouse state. Cheap when nothing is pending.
void CollectWindowEvents();
// The oldest queued message of window; with remove it leaves the queue. Messages
// of windows other than window stay queued. False when none is queued.
bool PeekWindowMessage(WindowHandle window, WindowMessage* message, bool remove);
// After a key-down: queues, as the window's next message, the character the key types that typed text does not
// carry (Return 13, Backspace 8, Tab 9, Escape 27, Ctrl+A..Z 1..26).
void TranslateKeyMessage(WindowHandle window, const WindowMessage& message);

// Keyboard snapshot by scan code, as of the last collection: true while down.
bool KeyIsDown(int scanCode);
// Whether the key went down and up again since the previous call for it, both
// before the collection: a tap between two polls of the keyboard, which the
// snapshot no longer shows. A key still held is the snapshot's to report.
bool TakeKeyTap(int scanCode);
// Whether F4 went down while left Alt was down since the previous call, in the
// order the window system delivered them: the quit keys struck as one quick
// stroke between two polls, or F4 struck as Alt goes up, count too.
bool TakeAltF4();
// The scan code of a key named as the window system names it, blanks and case
// ignored ("Return", "LeftAlt", "a", "F4"); 0 for an unknown name.
int ScanCodeFromName(const std::string& name);

struct MouseSnapshot {
  int x = 0;  // in the focused window's pixels
  int y = 0;
  bool buttons[3] = {};  // left, right, middle
};
MouseSnapshot ReadMouse();

// --- injection, for tests and tools that drive the program ---
void InjectKey(WindowHandle window, int scanCode, bool down);
void InjectText(WindowHandle window, const std::string& utf8);
void InjectFocus(WindowHandle window, bool gained);
void InjectClose(WindowHandle window);
// Queues a message as the window system would; window 0 = whichever window pumps.
void PostWindowMessage(WindowHandle window, const WindowMessage& message);

}  // namespace platform
