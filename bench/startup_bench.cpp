// Time to the first presented frame: the runtime's window creation (window,
// context, extension loading, first swap, 2D state) next to a bare SDL2 + GL
// program opening the same hidden 640 x 480 window. The video system is started
// once outside the timing (SDL does not start it cleanly a third time in one
// process). Needs a display (run under xvfb-run).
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
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
  }
}
BENCHMARK(BM_FirstFrameBareSdlGl)->Unit(benchmark::kMillisecond)->Iterations(20);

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
BENCHMARK(BM_FirstFrameRuntime)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
