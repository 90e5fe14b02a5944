// The screen object's construction, its GL teardown and its destruction.
#include "runtime/screen/opengl_prismel.h"

#include <GL/gl.h>

#include <cstring>

#include "runtime/platform/window.h"
#include "runtime/screen/sprite_quad_batch.h"

int32_t desktopWidth = 0;
int32_t desktopHeight = 0;

OpenGLPrismel::OpenGLPrismel() {
  std::memset(glyphTables, 0, sizeof glyphTables);
  sprites = new SpriteRecord[kSpriteRecordCount]();
  for (uint8_t*& mask : collisionMasks) mask = nullptr;
  std::memset(backgrounds, 0, sizeof backgrounds);
}

OpenGLPrismel::~OpenGLPrismel() {
  // GL objects exist only with a context; without one there is nothing to free
  ForgetSpriteQuads();
  if (glContext) {
    EndScreenBuffer();
    for (RenderTarget& target : renderTargets) ReleaseRenderTarget(target);
  }
  ShutdownGL();
  if (glContext) {
    platform::DeleteGlContext(glContext);
    glContext = nullptr;
  }
  for (uint8_t*& mask : collisionMasks) {
    delete[] mask;
    mask = nullptr;
  }
  delete[] sprites;
  sprites = nullptr;
  textVertices.Free();
}

void OpenGLPrismel::ShutdownGL() {
  if (glContext) FreeAllSprites();
  if (window) {
    // only a fullscreen window needs the desktop back; showing a hidden window
    // just before destroying it would flash it on the screen
    if (fullscreen) ApplyWindowMode();
    platform::ReleaseGlContextBinding();
    platform::DestroyWindow(window);
  }
  window = 0;
  width = 0;
  height = 0;
}

void OpenGLPrismel::SetTransparentColour(int32_t colour) {
  colourKey = static_cast<uint32_t>(colour);
  fontColourKey = static_cast<uint32_t>(colour);
}
