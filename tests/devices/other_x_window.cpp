// The test's own X window, apart from the other test code because the X
// headers define names (None, Bool, Status) freely.
#include "tests/devices/other_x_window.h"

#include <X11/Xlib.h>

namespace xtest {
namespace {

Display* display = nullptr;
Window window = 0;

}  // namespace

std::string OpenOtherWindow() {
  CloseOtherWindow();
  display = XOpenDisplay(nullptr);
  if (!display) return "";
  window = XCreateSimpleWindow(display, DefaultRootWindow(display), 300, 300, 100, 100, 0, 0, 0);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  // mapped before the focus is given to it
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  return std::to_string(window);
}

void CloseOtherWindow() {
  if (!display) return;
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  display = nullptr;
  window = 0;
}

}  // namespace xtest
