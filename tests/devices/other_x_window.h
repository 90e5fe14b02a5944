// A plain window of the test's own on the X server of DISPLAY, for taking the
// keyboard focus away from the program's window as another program would.
#pragma once
#include <string>

namespace xtest {

// Maps a small window and returns its X id as xdotool takes it; "" when no
// window could be made. The window lives until CloseOtherWindow.
std::string OpenOtherWindow();
void CloseOtherWindow();

}  // namespace xtest
