// The runtime's singletons, made by the start-up and freed by the shutdown.
// Objects of the layers above the frame (input, sound, video, 3D engine,
// network) are made and freed by those layers; the frame reaches them through
// the hook table below, which each layer fills when it starts.
#pragma once
#include <cstdint>

#include "runtime/values/rt_string.h"

class OpenGLPrismel;
class Prismel3D;
class InputState;
class SoundDevice;
class Sound;
struct NetSession;

extern OpenGLPrismel* ScreenObject;
extern Prismel3D* Engine3DObject;
extern InputState* InputObject;
extern SoundDevice* SoundDeviceObject;
extern Sound* SoundTable;
extern NetSession* NetSessionObject;
// The main window's handle as the platform layer names it; 0 = none.
extern uintptr_t MainWindowHandle;
extern RtString MainWindowTitle;

struct UpperLayerHooks {
  void (*stopVideo)() = nullptr;
  // Sends the leave frames, stops the network thread, closes the slots and frees
  // the session; clears NetSessionObject.
  void (*endNetworkSession)() = nullptr;
  // Drops one reference of the socket layer.
  void (*netShutdown)() = nullptr;
  void (*releaseInput)() = nullptr;        // clears InputObject
  void (*releaseSoundTable)() = nullptr;   // entries last to first; clears SoundTable
  void (*releaseSoundDevice)() = nullptr;  // clears SoundDeviceObject
  void (*releaseEngine)() = nullptr;       // frees GL objects; clears Engine3DObject
  void (*releaseScreen)() = nullptr;       // deletes the screen object; clears ScreenObject
  void (*destroyMainWindow)() = nullptr;
  void (*closeAllFileChannels)() = nullptr;
  void (*releaseMediaArchives)() = nullptr;
};
extern UpperLayerHooks upperLayerHooks;

// The teardown behind ShutdownRuntime; installed into the end path at start-up.
void ReleaseRuntime();
// Connects the end path to the error log and this teardown.
void InstallEndPath();
