// Presenting a frame: the back buffer is shown and the next frame's background
// prepared.
#include <GL/gl.h>

#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"

int OpenGLPrismel::SwapFrame(SubFunction messageCallback) {
  EndScreenBuffer();
  platform::SwapGlWindow(window);
  GLbitfield clearMask = clearOnSwap ? GL_COLOR_BUFFER_BIT : 0;
  if (depthClearPending) {
    clearMask |= GL_DEPTH_BUFFER_BIT;
    depthClearPending = 0;
  }
  if (clearMask) glClear(clearMask);
  return 1;
}
