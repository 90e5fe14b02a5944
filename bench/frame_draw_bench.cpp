// A game-like frame drawn through the screen object next to the same quads in
// bare GL, all uncapped in the same run (of_reference: over one texture holding
// all of the scene's textures, in one draw; of_immediate: on the scene's own
// textures, one glBegin/glEnd per quad): 4,800 16 x 16 tiles in three layers
// (tile-strip frames, single-tile sprites, transparent object frames) plus 24
// figures of 32 x 32. Needs a display; run by hand, e.g.
//   VALDREMO_HEADLESS_MESSAGES=1 xvfb-run -a -s "-screen 0 1024x768x24"
//     build/<dir>/bench/valdremo_bench --benchmark_filter=GameFrame
// (one command line)
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/bare_gl_frames.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/runtime_objects.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTile = 16;
constexpr int kColumns = kScreenWidth / kTile;          // 40
constexpr int kCells = kColumns * (kScreenHeight / kTile);  // 1,200 cells on the screen
constexpr int kTilesPerLayer = 1600;  // 4,800 in three layers; the extra rows wrap onto the screen
constexpr int kFigures = 24;
constexpr int kFigureSide = 32;

// Slots of the scene.
constexpr int kTileStrip = 10;     // 4 x 4 frames of 16 x 16
constexpr int kFirstSingle = 20;   // 8 sprites of 16 x 16
constexpr int kSingleCount = 8;
constexpr int kObjectStrip = 30;   // 4 x 2 frames of 16 x 16, half transparent
constexpr int kFigureStrip = 31;   // 4 x 2 frames of 32 x 32, transparent outside a disc

RgbaImage Pattern(int w, int h, uint32_t seed, bool holes) {
  RgbaImage image;
  image.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.pixels + (y * w + x) * 4;
      seed = seed * 1103515245u + 12345u;
      p[0] = static_cast<uint8_t>(x * 7 + (seed >> 24));
      p[1] = static_cast<uint8_t>(y * 5 + (seed >> 16));
      p[2] = static_cast<uint8_t>((x ^ y) * 9);
      const int cx = x % kTile - 8, cy = y % kTile - 8;
      p[3] = holes && cx * cx + cy * cy > 36 ? 0 : 255;
    }
  return image;
}

RgbaImage Figures() {
  RgbaImage image;
  image.Resize(4 * kFigureSide, 2 * kFigureSide);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint8_t* p = image.pixels + (y * image.width + x) * 4;
      const int cx = x % kFigureSide - 16, cy = y % kFigureSide - 16;
      p[0] = static_cast<uint8_t>(40 * (x / kFigureSide));
      p[1] = 200;
      p[2] = static_cast<uint8_t>(120 * (y / kFigureSide));
      p[3] = cx * cx + cy * cy < 196 ? 255 : 0;
    }
  return image;
}

// The screen with the scene loaded; null without a display.
OpenGLPrismel* Scene() {
  static OpenGLPrismel* screen = [] {
    auto* made = new OpenGLPrismel();
    if (!made->CreateGLWindow(kScreenWidth, kScreenHeight, 0, 0, 0)) {
      delete made;
      return static_cast<OpenGLPrismel*>(nullptr);
    }
    ScreenObject = made;
    made->ApplyWindowMode();
    made->SpriteFromImage(kTileStrip, Pattern(64, 64, 1, false), false);
    made->SetAnimationFrameSize(kTileStrip, kTile, kTile);
    for (int i = 0; i < kSingleCount; ++i) made->SpriteFromImage(kFirstSingle + i, Pattern(16, 16, 7 + i, false), false);
    made->SpriteFromImage(kObjectStrip, Pattern(64, 32, 99, true), false);
    made->SetAnimationFrameSize(kObjectStrip, kTile, kTile);
    made->SpriteFromImage(kFigureStrip, Figures(), false);
    made->SetAnimationFrameSize(kFigureStrip, kFigureSide, kFigureSide);
    made->ResetRenderState();
    made->SetSmoothing(0);
    return made;
  }();
  return screen;
}

using barebench::Draw;

const Draw* FrameDraws(int& count) {
  static Draw draws[3 * kTilesPerLayer + kFigures];
  static int made = 0;
  if (made == 0) {
    for (int layer = 0; layer < 3; ++layer)
      for (int i = 0; i < kTilesPerLayer; ++i) {
        const int cell = i % kCells;
        const int x = cell % kColumns * kTile, y = cell / kColumns * kTile;
        const uint32_t hash = static_cast<uint32_t>(cell) * 2654435761u >> 8;
        if (layer == 0) draws[made++] = {kTileStrip, static_cast<int>(hash % 16), x, y};
        if (layer == 1) draws[made++] = {kFirstSingle + static_cast<int>(hash % kSingleCount), -1, x, y};
        if (layer == 2) draws[made++] = {kObjectStrip, static_cast<int>(hash % 8), x, y};
      }
    for (int f = 0; f < kFigures; ++f) draws[made++] = {kFigureStrip, f % 8, 40 + f * 23, 60 + (f * 97) % 360};
  }
  count = made;
  return draws;
}

const std::vector<barebench::TexturedQuad>& FrameQuads(const OpenGLPrismel& screen, const Draw* draws, int count) {
  static const std::vector<barebench::TexturedQuad> quads =
      barebench::QuadsOf(screen, std::vector<Draw>(draws, draws + count));
  return quads;
}

// The frame as a plain GL program draws it on the scene's textures: the same
// quads, textures and order, each texture bound only when it changes, filters
// set once beforehand.
void DrawImmediateFrame(const OpenGLPrismel& screen, const Draw* draws, int count) {
  barebench::BeginBareFrame();
  barebench::DrawImmediate(FrameQuads(screen, draws, count));
  platform::SwapGlWindow(screen.display.window);
}

// The same quads over one texture in one draw.
void DrawOneDrawFrame(const OpenGLPrismel& screen, const Draw* draws, int count) {
  static const barebench::OneDrawFrame frame = barebench::OneDrawFrameOf(FrameQuads(screen, draws, count), GL_NEAREST);
  barebench::BeginBareFrame();
  barebench::DrawOneDraw(frame);
  platform::SwapGlWindow(screen.display.window);
}

void SetNearestFilters(const OpenGLPrismel& screen) {
  for (int slot : {kTileStrip, kObjectStrip, kFigureStrip, kFirstSingle, kFirstSingle + 1, kFirstSingle + 2,
                   kFirstSingle + 3, kFirstSingle + 4, kFirstSingle + 5, kFirstSingle + 6, kFirstSingle + 7}) {
    glBindTexture(GL_TEXTURE_2D, screen.sprites[slot].texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  ForgetTextureBindings();
}

// The same frame through DrawSprite and DrawSpriteFrame, with the per-frame
// reset after the swap as ShowScreen does it.
void DrawRuntimeFrame(OpenGLPrismel& screen, const Draw* draws, int count) {
  glClear(GL_COLOR_BUFFER_BIT);
  screen.SetSmoothing(0);
  for (int i = 0; i < count; ++i) {
    const Draw& d = draws[i];
    if (d.frame < 0)
      screen.DrawSprite(d.slot, d.x, d.y);
    else
      screen.DrawSpriteFrame(d.slot, d.frame, d.x, d.y);
  }
  platform::SwapGlWindow(screen.display.window);
  screen.ResetRenderState();
}

// Each iteration draws the frame once each way, timed apart, so that all see
// the same load on a shared machine.
void BM_GameFrame(benchmark::State& state) {
  OpenGLPrismel* screen = Scene();
  if (!screen) {
    state.SkipWithError("no display for a GL window");
    return;
  }
  int count = 0;
  const Draw* draws = FrameDraws(count);
  SetNearestFilters(*screen);
  using Clock = std::chrono::steady_clock;
  Clock::duration immediate{}, reference{}, runtime{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    DrawImmediateFrame(*screen, draws, count);
    const Clock::time_point t1 = Clock::now();
    DrawOneDrawFrame(*screen, draws, count);
    ForgetTextureBindings();
    screen->ResetRenderState();
    const Clock::time_point t2 = Clock::now();
    DrawRuntimeFrame(*screen, draws, count);
    const Clock::time_point t3 = Clock::now();
    immediate += t1 - t0;
    reference += t2 - t1;
    runtime += t3 - t2;
  }
  const double frames = static_cast<double>(state.iterations());
  auto fps = [frames](Clock::duration d) { return frames / std::chrono::duration<double>(d).count(); };
  state.counters["immediate_fps"] = fps(immediate);
  state.counters["reference_fps"] = fps(reference);
  state.counters["runtime_fps"] = fps(runtime);
  state.counters["of_reference"] = fps(runtime) / fps(reference);
  state.counters["of_immediate"] = fps(runtime) / fps(immediate);
}

BENCHMARK(BM_GameFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
