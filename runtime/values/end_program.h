// The one way out of the program. EndProgram lives down here because every
// layer can end the program; what it needs from the layers above (the error log,
// the teardown of screen, devices and network) reaches it through hooks that
// those layers install when they start.
#pragma once
#include <cstdint>

// Does not return on its first call; a call made while it runs returns at once.
void EndProgram();
// Calls TVH_ON_QUIT once, then the installed teardown; safe to call repeatedly.
void ShutdownRuntime();

struct EndProgramHooks {
  void (*appendLog)(const char* text) = nullptr;  // error log; null drops the lines
  void (*releaseRuntime)() = nullptr;              // everything ShutdownRuntime frees
  void (*repaintAll)() = nullptr;                  // ask every window to redraw
  // Test seam: replaces the process exit. When it returns, EndProgram returns.
  void (*exitProcess)(int code) = nullptr;
};
extern EndProgramHooks endProgramHooks;
extern uint8_t endProgramRunning;
extern int32_t quitCallbackDone;
