// The waiting steps the frame call (ShowScreen, declared with the commands)
// shares with the modal commands: pause loop, video loop upkeep, the
// TVH_WIN32_MSG lookup.
#pragma once
#include <cstdint>

#include "runtime/screen/commands.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/hook_index.h"

// Watches briefly for input, then sleeps while the window is inactive.
void PauseLoop();
// One step of every wait: the video loop's upkeep, then the main window's
// messages, each shown to TVH_WIN32_MSG first when the program has it.
void PumpMainWindow();
// Calls TVH_WIN32_MSG when the program has it (looked up on the first call).
void CallWin32MsgHook();

// -1 not looked up yet, 0 the program has no TVH_WIN32_MSG, 1 it has.
extern int32_t win32MsgHookState;
extern SubFunction win32MsgHook;
void LookupWin32MsgHook();

void RestartVideoLoopIfDue();
