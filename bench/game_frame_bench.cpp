// The real game's frame, uncapped, next to three bare-GL programs drawing the same
// quads in the same run: with the same textures one glBegin/glEnd per quad, and
// one vertex array per run of one texture; and, the reference of of_reference,
// every quad from one texture holding all of those textures in one draw. The game runs from a copy of its
// built folder on the start map, with ghosts, the held left button firing shots
// and the pointer over the market. Needs a display; run by hand, e.g.
//   VALDREMO_HEADLESS_MESSAGES=1 xvfb-run -a -s "-screen 0 1024x768x24"
//     build/<dir>/bench/valdremo_bench --benchmark_filter=RealGameFrame
// (one command line; on its own, as it starts the whole runtime).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "bench/bare_gl_frames.h"
#include "game/globals.h"
#include "game/main_loop.h"
#include "game/shots_and_ghosts.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/scripted_input.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/values/error_state.h"
#include "runtime/values/isaac_random.h"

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

template <typename Draw>
void Timed(Timing& timing, Draw draw) {
  const Clock::time_point wall0 = Clock::now();
  const double cpu0 = ProcessCpuSeconds();
  draw();
  glFinish();
  timing.cpuSeconds += ProcessCpuSeconds() - cpu0;
  timing.wall += Clock::now() - wall0;
}

// Each iteration runs one game frame and draws its quads once each bare way,
// timed apart (each up to glFinish), so that all see the same load on a shared
// machine.
void BM_RealGameFrame(benchmark::State& state) {
  std::string why;
  if (!StartGame(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  OpenGLPrismel& screen = *ScreenObject;
  KeepEveryoneAlive();
  RunGameFrame();
  const std::vector<barebench::TexturedQuad> quads = barebench::QuadsOf(screen, GameFrameDraws());
  // the game draws with smoothing on, so linear filtering
  const barebench::OneDrawFrame oneDraw = barebench::OneDrawFrameOf(quads, GL_LINEAR);
  ForgetTextureBindings();
  screen.ResetRenderState();
  Timing game, immediate, batched, reference;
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
      {&reference, [&] { bare(barebench::DrawBatched, oneDraw.quads); }},
  };
  // The parts take turns at going first: the display server's share of one
  // part's swap lands in the next part's time.
  size_t turn = 0;
  for (auto _ : state) {
    KeepEveryoneAlive();
    for (size_t k = 0; k < std::size(parts); ++k) {
      const auto& [timing, draw] = parts[(k + turn) % std::size(parts)];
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
  state.counters["immediate_fps"] = fps(immediate);
  state.counters["batched_fps"] = fps(batched);
  state.counters["reference_fps"] = fps(reference);
  state.counters["of_reference"] = fps(game) / fps(reference);
  state.counters["cpu_of_reference"] = cpuFps(game) / cpuFps(reference);
  state.counters["game_of_batched"] = fps(game) / fps(batched);
  state.counters["game_of_immediate"] = fps(game) / fps(immediate);
  state.counters["cpu_game_of_batched"] = cpuFps(game) / cpuFps(batched);
  state.counters["cpu_game_of_immediate"] = cpuFps(game) / cpuFps(immediate);
  state.counters["quads"] = static_cast<double>(quads.size());
  glDeleteTextures(1, &oneDraw.texture);
}

BENCHMARK(BM_RealGameFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
