// SUBs called by a name known only at run time, the program's SUB table, and the
// paused state whose changes raise the pause callbacks.
#pragma once
#include <cstdint>

#include "runtime/values/commands.h"

using SubFunction = double (*)();

struct SubNameEntry {
  SubFunction function;
  const char* name;
};

// The program's table, ended by a row whose function is null; null = no SUBs.
// The program sets it before the runtime starts.
extern const SubNameEntry* SubNameTable;

extern uint8_t pausedFlag;

SubFunction FindSubByName(const RtString& name);
void SetPausedState(int paused);
