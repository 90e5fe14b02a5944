// The window procedure, the message pump every wait runs, and the typed-character
// queue it fills.
#include <cstring>
#include <string>

#include "runtime/platform/events.h"
#include "runtime/platform/scan_codes.h"
#include "runtime/platform/window.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/project_settings.h"

GrowArray<uint8_t> typedCharQueue{128, 512};
uint32_t keyPollCounter = 0;
int32_t bringToFrontRequest = 0;

namespace {


void ChangeActivation(bool active) {
  if (ProjectSettings.debug != 0 || !autoPauseFlag) return;
  std::string title = MainWindowTitle.c_str();
  platform::SetWindowTitle(MainWindowHandle, active ? title : title + " <pause>");
  SetPausedState(active ? 0 : 1);
}

}  // namespace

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

bool FrameKeyDown(int scanCode) {
  if (InputObject && frameInputHooks.keyDown) return frameInputHooks.keyDown(InputObject, scanCode);
  return platform::KeyIsDown(scanCode);
}

bool QuitKeysDown() {
  if (endOnEscapeFlag && (FrameKeyDown(scan::kEscapeAlias) || FrameKeyDown(scan::kEscape))) return true;
  return FrameKeyDown(scan::kLeftAlt) && FrameKeyDown(scan::kF4);
}

int MainWindowProc(uintptr_t window, const platform::WindowMessage& message) {
  using platform::WindowMessageType;
  switch (message.type) {
    case WindowMessageType::kActivate:
      ChangeActivation(message.param != 0);
      return 0;
    case WindowMessageType::kClose: {
      // EndProgram comes back only while an end is already running: the
      // window then goes at once
      const bool endRunning = endProgramRunning != 0;
      EndProgram();
      if (endRunning) platform::DestroyWindow(window);
      return 0;
    }
    case WindowMessageType::kSysKeyUp:  // a released Alt or F10 does nothing more
    case WindowMessageType::kKeyDown:
    case WindowMessageType::kChar:
      return 0;
  }
  return 0;
}

int OpenGLPrismel::PumpMessages(SubFunction callback) {
  platform::CollectWindowEvents();
  platform::WindowMessage message;
  // the game's SUB sees each message before it is handled
  while (platform::PeekWindowMessage(window, &message, callback == nullptr)) {
    if (callback) {
      callback();
      platform::PeekWindowMessage(window, &message, true);
    }
    if (message.type == platform::WindowMessageType::kChar) PushTypedChar(static_cast<char>(message.param));
    if (message.type == platform::WindowMessageType::kKeyDown) platform::TranslateKeyMessage(window, message);
    MainWindowProc(window, message);
  }
  return 1;
}
