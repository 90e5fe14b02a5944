// Where the window system has the pointer, asked past SDL: while SDL holds the
// mouse for relative motion its own position follows that motion alone.
#pragma once
#include <SDL.h>

namespace platform {

// The pointer in w's pixels as the window system has it now, moved by every
// device, also those that report positions (a tablet, a remote desktop's or a
// virtual machine's pointer, an input tool). False when the window system
// cannot be asked (a video driver other than X11).
bool SystemPointerPosition(SDL_Window* w, int* x, int* y);

}  // namespace platform
