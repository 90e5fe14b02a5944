// The X protocol errors of requests on the program's own windows. Xlib's
// default handler turns any of them into a report and exit(1); a window that
// another program destroyed (xdotool windowclose, a desktop's kill of the
// window alone) makes every request on it fail so, and the program ends
// instead as when its display goes, told by the window's events.
#pragma once

struct SDL_Window;

namespace platform {

// Installs the handler once the X window system is up; errors on other
// resources go on to the handler it replaces.
void WatchWindowErrors();
// The windows whose errors are the program's to judge: a live one that the
// server no longer knows was destroyed by another program; one the program
// destroyed itself is at rest.
void NoteOwnWindow(SDL_Window* window);
// Destroys the window and waits for the server's answers to the requests on
// it, so that their errors reach the handler before anything replaces it (the
// library's own at its exit).
void DestroyOwnWindow(SDL_Window* window);
// True once after a request on a live window of the program's found it gone.
bool TakeWindowDestroyedElsewhere();
// Ends the program as when its display goes, the handler told that the window
// is gone (in window.cpp, beside that handler). Returns only when an end is
// under way already.
void EndForWindowDestroyedElsewhere();

}  // namespace platform
