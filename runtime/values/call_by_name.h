// SUBs called by a name known only at run time over the program's SUB table
// (a slot of the hook index), and the paused state whose changes raise the
// pause callbacks.
#pragma once
#include <cstdint>

#include "runtime/values/error_state.h"
#include "runtime/values/hook_index.h"

// 1.0 when the SUB exists and ran, else 0.0 (reported on the debugger output
// unless the name is one of the optional callbacks).
double CallByName(const RtString& name);
SubFunction FindSubByName(const RtString& name);
void SetPausedState(int paused);
