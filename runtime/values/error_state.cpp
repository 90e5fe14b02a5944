// The runtime error state, the text of an error code, the two process switches,
// and the debug, assertion and console output commands.
#include "runtime/values/error_state.h"

#include <cstdio>

#include "runtime/platform/console.h"
#include "runtime/platform/debugger.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/end_program.h"

RuntimeErrorState ErrorState = {0, 0, 0};
int32_t lineMarkerTag = 0;
uint8_t endOnEscapeFlag = 1;
uint8_t autoPauseFlag = 1;

void SetErrorCode(int code) {
  ErrorState.errorLine = ErrorState.currentLine;
  ErrorState.errorCode = code;
}

void ClearErrorCode() { ErrorState.errorCode = 0; }

void SetLineMarker(int tag, int line) {
  lineMarkerTag = tag;
  ErrorState.currentLine = line;
}

void FatalError(int code) {
  SetErrorCode(code);
  // the END command comes here with code 0: the program's own, normal end
  if (code == kErrorSuccess)
    EndProgram();
  else
    EndProgramFailed();
}

void EndCommand() { FatalError(kErrorSuccess); }

RtString LastErrorText() {
  const char* message = "unknown error";
  switch (ErrorState.errorCode) {
    case kErrorSuccess: message = "success"; break;
    case kErrorNoSuchFile: message = "no such file"; break;
    case kErrorOutOfMemory: message = "out of memory"; break;
    case kErrorOutOfBounds: message = "out of bounds"; break;
    case kErrorOutOfData: message = "out of data"; break;
    default: break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.4d %s", ErrorState.errorCode, message);
  return RtString(text);
}

int IsEndOnEscape() { return endOnEscapeFlag ? 1 : 0; }

// NaN compares unequal to 0.0, so it sets the flag; -0.0 clears it.
void SetEndOnEscape(double on) { endOnEscapeFlag = (on != 0.0) ? 1 : 0; }

void SetAutoPause(int on) { autoPauseFlag = on != 0 ? 1 : 0; }

void DebugOutput(const RtString& text) {
  if (!platform::DebuggerAttached()) return;
  platform::DebuggerWrite(("TX" + text).c_str());
}

void AssertValue(int value) {
  if (value != 0) return;
  RtString text = "Assertion: Value = " + RtString(value) + "\n";
  DebugOutput(text);
  FatalError(kErrorAssertion);
}

void BreakpointMarker(int id) {
  if (!platform::DebuggerAttached()) return;
  char text[32] = {0};
  std::snprintf(text, sizeof text, "BP%x", static_cast<unsigned>(id));
  if (breakpointHooks.releaseMouse) breakpointHooks.releaseMouse();
  platform::DebuggerWrite(text);
  pausedFlag = 0;
  // movement and wheel turns made while the debugger held the program are dropped
  if (breakpointHooks.dropPendingInput) breakpointHooks.dropPendingInput();
  if (breakpointHooks.raiseWindowNextFrame) breakpointHooks.raiseWindowNextFrame();
}

void PrintStdout(const RtString& text) { std::printf("%s", text.c_str()); }

void PrintStderr(const RtString& text) { std::fprintf(stderr, "%s", text.c_str()); }

void OpenConsole() { platform::AttachConsole(); }
