// The runtime's singletons, made by the start-up and freed by the shutdown.
// Objects of the layers above the frame (input, sound, video, 3D engine,
// network) are made and freed by those layers; the frame reaches them through
// upperLayerHooks and startupHooks of the hook index. The network session's
// pointer lives in net itself, which needs nothing of the screen.
#pragma once
#include <cstdint>

#include "runtime/values/hook_index.h"
#include "runtime/values/rt_string.h"

class OpenGLPrismel;
class Prismel3D;
class InputState;
class SoundDevice;
class Sound;

extern OpenGLPrismel* ScreenObject;
extern Prismel3D* EngineObject;
extern InputState* InputObject;
extern SoundDevice* SoundDeviceObject;
extern Sound* SoundTable;
// The main window's handle as the platform layer names it; 0 = none.
extern uintptr_t MainWindowHandle;
extern RtString MainWindowTitle;

// The teardown behind ShutdownRuntime; installed into the end path at start-up.
void ReleaseRuntime();
