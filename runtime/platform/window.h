// The program's window with its GL context, the desktop it sits on and the
// mouse cursor. Windows are named by handles that stay harmless after the window
// is gone: a stale handle names nothing, and every call on it does nothing.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

using WindowHandle = uintptr_t;  // 0 = no window
using GlContext = void*;         // nullptr = no context

// Opens the window system once per process. False when there is none (no
// display); LastWindowError then says why.
bool InitVideo();
// Text of the last failure of a call here, for the log and the user.
std::string LastWindowError();

// Called on the thread that noticed (the one that talks to the window system)
// when the connection to the display breaks (its X server went away), and
// again should the end reach the broken connection once more; also, the
// connection unharmed, when another program destroyed the window. reason says
// what went ("the display is gone: the connection to the X server :1 broke").
// The handler is meant to end the program itself through its own end path;
// after a broken connection every call here leaves the window system alone
// (windows are found no more, contexts and the cursor are not touched), so
// that the end can stop and release everything else. A handler that finds an end already under way
// returns that end's exit code; after a broken connection the process ends
// with it at once (1 without a handler). Should the end after a broken
// connection hang (see HangWatch), it is cut short with exit code
// kDisplayLostCutShortExitCode.
using DisplayLostHandler = int (*)(const std::string& reason);
void SetDisplayLostHandler(DisplayLostHandler handler);
constexpr int kDisplayLostCutShortExitCode = 2;

void DesktopSize(int* width, int* height);
int DesktopBitsPerPixel();
// The work area of the display the window is on (the first display without one).
void WindowWorkArea(WindowHandle window, int* x, int* y, int* width, int* height);

struct GlWindowRequest {
  const char* title = "";  // Windows-1252
  int width = 0;           // drawable size in pixels
  int height = 0;
  int samples = 0;         // multisample samples asked for; 0 = none
};

// Creates a hidden window whose pixels carry a GL context: RGB 8/8/8 without
// alpha, depth 24, stencil 8, double-buffered. A multisample count the driver
// refuses is halved until it is accepted; when even 1 is refused the window is
// made without multisampling. grantedSamples (may be null) gets the count used.
// 0 on failure.
WindowHandle CreateGlWindow(const GlWindowRequest& request, int* grantedSamples);
void DestroyWindow(WindowHandle window);
bool WindowExists(WindowHandle window);

// Size of the window's GL drawable in pixels; 0, 0 for no window.
void GetDrawableSize(WindowHandle window, int* width, int* height);
void SetWindowTitle(WindowHandle window, const std::string& title);  // Windows-1252
std::string GetWindowTitle(WindowHandle window);
void ShowWindow(WindowHandle window);
void HideWindow(WindowHandle window);
void RaiseWindow(WindowHandle window);
// Gives a shown window the keyboard focus at once, past the desktop's window
// manager: for tests of what losing and regaining the focus does.
void FocusWindow(WindowHandle window);

// --- window modes and display modes ---

// Places the window's outer frame (its decorations included) with its top left
// at (x, y), and gives its drawable width x height pixels.
void PlaceWindowFrame(WindowHandle window, int x, int y, int width, int height);
bool WindowIsFullscreen(WindowHandle window);

enum class FullscreenResult { kEntered, kNoMode, kRefused };
// Fullscreen on the same window and GL context (textures survive), in a display
// mode of exactly width x height (bitsPerPixel 0: any depth) on the window's
// display. A larger mode is never taken: it would put the picture in a corner.
// kNoMode: the display has no such mode, nothing changed. kRefused: the switch
// failed; the window is windowed again and the desktop mode back.
FullscreenResult EnterFullscreen(WindowHandle window, int width, int height, int bitsPerPixel);
// Back to a captioned window and the desktop's display mode.
void LeaveFullscreen(WindowHandle window);

// The short alert sound of a refused request.
void Beep();
using BeepSink = void (*)();
// Test seam: every beep calls sink instead; nullptr restores the sound.
void SetBeepSink(BeepSink sink);

// A compatibility-profile context (immediate mode works) on window, made current,
// swap interval 0: the runtime paces frames itself. When a context is current,
// the new one shares its textures and buffers. nullptr on failure.
GlContext CreateGlContext(WindowHandle window);
bool MakeGlContextCurrent(WindowHandle window, GlContext context);
// Leaves the calling thread with no current context.
void ReleaseGlContextBinding();
void DeleteGlContext(GlContext context);
void SwapGlWindow(WindowHandle window);
// Entry point of a GL function by name; availability is decided by the
// extension string, since some drivers answer any name.
void* GlProcAddress(const char* name);

void ShowSystemCursor(bool shown);

}  // namespace platform
