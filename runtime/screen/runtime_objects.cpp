// The runtime's singletons and their teardown: every release step tolerates a
// missing object and nulls its pointer right after, so a second shutdown finds
// nothing to do.
#include <cstdlib>

#include "runtime/files/error_log.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/end_program.h"

OpenGLPrismel* ScreenObject = nullptr;
Prismel3D* EngineObject = nullptr;
InputState* InputObject = nullptr;
SoundDevice* SoundDeviceObject = nullptr;
Sound* SoundTable = nullptr;
uintptr_t MainWindowHandle = 0;
RtString MainWindowTitle;

namespace {

constexpr int kSocketLayerReferences = 16;

void Call(void (*step)()) {
  if (step) step();
}

}  // namespace

void ReleaseRuntime() {
  if (!ScreenObject) return;
  const UpperLayerHooks& hooks = upperLayerHooks;
  AppendErrorLog("Shut down TVH\n");
  Call(hooks.stopVideo);
  platform::SetCurrentDir(platform::ExecutableDir());
  Call(hooks.closeAllFileChannels);
  Call(hooks.endNetworkSession);  // net: nothing to do without a session
  if (hooks.netShutdown)
    for (int i = 0; i < kSocketLayerReferences; ++i) hooks.netShutdown();
  if (InputObject) Call(hooks.releaseInput);
  if (SoundTable) Call(hooks.releaseSoundTable);
  if (SoundDeviceObject) Call(hooks.releaseSoundDevice);
  // The engine frees GL objects, so it goes while the screen's context lives.
  if (EngineObject) Call(hooks.releaseEngine);
  if (ScreenObject) Call(hooks.releaseScreen);
  Call(hooks.releaseMediaArchives);
  if (MainWindowHandle) {
    Call(hooks.destroyMainWindow);
    MainWindowHandle = 0;
  }
  AppendErrorLog("tvh is shut down\n");
}
