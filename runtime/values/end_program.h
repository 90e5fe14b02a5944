// The one way out of the program. EndProgram lives down here because every
// layer can end the program; what it needs from the layers above (the error log,
// the teardown of screen, devices and network) reaches it through the hook
// index (endProgramHooks).
#pragma once
#include <cstdint>

#include "runtime/values/hook_index.h"

// Exit codes of the process: a normal end, and an end because the program could
// not go on (its start failed, or a fatal runtime error).
constexpr int kExitNormal = 0;
constexpr int kExitFailed = 1;

// The normal end, exit code kExitNormal. Does not return on its first call; a
// call made while an end runs returns at once.
void EndProgram();
// The same end path with exit code kExitFailed, so that scripts can tell.
void EndProgramFailed();
// The exit code of the end under way (kExitNormal before any end began).
int RunningEndExitCode();
// Calls TVH_ON_QUIT once, then the installed teardown; safe to call repeatedly.
void ShutdownRuntime();

extern uint8_t endProgramRunning;
extern int32_t quitCallbackDone;
