// The runtime error state every failing command writes, its codes, and the two
// process switches the frame reads. The error and output commands are declared
// in commands.h.
#pragma once
#include <cstdint>

#include "runtime/values/commands.h"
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
  // The texts of the codes are fixed, so 7 also stands for a channel, font or
  // line number out of range, not only for memory that ran out.
  kErrorOutOfMemory = 7,
  kErrorArrayDimensions = 8,
  kErrorOutOfBounds = 9,
  kErrorOutOfData = 20,
  kErrorAssertion = 21,
};

void SetErrorCode(int code);
// The fatal-error pair: code stored (error line = current line), then the end
// path; any code but 0 ends with a failure exit code.
void FatalError(int code);
