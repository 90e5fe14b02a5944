// The runtime error state every failing command writes, its codes, the process
// switches the frame reads, and the commands of the error state, the end and the
// developer's output (commands.h brings them to the program).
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
extern uint8_t pausedFlag;       // the window is paused (set through SetPausedState)

// The codes the runtime stores.
enum : int {
  kErrorSuccess = 0,
  kErrorNoSuchFile = 3,
  // The texts of the codes are fixed, so 7 also stands for a channel, font or
  // line number out of range, not only for memory that ran out.
  kErrorOutOfMemory = 7,
  kErrorArrayDimensions = 8,
  kErrorOutOfBounds = 9,
  kErrorOutOfData = 20,
  kErrorAssertion = 21,
};

void SetErrorCode(int code);

// --- the commands of the error state, the end and the developer's output ---
void ClearErrorCode();
void SetLineMarker(int tag, int line);
// The dialect's end statement: code 0, then the end path.
void EndCommand();
// The fatal-error pair: code stored (error line = current line), then the end
// path; any code but 0 ends with a failure exit code.
void FatalError(int code);
// "%.4d %s" of the code and its message.
RtString LastErrorText();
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
