// The real game's frame, uncapped, next to bare-GL programs drawing its quads in
// the same run. The reference of of_visible, the bare limit: the quads the game's
// frame sent to GL (caught once, at glDrawArrays) that put a pixel on the
// screen (tiles, items, figures, shots, the hit-point bar, the hover text and
// the pointer, each as the game drew it; nothing off the screen or fully
// transparent), over one texture holding every texture they come from, with one
// blend function, in one draw: the same picture (differing_pixels counts the
// pixels where it is not, against the game's own frame) with the least a GL
// program can send for it (bench/sent_quads.h). The older references, of
// game_frame_every_cell: every cell of all four layers, the overlay included
// and the transparent animation frames too, and the figures; drawn one
// glBegin/glEnd per quad, one vertex array per run of one texture, and from one
// texture in one draw (of_every_cell). The game runs from a copy of its built
// folder on the start map, with ghosts, the held left button firing shots and
// the pointer over the market. Needs a display; run by hand, e.g.
//   VALDREMO_HEADLESS_MESSAGES=1 xvfb-run -a -s "-screen 0 1024x768x24"
//     build/<dir>/bench/valdremo_bench --benchmark_filter=RealGameFrame
// (one command line; on its own, as it starts the whole runtime). With
// VALDREMO_BENCH_PICTURES=<folder> it leaves the caught frame as the game drew
// it and as the reference draws it there (game_frame.png, visible_reference.png).
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/bare_gl_frames.h"
#include "bench/sent_quads.h"
#include "game/globals.h"
#include "game/main_loop.h"
#include "game/shots_and_ghosts.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/scripted_input.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/values/error_state.h"
#include "runtime/values/isaac_random.h"

// Every glDrawArrays and every swap of the program passes here (the bench links
// with --wrap for both): a frame being caught records its quads and its picture.
extern "C" {
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (barebench::Capture()) barebench::CaptureDraw(mode, first, count);
  __real_glDrawArrays(mode, first, count);
}
}

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The back buffer as it stands, rows from the top, RGBA.
std::vector<uint8_t> ReadScreen() {
  std::vector<uint8_t> rows(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::vector<uint8_t> picture(rows.size());
  const size_t rowBytes = static_cast<size_t>(kScreenWidth) * 4;
  for (int y = 0; y < kScreenHeight; ++y)
    std::copy_n(rows.data() + (kScreenHeight - 1 - y) * rowBytes, rowBytes, picture.data() + y * rowBytes);
  return picture;
}

std::vector<uint8_t>* caughtPicture = nullptr;  // set while a frame is caught

}  // namespace

extern "C" {
void __real_SDL_GL_SwapWindow(SDL_Window* window);
void __wrap_SDL_GL_SwapWindow(SDL_Window* window) {
  if (caughtPicture) *caughtPicture = ReadScreen();
  __real_SDL_GL_SwapWindow(window);
}
}

namespace {

namespace fs = std::filesystem;
using barebench::Draw;

constexpr int kWantedGhosts = 6;

// The game started and set up in a copy of its folder; false when it cannot run here.
bool StartGame(std::string* why) {
  static int started = -1;
  if (started >= 0) return started == 1;
  started = 0;
  if (!std::getenv("DISPLAY")) {
    *why = "no display";
    return false;
  }
  if (ScreenObject) {
    *why = "another benchmark made a screen first: run this one on its own";
    return false;
  }
  const std::string folder = platform::TempDir() + "valdremo-bench-game";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* entry : {"Media", "ItemAtt.txt", "Messages", "Communication", "Initial Maps", "Maps", "Savegame"})
    if (fs::exists(fs::path(VALDREMO_GAME_DIR) / entry))
      fs::copy(fs::path(VALDREMO_GAME_DIR) / entry, fs::path(folder) / entry, fs::copy_options::recursive);
  platform::InstallInputScript("frame 0\nmouse 440 360\nbutton left down\n");
  StartGameRuntimeIn(folder.c_str());
  autoPauseFlag = 0;
  SetUpGame();
  ScreenObject->display.framePeriodMs = 0;  // uncapped
  for (int seed = 1; GhostCount < kWantedGhosts; ++seed) {
    SeedRandom(seed);
    subSpawnGhosts();
  }
  started = 1;
  return true;
}

// Nobody dies and no ghost stays dead while the frames are timed.
void KeepEveryoneAlive() {
  HP = MaxHP;
  for (int i = 0; i < static_cast<int>(GhostCount); ++i)
    if (Ghosts(i).hitPoints <= 0) Ghosts(i).hitPoints = 5;
}

void AddCells(std::vector<Draw>& draws, double MapCell::*layer) {
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) draws.push_back({3, static_cast<int>(Map(x, y).*layer), 16 * x, 16 * y});
}

// The sprite quads of the game's current frame, in the game's drawing order.
std::vector<Draw> GameFrameDraws() {
  std::vector<Draw> draws;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      MapCell& cell = Map(x, y);
      for (double frame : {cell.tiles(0), cell.tiles(1), cell.obstacle})
        draws.push_back({3, static_cast<int>(frame), 16 * x, 16 * y});
    }
  for (int i = 0; i < static_cast<int>(ItemCount); ++i)
    draws.push_back({10, static_cast<int>(MapItems(i).itemNo), static_cast<int>(MapItems(i).x),
                     static_cast<int>(MapItems(i).y)});
  draws.push_back({2, static_cast<int>(PlayerFrame), static_cast<int>(PlayerX), static_cast<int>(PlayerY)});
  for (int i = 0; i < static_cast<int>(NpcCount); ++i)
    draws.push_back({static_cast<int>(NPC(i).scriptNo), 0, static_cast<int>(NPC(i).x), static_cast<int>(NPC(i).y)});
  for (int i = 0; i < static_cast<int>(MagicCount); ++i)
    draws.push_back({5, -1, static_cast<int>(Shots(i).x), static_cast<int>(Shots(i).y)});
  for (int i = 0; i < static_cast<int>(GhostCount); ++i) {
    const Ghost& ghost = Ghosts(i);
    draws.push_back({8, -1, static_cast<int>(ghost.shotX - 16), static_cast<int>(ghost.shotY - 16)});
    draws.push_back({6, static_cast<int>(ghost.animFrame), static_cast<int>(ghost.x - 14), static_cast<int>(ghost.y - 16)});
  }
  AddCells(draws, &MapCell::overlay);
  draws.push_back({1, -1, static_cast<int>(MouseX) - 15, static_cast<int>(MouseY) - 15});
  return draws;
}

// Pixels of two pictures that differ by more than a rounding step in a channel.
int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int differing = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4) {
    int most = 0;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(a[i + k] - b[i + k]));
    if (most > 2) ++differing;
  }
  return differing;
}

void SavePicture(const std::vector<uint8_t>& picture, const char* name) {
  const char* folder = std::getenv("VALDREMO_BENCH_PICTURES");
  if (!folder || !*folder) return;
  RgbaImage image;
  if (!image.Resize(kScreenWidth, kScreenHeight)) return;
  std::copy(picture.begin(), picture.end(), image.pixels);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) image.pixels[i * 4 + 3] = 255;
  SaveImageFile((std::string(folder) + "/" + name).c_str(), image);
}

// One game frame caught: its quads and its picture.
struct CaughtFrame {
  barebench::SentQuads sent;
  std::vector<uint8_t> picture;
};

CaughtFrame CatchGameFrame() {
  CaughtFrame caught;
  barebench::Capture() = &caught.sent;
  caughtPicture = &caught.picture;
  RunGameFrame();
  barebench::Capture() = nullptr;
  caughtPicture = nullptr;
  return caught;
}

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (the renderer's threads included), which
// a loaded machine disturbs far less than the wall clock.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Frames per second by the wall clock and by processor time.
struct Timing {
  Clock::duration wall{};
  double cpuSeconds = 0;
};

// A part is timed to its return: its swap returns once the frame is drawn and
// shown. What the game queues after its swap, the clear for its next frame, is
// not flushed on its own, as it is not in the game's own loop, where it opens
// the next frame's drawing.
template <typename Draw>
void Timed(Timing& timing, Draw draw) {
  const Clock::time_point wall0 = Clock::now();
  const double cpu0 = ProcessCpuSeconds();
  draw();
  timing.cpuSeconds += ProcessCpuSeconds() - cpu0;
  timing.wall += Clock::now() - wall0;
}

// Each iteration runs one game frame and draws the frame's quads once each bare
// way, timed apart, so that all see the same load on a shared machine.
void BM_RealGameFrame(benchmark::State& state) {
  std::string why;
  if (!StartGame(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  OpenGLPrismel& screen = *ScreenObject;
  KeepEveryoneAlive();
  const CaughtFrame caught = CatchGameFrame();
  const std::vector<barebench::TexturedQuad> quads = barebench::QuadsOf(screen, GameFrameDraws());
  // the game draws with smoothing on, so linear filtering
  const barebench::OneDrawFrame oneDraw = barebench::OneDrawFrameOf(quads, GL_LINEAR);
  const barebench::VisibleFrame visible = barebench::VisibleFrameOf(caught.sent.quads, kScreenWidth, kScreenHeight);
  ForgetTextureBindings();
  screen.ResetRenderState();
  // the caught frame drawn by the reference, against the game's own picture
  barebench::DrawVisibleFrame(visible);
  glFinish();
  const std::vector<uint8_t> referencePicture = ReadScreen();
  SavePicture(caught.picture, "game_frame.png");
  SavePicture(referencePicture, "visible_reference.png");
  ForgetTextureBindings();
  screen.ResetRenderState();

  Timing game, immediate, batched, everyCell, bareLimit;
  auto bare = [&](void (*draw)(const std::vector<barebench::TexturedQuad>&),
                  const std::vector<barebench::TexturedQuad>& drawn) {
    barebench::BeginBareFrame();
    draw(drawn);
    platform::SwapGlWindow(screen.display.window);
  };
  const std::pair<Timing*, std::function<void()>> parts[] = {
      {&game, [] { RunGameFrame(); }},
      {&immediate, [&] { bare(barebench::DrawImmediate, quads); }},
      {&batched, [&] { bare(barebench::DrawBatched, quads); }},
      {&everyCell, [&] { bare(barebench::DrawBatched, oneDraw.quads); }},
      {&bareLimit,
       [&] {
         barebench::DrawVisibleFrame(visible);
         platform::SwapGlWindow(screen.display.window);
       }},
  };
  // The parts take turns at going first: the display server's share of one
  // part's swap lands in the next part's time.
  size_t turn = 0;
  for (auto _ : state) {
    KeepEveryoneAlive();
    for (size_t k = 0; k < std::size(parts); ++k) {
      const auto& [timing, draw] = parts[(k + turn) % std::size(parts)];
      // the game's frame starts on the clear its last frame left, which the
      // part drawn in between has used up (the bare parts clear themselves)
      if (timing == &game) glClear(GL_COLOR_BUFFER_BIT);
      Timed(*timing, draw);
      ForgetTextureBindings();
      screen.ResetRenderState();
    }
    ++turn;
  }
  const double frames = static_cast<double>(state.iterations());
  auto fps = [frames](const Timing& t) { return frames / std::chrono::duration<double>(t.wall).count(); };
  auto cpuFps = [frames](const Timing& t) { return frames / t.cpuSeconds; };
  state.counters["game_fps"] = fps(game);
  state.counters["bare_limit_fps"] = fps(bareLimit);
  state.counters["of_visible"] = fps(game) / fps(bareLimit);
  state.counters["cpu_of_visible"] = cpuFps(game) / cpuFps(bareLimit);
  state.counters["visible_quads"] = visible.quads;
  state.counters["sent_quads"] = static_cast<double>(caught.sent.quads.size());
  state.counters["sent_draws"] = caught.sent.draws;
  state.counters["unread_draws"] = caught.sent.unreadDraws + visible.unsupported;
  state.counters["differing_pixels"] = DifferingPixels(caught.picture, referencePicture);
  state.counters["immediate_fps"] = fps(immediate);
  state.counters["batched_fps"] = fps(batched);
  state.counters["every_cell_fps"] = fps(everyCell);
  state.counters["of_every_cell"] = fps(game) / fps(everyCell);
  state.counters["cpu_of_every_cell"] = cpuFps(game) / cpuFps(everyCell);
  state.counters["game_of_batched"] = fps(game) / fps(batched);
  state.counters["game_of_immediate"] = fps(game) / fps(immediate);
  state.counters["every_cell_quads"] = static_cast<double>(quads.size());
  glDeleteTextures(1, &oneDraw.texture);
  glDeleteTextures(1, &visible.texture);
}

BENCHMARK(BM_RealGameFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
