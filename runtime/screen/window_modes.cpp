// Window modes: the captioned window centred on the desktop's work area, the
// fullscreen screen, the hidden window, and the viewport with its projection.
#include <GL/gl.h>

#include "runtime/files/error_log.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"

bool OpenGLPrismel::ApplyWindowMode() {
  if (fullscreen) platform::SetWindowFullscreen(window, false);
  int areaX, areaY, areaWidth, areaHeight;
  platform::DesktopWorkArea(&areaX, &areaY, &areaWidth, &areaHeight);
  platform::SetWindowPosition(window, (areaWidth - width) / 2, (areaHeight - height) / 2);
  platform::ShowWindow(window);
  platform::RaiseWindow(window);
  SetViewport(0, 0, 0, 0);
  fullscreen = 0;
  return true;
}

bool OpenGLPrismel::RecreateScreen() {
  platform::ShowWindow(window);
  if (!platform::SetWindowFullscreen(window, true)) {
    AppendErrorLog("No Fullscreen Mode available\n");
    ApplyWindowMode();
    return false;
  }
  SetViewport(0, 0, 0, 0);
  fullscreen = 1;
  return true;
}

bool OpenGLPrismel::LeaveFullscreen() {
  if (fullscreen) platform::SetWindowFullscreen(window, false);
  platform::HideWindow(window);
  fullscreen = 0;
  return true;
}

void OpenGLPrismel::SetViewport(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) {
    x = y = 0;
    w = width;
    h = height;
  }
  glViewport(x, height - h - y, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, h, 0, -1, 1);
  viewportX = x;
  viewportY = y;
  viewportWidth = w;
  viewportHeight = h;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
