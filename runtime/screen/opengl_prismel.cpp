// The screen object's GL teardown and its destruction; its parts construct and
// free their own state.
#include "runtime/screen/opengl_prismel.h"

#include "runtime/platform/window.h"
#include "runtime/screen/sprite_quad_batch.h"

OpenGLPrismel::OpenGLPrismel() = default;

OpenGLPrismel::~OpenGLPrismel() {
  // GL objects exist only with a context; without one there is nothing to free
  ForgetSpriteQuads();
  if (display.glContext) {
    EndScreenBuffer();
    buffers.ReleaseAll();
  }
  ShutdownGL();
  if (display.glContext) {
    platform::DeleteGlContext(display.glContext);
    display.glContext = nullptr;
  }
}

void OpenGLPrismel::ShutdownGL() {
  if (display.glContext) FreeAllSprites();
  if (display.window) {
    // only a fullscreen window needs the desktop back; showing a hidden window
    // just before destroying it would flash it on the screen
    if (display.fullscreen) ApplyWindowMode();
    platform::ReleaseGlContextBinding();
    platform::DestroyWindow(display.window);
  }
  display.window = 0;
  display.width = 0;
  display.height = 0;
}
