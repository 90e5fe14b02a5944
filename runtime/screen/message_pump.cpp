// The window procedure and the message pump every wait runs; typed characters go
// to the queue of frame_input.h.
#include <string>

#include "runtime/platform/events.h"
#include "runtime/platform/window.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/project_settings.h"

namespace {

void ChangeActivation(bool active) {
  if (ProjectSettings.debug != 0 || !autoPauseFlag) return;
  std::string title = MainWindowTitle.c_str();
  platform::SetWindowTitle(MainWindowHandle, active ? title : title + " <pause>");
  SetPausedState(active ? 0 : 1);
}

}  // namespace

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
  while (platform::PeekWindowMessage(display.window, &message, callback == nullptr)) {
    if (callback) {
      callback();
      platform::PeekWindowMessage(display.window, &message, true);
    }
    if (message.type == platform::WindowMessageType::kChar) PushTypedChar(static_cast<char>(message.param));
    if (message.type == platform::WindowMessageType::kKeyDown) platform::TranslateKeyMessage(display.window, message);
    MainWindowProc(display.window, message);
  }
  return 1;
}
