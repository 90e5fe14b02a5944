// SUBs called by a name known only at run time over the program's SUB table
// (a slot of the hook index), and the paused state whose changes raise the
// pause callbacks.
#pragma once
#include <cstdint>

#include "runtime/values/commands.h"
#include "runtime/values/error_state.h"
#include "runtime/values/hook_index.h"

SubFunction FindSubByName(const RtString& name);
void SetPausedState(int paused);
