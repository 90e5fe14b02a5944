// Where drawing goes: the viewport (the logical rectangle with its orthographic
// projection, on the screen turned by the orientation, on a screen buffer
// upright) and the drawing surface that grabs and reads take their pixels from.
#include <GL/gl.h>
#include <GL/glext.h>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/sprite_quad_batch.h"


namespace {

// The projection's turn of the logical screen inside the window, column-major.
void LoadOrientationRotation(int orientation) {
  FlushSpriteQuads();
  GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  switch (orientation) {
    case 1:  // -90 degrees: x' = y, y' = -x
      m[0] = 0, m[1] = -1, m[4] = 1, m[5] = 0;
      break;
    case 2:  // 180 degrees
      m[0] = -1, m[5] = -1;
      break;
    case 3:  // +90 degrees: x' = -y, y' = x
      m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0;
      break;
    default:
      break;
  }
  glLoadMatrixf(m);
}

}  // namespace

void OpenGLPrismel::LoadViewportBase(int x, int y, int w, int h) {
  const bool toTarget = buffers.current >= 0 && buffers.current < kRenderTargetCount;
  const RenderTarget* target = toTarget ? &buffers.targets[buffers.current] : nullptr;
  glMatrixMode(GL_PROJECTION);
  if (target) {
    // a target is drawn upright whatever the orientation; its picture sits at
    // the bottom of the sprite's texture
    const int spriteId = target->spriteId;
    const int spriteHeight = spriteId >= 0 && spriteId < kSpriteRecordCount ? sprites[spriteId].height : 0;
    glViewport(x, spriteHeight - h - y, w, h);
    glLoadIdentity();
  } else {
    int left, top, across, down;
    ::OrientRect(display.orientation, display.width, display.height, x, y, w, h, left, top, across, down);
    SpanFromCorner(left, across);
    SpanFromCorner(top, down);
    glViewport(left, display.height - down - top, across, down);
    LoadOrientationRotation(display.orientation);
  }
}

void OpenGLPrismel::SetViewport(int x, int y, int w, int h) {
  FlushSpriteQuads();
  const bool toTarget = DrawingToScreenBuffer();
  const RenderTarget* target = toTarget ? &buffers.targets[buffers.current] : nullptr;
  if (w <= 0 || h <= 0) {
    x = y = 0;
    if (target) {
      w = target->width;
      h = target->height;
    } else if (OrientationSwapsSides(display.orientation)) {
      w = display.height;
      h = display.width;
    } else {
      w = display.width;
      h = display.height;
    }
  }

  LoadViewportBase(x, y, w, h);
  glOrtho(0, w, h, 0, -1, 1);

  display.viewportX = x;
  display.viewportY = y;
  display.viewportWidth = w;
  display.viewportHeight = h;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void OpenGLPrismel::ResizeViewport(int w, int h) {
  display.width = w;
  display.height = h;
  SetViewport(0, 0, 0, 0);
}

DrawingSurface SelectDrawingSurface(const OpenGLPrismel& screen) {
  FlushSpriteQuads();
  DrawingSurface surface{screen.display.width, screen.display.height, screen.display.orientation};
  if (surface.orientation < 0 || surface.orientation > 3) surface.orientation = 0;
  if (screen.DrawingToScreenBuffer()) {
    const int spriteId = screen.buffers.targets[screen.buffers.current].spriteId;
    if (IsSpriteSlot(spriteId))
      surface = DrawingSurface{screen.sprites[spriteId].width, screen.sprites[spriteId].height, 0};
  }
  glReadBuffer(GetFramebufferBinding() == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0_EXT);
  return surface;
}
