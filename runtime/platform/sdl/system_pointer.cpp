// The pointer position asked from the X server; kept apart from the other SDL
// code because the X headers define names (None, Bool, Status) freely.
#include "runtime/platform/sdl/system_pointer.h"

#include <SDL_syswm.h>

namespace platform {

bool SystemPointerPosition(SDL_Window* w, int* x, int* y) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Window root, child;
  int rootX, rootY;
  unsigned int modifiers;
  return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, x, y,
                       &modifiers) != 0;
#else
  (void)w;
  (void)x;
  (void)y;
  return false;
#endif
}

}  // namespace platform
