// The errors of requests on the program's windows, over Xlib's error handler;
// kept apart from the other SDL code because the X headers define names (None,
// Bool, Status) freely.
#include "runtime/platform/sdl/window_errors.h"

#include <SDL_syswm.h>

#include <vector>

namespace platform {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

struct OwnWindow {
  unsigned long id;
  bool destroyedByUs;
};
// every window the program made, kept after it destroyed them: the errors of
// requests still under way on a window it destroyed come later
std::vector<OwnWindow> ownWindows;
bool destroyedElsewhere = false;
XErrorHandler passedOn = nullptr;

unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

OwnWindow* FindOwn(unsigned long id) {
  for (OwnWindow& own : ownWindows)
    if (own.id == id) return &own;
  return nullptr;
}

// Runs inside Xlib, which must not be called from here: it only notes.
int OnXError(Display* display, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (OwnWindow* own = gone ? FindOwn(error->resourceid) : nullptr) {
    if (!own->destroyedByUs) destroyedElsewhere = true;
    return 0;
  }
  return passedOn ? passedOn(display, error) : 0;
}

}  // namespace

void WatchWindowErrors() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  passedOn = XSetErrorHandler(OnXError);
}

void NoteOwnWindow(SDL_Window* window) {
  if (unsigned long id = XWindowOf(window)) {
    if (OwnWindow* own = FindOwn(id)) {
      own->destroyedByUs = false;
    } else {
      ownWindows.push_back({id, false});
    }
  }
}

void DestroyOwnWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display = nullptr;
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    display = info.info.x11.display;
    if (OwnWindow* own = FindOwn(info.info.x11.window)) own->destroyedByUs = true;
  }
  SDL_DestroyWindow(window);
  if (display) XSync(display, False);
}

bool TakeWindowDestroyedElsewhere() {
  const bool destroyed = destroyedElsewhere;
  destroyedElsewhere = false;
  return destroyed;
}

#else

void WatchWindowErrors() {}
void NoteOwnWindow(SDL_Window*) {}
void DestroyOwnWindow(SDL_Window* window) { SDL_DestroyWindow(window); }
bool TakeWindowDestroyedElsewhere() { return false; }

#endif

}  // namespace platform
