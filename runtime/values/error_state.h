// The runtime error state every failing command writes, the text of a code, the
// two process switches the frame reads, and the developer's output commands.
#pragma once
#include <cstdint>

#include "runtime/values/hook_index.h"
#include "runtime/values/rt_string.h"

struct RuntimeErrorState {
  int32_t errorLine;    // the line at which the last error was set
  int32_t errorCode;    // 0 = no error
  int32_t currentLine;  // line-tracking value, written by SetLineMarker only
};
extern RuntimeErrorState ErrorState;
extern int32_t lineMarkerTag;
extern uint8_t endOnEscapeFlag;  // ShowScreen ends the program on ESC while set
extern uint8_t autoPauseFlag;    // the window pauses on deactivation while set

// The codes the runtime stores.
enum : int {
  kErrorSuccess = 0,
  kErrorNoSuchFile = 3,
  kErrorOutOfMemory = 7,
  kErrorArrayDimensions = 8,
  kErrorOutOfBounds = 9,
  kErrorOutOfData = 20,
  kErrorAssertion = 21,
};

void SetErrorCode(int code);
void ClearErrorCode();
void SetLineMarker(int tag, int line);
// The dialect's end statement: code 0, then the end path.
void EndCommand();
// "%.4d %s" of the code and its message.
RtString LastErrorText();
// The fatal-error pair: code stored (error line = current line), then EndProgram.
void FatalError(int code);

int IsEndOnEscape();
void SetEndOnEscape(double on);
void SetAutoPause(int on);

// "TX" + text to the debugger, only while one is attached.
void DebugOutput(const RtString& text);
void AssertValue(int value);
void BreakpointMarker(int id);
void PrintStdout(const RtString& text);
void PrintStderr(const RtString& text);
void OpenConsole();
