// The hook tables of the hook index, all empty until the areas fill them.
#include "runtime/values/hook_index.h"

const SubNameEntry* SubNameTable = nullptr;
void (*GameShutdownHook)() = nullptr;

BreakpointHooks breakpointHooks;
ProgramHooks programHooks;
EndProgramHooks endProgramHooks;
ScreenModeHooks screenModeHooks;
PlatformInfoHooks platformInfoHooks;
FrameUpkeepHooks frameUpkeepHooks;
MovieSoundHooks movieSoundHooks;
WindowModeHooks windowModeHooks;
FrameInputHooks frameInputHooks;
StartupHooks startupHooks;
UpperLayerHooks upperLayerHooks;
