// The engine3d slots of the hook index; every one tolerates a missing engine.

#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/prismel3d.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/hook_index.h"

namespace {

// Ties the 3D engine's lifetime and its per-frame resets to the hook index through plain functions
// that share the global EngineObject, so CreateEngine has to run before the other hooks have an
// engine to act on.
void CreateEngine(OpenGLPrismel* screen) { EngineObject = new Prismel3D(screen); }

void ReleaseEngine() {
  delete EngineObject;
  // The other hooks test this pointer, so it must not keep the freed address.
  EngineObject = nullptr;
}

void EndShadowPass() {
  if (EngineObject) EngineObject->SetShadowPass(false);
}

void ResetEngineAfterFrame() {
  SetUseSecondTexture(0);
  if (EngineObject) EngineObject->UseShader(-1);
}

}  // namespace

void FillEngine3DHooks() {
  startupHooks.createEngine = CreateEngine;
  upperLayerHooks.releaseEngine = ReleaseEngine;
  frameUpkeepHooks.endShadowPass = EndShadowPass;
  frameUpkeepHooks.engineFrameReset = ResetEngineAfterFrame;
}
