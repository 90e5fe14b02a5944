// Call by name over the program's SUB table, and the paused state's changes.
#include "runtime/values/call_by_name.h"

#include <cstring>

SubFunction FindSubByName(const RtString& name) {
  if (!SubNameTable) return nullptr;
  for (const SubNameEntry* row = SubNameTable; row->function; ++row)
    if (row->name && std::strcmp(name.c_str(), row->name) == 0) return row->function;
  return nullptr;
}

double CallByName(const RtString& name) {
  if (SubFunction sub = FindSubByName(name)) {
    sub();
    return 1.0;
  }
  // the two optional callbacks are no failure when a program leaves them out
  if (name == "TVH_ON_QUIT" || name == "TVH_WIN32_MSG") return 0.0;
  DebugOutput("CALLBYNAME \"" + name + "\" *** failed ***\n");
  return 0.0;
}

void SetPausedState(int paused) {
  uint8_t wanted = paused != 0 ? 1 : 0;
  if (wanted == pausedFlag) return;
  // callbacks see the new state already
  pausedFlag = wanted;
  CallByName(wanted ? "TVH_ON_PAUSE" : "TVH_ON_RESUME");
}
