// The one way out of the program. EndProgram lives down here because every
// layer can end the program; what it needs from the layers above (the error log,
// the teardown of screen, devices and network) reaches it through the hook
// index (endProgramHooks).
#pragma once
#include <cstdint>

#include "runtime/values/hook_index.h"

// Does not return on its first call; a call made while it runs returns at once.
void EndProgram();
// Calls TVH_ON_QUIT once, then the installed teardown; safe to call repeatedly.
void ShutdownRuntime();

extern uint8_t endProgramRunning;
extern int32_t quitCallbackDone;
