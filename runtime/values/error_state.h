// The runtime error state every failing command writes and the process
// switches the frame reads. The error codes and the error and output commands
// are declared in commands.h.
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
extern uint8_t pausedFlag;       // the window is paused (set through SetPausedState)

void SetErrorCode(int code);
