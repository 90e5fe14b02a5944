// The window, its GL context and the cursor over SDL2. Handles are SDL window
// ids, so a handle outliving its window finds nothing instead of freed memory.
#include "runtime/platform/window.h"

#include <SDL.h>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/platform/cp1252_utf8.h"
#include "runtime/platform/dynamic_library.h"
#include "runtime/platform/hang_watch.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/quit_signals.h"
#include "runtime/platform/sdl/window_errors.h"

namespace platform {
namespace {

std::string lastError;

// Set once the connection to the display broke: from then on no call here
// reaches the window system, so that the program's end can release everything
// else without waiting on a connection that is gone.
std::atomic<bool> displayLost{false};

SDL_Window* Find(WindowHandle window) {
  if (window == 0 || window > 0xFFFFFFFFu || displayLost) return nullptr;
  return SDL_GetWindowFromID(static_cast<Uint32>(window));
}

void NoteSdlError(const char* what) {
  lastError = std::string(what) + ": " + SDL_GetError();
}

void SetPixelFormat(int samples) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // no alpha in the window: read-back alpha is always opaque, so only
  // key-coloured pixels of a grab become transparent
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

#if defined(__SANITIZE_ADDRESS__)
// SDL and the GL driver unload the system libraries they opened (desktop bus,
// X, the driver) at exit while those still hold blocks; kept loaded, leak
// reports can name them and the suppressions of the test run apply.
int PinLibrary(dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}
void PinLoadedLibraries() { dl_iterate_phdr(PinLibrary, nullptr); }
#else
void PinLoadedLibraries() {}
#endif

// --- a display that goes away ---

DisplayLostHandler displayLostHandler = nullptr;

// The end cut short; from the watch's thread, while the ending one hangs.
[[noreturn]] void EndCutShort() {
  static const char kLine[] = "the end after the lost display hung; cut short\n";
  ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)written;
  _exit(kDisplayLostCutShortExitCode);
}

double ClockMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Watches the end that the calling thread runs from now on, once a second on
// a thread of its own, and cuts it short should it hang. The real clock: a
// test's virtual one does not run in the program's end.
void WatchTheEndForAHang() {
  clockid_t endingThread;
  if (pthread_getcpuclockid(pthread_self(), &endingThread) != 0) return;
  std::thread([endingThread] {
    HangWatch watch;
    watch.Start(ClockMs(CLOCK_MONOTONIC), ClockMs(endingThread));
    for (;;) {
      const timespec second{1, 0};
      nanosleep(&second, nullptr);
      if (watch.Hung(ClockMs(CLOCK_MONOTONIC), ClockMs(endingThread))) EndCutShort();
    }
  }).detach();
}

// Xlib ends the process with exit(1) on a broken connection, and the exit
// handlers then wait on that connection for ever (SDL_Quit among them). Here
// the handler ends the program (the handler never returns to Xlib), every call
// here leaves the window system alone from now on, and a watch cuts the end
// short should it hang. A handler that returns had an end under way already,
// which ran into the broken connection (now or in its exit handlers): the
// process ends at once with that end's code, as what is left of it would wait
// on the connection.
int OnDisplayConnectionLost(void*) {
  if (!displayLost.exchange(true)) WatchTheEndForAHang();
  const char* name = std::getenv("DISPLAY");
  std::string reason =
      std::string("the display is gone: the connection to the X server ") + (name && *name ? name : "") + " broke";
  const int exitCode = displayLostHandler ? displayLostHandler(reason) : 1;
  std::fflush(nullptr);
  _exit(exitCode);
}

void WatchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  WatchWindowErrors();
  // the library SDL already loaded: the handler goes to the connection it uses
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandlerFn = IoErrorHandler (*)(IoErrorHandler);
  if (auto setHandler = reinterpret_cast<SetIoErrorHandlerFn>(dlsym(x11, "XSetIOErrorHandler")))
    setHandler(OnDisplayConnectionLost);
  dlclose(x11);
}

// gives the desktop its display mode back at exit, while there is a desktop
void QuitSdlAtExit() {
  if (!displayLost) SDL_Quit();
}

}  // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { displayLostHandler = handler; }

// The connection stays: the end releases everything as usual, and the errors
// of its requests on the window that is gone are the window watch's to drop.
void EndForWindowDestroyedElsewhere() {
  if (displayLostHandler) {
    displayLostHandler("the window is gone: another program destroyed it");
    return;
  }
  std::exit(1);
}

constexpr char kNoDisplay[] = "no display (DISPLAY or WAYLAND_DISPLAY is not set or cannot be reached)";

bool DisplayNamed() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

namespace {

// The Wayland client library, which SDL tries when no X server answers, writes
// its complaints to standard error ("XDG_RUNTIME_DIR is invalid or not set"),
// before the program's own line that says what is wrong. They go to the log.
void WaylandLog(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  WriteToMessageLog(text);
}

void CatchWaylandLog() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  using LogFn = void (*)(const char*, va_list);
  using SetHandlerFn = void (*)(LogFn);
  if (auto setHandler =
          reinterpret_cast<SetHandlerFn>(KeptLibrarySymbol("libwayland-client.so.0", "wl_log_set_handler_client")))
    setHandler(WaylandLog);
}

}  // namespace

bool InitVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // asked without any display named, the window system libraries only add
  // their own complaints to the one line the user gets
  if (!DisplayNamed()) {
    lastError = kNoDisplay;
    return false;
  }
  // ours, not the library's: a box or dialog waited on must see them too
  WatchQuitSignals();
  CatchWaylandLog();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    NoteSdlError("no window system");
    return false;
  }
  // Without a display SDL falls back to drawing nowhere; a player would get an
  // invisible program that cannot be ended. Only an explicit request gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (invisible && !(requested && std::strcmp(requested, driver) == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    lastError = kNoDisplay;
    return false;
  }
  static bool quitRegistered = false;
  if (!quitRegistered) {
    quitRegistered = true;
    std::atexit(QuitSdlAtExit);
  }
  WatchDisplayConnection();
  // a game played with the joystick or only watched must not blank the screen
  SDL_DisableScreenSaver();
  return true;
}

std::string LastWindowError() { return lastError; }

void DesktopSize(int* width, int* height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) mode.w = mode.h = 0;
  *width = mode.w;
  *height = mode.h;
}

int DesktopBitsPerPixel() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

void WindowWorkArea(WindowHandle window, int* x, int* y, int* width, int* height) {
  SDL_Window* w = Find(window);
  int display = w ? SDL_GetWindowDisplayIndex(w) : 0;
  if (display < 0) display = 0;
  SDL_Rect area{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &area) != 0) SDL_GetDisplayBounds(display, &area);
  *x = area.x;
  *y = area.y;
  *width = area.w;
  *height = area.h;
}

WindowHandle CreateGlWindow(const GlWindowRequest& request, int* grantedSamples) {
  if (!InitVideo()) return 0;
  std::string title = Cp1252ToUtf8(request.title ? request.title : "");
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  int samples = request.samples > 0 ? request.samples : 0;
  SDL_Window* window = nullptr;
  for (;;) {
    SetPixelFormat(samples);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              request.width, request.height, flags);
    if (window || samples == 0) break;
    // a refused sample count is halved; below 1 the plain format is used
    samples /= 2;
  }
  if (grantedSamples) *grantedSamples = window ? samples : 0;
  if (!window) {
    NoteSdlError("window not created");
    return 0;
  }
  NoteOwnWindow(window);
  return SDL_GetWindowID(window);
}

void DestroyWindow(WindowHandle window) {
  if (SDL_Window* w = Find(window)) DestroyOwnWindow(w);
}

bool WindowExists(WindowHandle window) { return Find(window) != nullptr; }

void GetDrawableSize(WindowHandle window, int* width, int* height) {
  *width = *height = 0;
  if (SDL_Window* w = Find(window)) SDL_GL_GetDrawableSize(w, width, height);
}

void SetWindowTitle(WindowHandle window, const std::string& title) {
  if (SDL_Window* w = Find(window)) SDL_SetWindowTitle(w, Cp1252ToUtf8(title).c_str());
}

std::string GetWindowTitle(WindowHandle window) {
  SDL_Window* w = Find(window);
  return w ? Utf8ToCp1252(SDL_GetWindowTitle(w)) : std::string();
}

void ShowWindow(WindowHandle window) {
  if (SDL_Window* w = Find(window)) SDL_ShowWindow(w);
}

void HideWindow(WindowHandle window) {
  if (SDL_Window* w = Find(window)) SDL_HideWindow(w);
}

void RaiseWindow(WindowHandle window) {
  if (SDL_Window* w = Find(window)) SDL_RaiseWindow(w);
}

void FocusWindow(WindowHandle window) {
  if (SDL_Window* w = Find(window)) SDL_SetWindowInputFocus(w);
}

// --- window modes and display modes ---

namespace {

// The first of the display's modes (SDL lists the deepest and fastest first)
// that is exactly width x height.
bool FindExactDisplayMode(int display, int width, int height, int bitsPerPixel, SDL_DisplayMode* found) {
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    if (mode.w != width || mode.h != height) continue;
    if (bitsPerPixel != 0 && static_cast<int>(SDL_BITSPERPIXEL(mode.format)) != bitsPerPixel) continue;
    *found = mode;
    return true;
  }
  return false;
}

BeepSink beepSink = nullptr;

}  // namespace

void PlaceWindowFrame(WindowHandle window, int x, int y, int width, int height) {
  SDL_Window* w = Find(window);
  if (!w) return;
  SDL_SetWindowSize(w, width, height);
  // without a window manager there are no decorations and the call fails
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) top = left = 0;
  SDL_SetWindowPosition(w, x + left, y + top);
}

bool WindowIsFullscreen(WindowHandle window) {
  SDL_Window* w = Find(window);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN;
}

FullscreenResult EnterFullscreen(WindowHandle window, int width, int height, int bitsPerPixel) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return FullscreenResult::kNoMode;
  SDL_Window* w = Find(window);
  int display = w ? SDL_GetWindowDisplayIndex(w) : 0;
  if (display < 0) display = 0;
  SDL_DisplayMode mode;
  if (!FindExactDisplayMode(display, width, height, bitsPerPixel, &mode)) {
    lastError = "no display mode of " + std::to_string(width) + " x " + std::to_string(height);
    return FullscreenResult::kNoMode;
  }
  if (!w) {
    lastError = "no window for fullscreen";
    return FullscreenResult::kRefused;
  }
  if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN) {
    SDL_DisplayMode current;
    if (SDL_GetWindowDisplayMode(w, &current) == 0 && current.w == mode.w && current.h == mode.h &&
        current.format == mode.format)
      return FullscreenResult::kEntered;
    // a new mode while fullscreen is set from the windowed state, so the window
    // takes the new size with it
    SDL_SetWindowFullscreen(w, 0);
  }
  // a hidden window would change the mode only when shown, out of sight of the result
  SDL_ShowWindow(w);
  if (SDL_SetWindowDisplayMode(w, &mode) != 0 || SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0) {
    NoteSdlError("fullscreen refused");
    SDL_SetWindowFullscreen(w, 0);
    return FullscreenResult::kRefused;
  }
  return FullscreenResult::kEntered;
}

void LeaveFullscreen(WindowHandle window) {
  if (SDL_Window* w = Find(window)) SDL_SetWindowFullscreen(w, 0);
}

void Beep() {
  if (beepSink) {
    beepSink();
    return;
  }
  // X has a bell of its own; the library is used only when SDL already loaded it
  using OpenDisplayFn = void* (*)(const char*);
  using BellFn = int (*)(void*, int);
  using DisplayFn = int (*)(void*);
  if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) {
    auto openDisplay = reinterpret_cast<OpenDisplayFn>(dlsym(x11, "XOpenDisplay"));
    auto bell = reinterpret_cast<BellFn>(dlsym(x11, "XBell"));
    auto flush = reinterpret_cast<DisplayFn>(dlsym(x11, "XFlush"));
    auto closeDisplay = reinterpret_cast<DisplayFn>(dlsym(x11, "XCloseDisplay"));
    void* display = openDisplay && bell && flush && closeDisplay ? openDisplay(nullptr) : nullptr;
    if (display) {
      bell(display, 0);
      flush(display);
      closeDisplay(display);
    }
    dlclose(x11);
    if (display) return;
  }
  if (isatty(STDERR_FILENO)) {
    const char bell = '\a';
    ssize_t written = write(STDERR_FILENO, &bell, 1);
    (void)written;
  }
}

void SetBeepSink(BeepSink sink) { beepSink = sink; }

GlContext CreateGlContext(WindowHandle window) {
  SDL_Window* w = Find(window);
  if (!w) return nullptr;
  // a replacement context keeps the textures of the one it replaces
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, SDL_GL_GetCurrentContext() ? 1 : 0);
  SDL_GLContext context = SDL_GL_CreateContext(w);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!context) {
    NoteSdlError("GL context not created");
    return nullptr;
  }
  SDL_GL_SetSwapInterval(0);
  PinLoadedLibraries();
  return context;
}

bool MakeGlContextCurrent(WindowHandle window, GlContext context) {
  SDL_Window* w = Find(window);
  if (!w || !context) return false;
  if (SDL_GL_MakeCurrent(w, context) != 0) {
    NoteSdlError("GL context not bound");
    return false;
  }
  SDL_GL_SetSwapInterval(0);
  return true;
}

void ReleaseGlContextBinding() {
  if (!displayLost && SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
}

void DeleteGlContext(GlContext context) {
  if (context && !displayLost) SDL_GL_DeleteContext(context);
}

void SwapGlWindow(WindowHandle window) {
  if (SDL_Window* w = Find(window)) SDL_GL_SwapWindow(w);
}

void* GlProcAddress(const char* name) {
  return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetProcAddress(name) : nullptr;
}

void ShowSystemCursor(bool shown) {
  if (SDL_WasInit(SDL_INIT_VIDEO) && !displayLost) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace platform

