// Time to the first presented frame and back: the runtime's window creation
// (window, context, extension loading, first swap, 2D state) and the screen
// object's end, next to a bare SDL2 + GL program doing the same work for the
// same result: a hidden 640 x 480 window with the same pixel format and the same
// compatibility context (swap interval 0); a clear, the first swap, the clear
// that readies the next frame and the window's events, as the runtime's first
// swap makes them; the 2D drawing state the runtime leaves (viewport and
// projection, alpha test, white); and the end in the runtime's order, the
// window before the context. (The order counts: a context deleted after its
// window makes the next window and context of the process take about twice as
// long here.) Each side times one window in a process of its own: the first
// window and frame of a program, the GL driver's loading included, is what a
// player waits for; later ones in the same process come several times faster.
// The video system is started outside the timing. Needs a display (run under
// xvfb-run).
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"

namespace {

void BM_FirstFrameBareSdlGl(benchmark::State& state) {
  if (!platform::InitVideo()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_SetSwapInterval(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_PumpEvents();
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.05f);
    glColor4f(1, 1, 1, 1);
    SDL_HideWindow(window);
    glFinish();
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_DestroyWindow(window);
    SDL_GL_DeleteContext(context);
  }
}
BENCHMARK(BM_FirstFrameBareSdlGl)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstFrameRuntime(benchmark::State& state) {
  setenv("VALDREMO_HEADLESS_MESSAGES", "1", 0);
  // started outside the timing, as the bare program's is, also when this runs alone
  if (!platform::InitVideo()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    auto* screen = new OpenGLPrismel();
    if (!screen->CreateGLWindow(640, 480, 0, 60, 0)) {
      delete screen;
      state.SkipWithError(platform::LastWindowError().c_str());
      return;
    }
    glFinish();
    delete screen;
  }
}
BENCHMARK(BM_FirstFrameRuntime)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
