// The frame call of the dialect and the waiting steps it shares with the modal
// helpers: pause loop, video loop upkeep, the TVH_WIN32_MSG lookup.
#pragma once
#include <cstdint>

#include "runtime/values/call_by_name.h"

// Presents the frame at the set rate, pumps messages, hibernates while paused,
// ends the program on the quit keys, and resets the 2D state for the next frame.
void ShowScreen();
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

// What the frame asks of the video and 3D layers, filled when they start.
struct FrameUpkeepHooks {
  void (*restartVideoLoopIfDue)() = nullptr;
  void (*endShadowPass)() = nullptr;
  // second-texture flag off and no shader current, after every frame
  void (*engineFrameReset)() = nullptr;
};
extern FrameUpkeepHooks frameUpkeepHooks;
void RestartVideoLoopIfDue();
