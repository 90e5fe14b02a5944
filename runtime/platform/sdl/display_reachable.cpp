// The display asked for a connection; kept apart from the other SDL code
// because the X headers define names (None, Bool, Status) freely.
#include "runtime/platform/sdl/display_reachable.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace platform {

bool DisplayReachable() {
  const char* x = std::getenv("DISPLAY");
  if (x && *x) {
    if (Display* display = XOpenDisplay(x)) {
      XCloseDisplay(display);
      return true;
    }
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return false;
  std::string socket = wayland;
  if (socket[0] != '/') {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtimeDir || !*runtimeDir) return false;
    socket = std::string(runtimeDir) + "/" + socket;
  }
  struct stat info;
  return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace platform
