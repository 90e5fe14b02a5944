// What the frame needs of input: the typed-character queue the message pump
// fills, the keyboard and mouse polls (the input object's when there is one,
// else the window system's), and the quit keys.
#include "runtime/screen/frame_input.h"

#include <cstring>

#include "runtime/platform/events.h"
#include "runtime/platform/scan_codes.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/error_state.h"

GrowArray<uint8_t> typedCharQueue{128, 512};
uint32_t KeyRefreshCounter = 0;
int32_t bringToFrontRequest = 0;

namespace {
// Key tests between refreshes: a frame's keys cost one keyboard read, not one
// per test.
constexpr uint32_t kKeyRefreshEvery = 128;
}  // namespace

bool KeyRefreshDue() {
  if (KeyRefreshCounter + 1 > kKeyRefreshEvery) {
    KeyRefreshCounter = 0;
    return true;
  }
  ++KeyRefreshCounter;
  return false;
}

void PushTypedChar(char c) {
  if (c == 0) return;
  if (c == 13) c = 10;
  if (c > 0 && c < 32 && c != 8 && c != 9 && c != 10) return;
  if (typedCharQueue.count >= kTypedCharLimit) return;
  if (!typedCharQueue.Reserve(int64_t{typedCharQueue.count} + 1)) return;
  typedCharQueue.data[typedCharQueue.count++] = static_cast<uint8_t>(c);
}

char PopTypedChar() {
  if (typedCharQueue.count <= 0) return 0;
  char c = static_cast<char>(typedCharQueue.data[0]);
  --typedCharQueue.count;
  std::memmove(typedCharQueue.data, typedCharQueue.data + 1, static_cast<size_t>(typedCharQueue.count));
  return c == 13 ? 10 : c;
}

bool DropTypedChar() {
  if (typedCharQueue.count <= 0) return false;
  PopTypedChar();
  return true;  // the queue never holds a 0
}

bool AnyMouseButton() {
  if (InputObject && frameInputHooks.anyMouseButton) return frameInputHooks.anyMouseButton(InputObject);
  platform::MouseSnapshot mouse = platform::ReadMouse();
  return mouse.buttons[0] || mouse.buttons[1] || mouse.buttons[2];
}

void PollKeyboard() {
  if (InputObject && frameInputHooks.pollKeyboard) {
    frameInputHooks.pollKeyboard(InputObject);
    return;
  }
  platform::CollectWindowEvents();
}

void ResetAllMice() {
  if (!InputObject || !frameInputHooks.readMouse || !frameInputHooks.mouseCount) return;
  uint16_t state[6];
  for (int i = frameInputHooks.mouseCount(InputObject); i > 0; --i) frameInputHooks.readMouse(InputObject, state, true);
}

void DropPendingInput() {
  if (breakpointHooks.dropPendingInput) breakpointHooks.dropPendingInput();
}

bool FrameKeyDown(int scanCode) {
  if (InputObject && frameInputHooks.keyDown) return frameInputHooks.keyDown(InputObject, scanCode);
  return platform::KeyIsDown(scanCode);
}

bool QuitKeysDown() {
  if (endOnEscapeFlag && (FrameKeyDown(scan::kEscapeAlias) || FrameKeyDown(scan::kEscape))) return true;
  if (platform::TakeAltF4()) return true;
  return FrameKeyDown(scan::kLeftAlt) && FrameKeyDown(scan::kF4);
}
