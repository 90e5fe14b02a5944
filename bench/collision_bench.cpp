// FrameCollision as the game's per-step obstacle test uses it: a 26 x 16 figure
// frame against the 9 tile frames around it. The masks are put in place as the
// first test would build them, so only the test itself is timed (no GL needed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "runtime/screen/opengl_prismel.h"

namespace {

constexpr int kFigure = 1;
constexpr int kTiles = 2;
constexpr int kTile = 16;

// Fills a slot's record and mask: solid(x, y) over a w x h picture in a
// texWidth x texHeight texture, picture rows bottom-up as GL keeps them.
template <typename Solid>
void PlaceSprite(OpenGLPrismel& screen, int n, int w, int h, int texWidth, int texHeight, Solid solid) {
  SpriteRecord& sprite = screen.sprites[n];
  sprite.texture = 1;  // never bound: the mask exists already
  sprite.width = static_cast<int16_t>(w);
  sprite.height = static_cast<int16_t>(h);
  sprite.texWidth = static_cast<int16_t>(texWidth);
  sprite.texHeight = static_cast<int16_t>(texHeight);
  auto* mask = new uint8_t[static_cast<size_t>(texWidth) * texHeight]();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask[(h - 1 - y) * texWidth + x] = solid(x, y) ? 255 : 0;
  screen.sprites.AdoptMask(n, mask);
}

std::unique_ptr<OpenGLPrismel> MakeScreen() {
  auto screen = std::make_unique<OpenGLPrismel>();
  // the figure: a rounded body, transparent in its corners, 2 frames side by side
  PlaceSprite(*screen, kFigure, 52, 16, 64, 16, [](int x, int y) {
    const int fx = x % 26;
    return !((fx < 3 || fx > 22) && (y < 3 || y > 12));
  });
  screen->sprites[kFigure].frameWidth = 26;
  screen->sprites[kFigure].frameHeight = 16;
  // tiles in a 4 x 4 strip: frame 0 grass (empty), 1 wall (solid), 2 a tree
  // trunk in the middle, 3 a fence along the bottom
  PlaceSprite(*screen, kTiles, 64, 64, 64, 64, [](int x, int y) {
    const int frame = (y / kTile) * 4 + x / kTile;
    const int tx = x % kTile;
    const int ty = y % kTile;
    switch (frame % 4) {
      case 1: return true;
      case 2: return tx >= 5 && tx < 11 && ty >= 4;
      case 3: return ty >= 12;
      default: return false;
    }
  });
  screen->sprites[kTiles].frameWidth = kTile;
  screen->sprites[kTiles].frameHeight = kTile;
  return screen;
}

// One step's test: the figure at (x, y) against the 3 x 3 tiles around its cell.
int StepTest(OpenGLPrismel& screen, int x, int y, const int (&frames)[9]) {
  const int cellX = x / kTile;
  const int cellY = y / kTile;
  int hits = 0;
  for (int i = 0; i < 9; ++i) {
    const int tileX = (cellX + i % 3 - 1) * kTile;
    const int tileY = (cellY + i / 3 - 1) * kTile;
    hits += screen.FrameCollision(kFigure, 0, x, y, kTiles, frames[i], tileX, tileY);
  }
  return hits;
}

// Steps the figure along a row of the given neighbourhood, 9 calls a step.
void RunSteps(benchmark::State& state, const int (&frames)[9]) {
  auto screen = MakeScreen();
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) & 15;
    benchmark::DoNotOptimize(StepTest(*screen, 101 + step, 70, frames));
  }
  state.SetItemsProcessed(state.iterations() * 9);
  state.SetLabel("FrameCollision calls");
}

// The way is free: every overlapping tile is scanned in full before the answer 0.
void BM_FrameCollisionFreePath(benchmark::State& state) {
  const int grass[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  RunSteps(state, grass);
}
BENCHMARK(BM_FrameCollisionFreePath);

// A typical neighbourhood: grass, a fence and a tree close by, a wall ahead.
void BM_FrameCollisionMixedTiles(benchmark::State& state) {
  const int mixed[9] = {0, 3, 0, 2, 0, 0, 1, 3, 0};
  RunSteps(state, mixed);
}
BENCHMARK(BM_FrameCollisionMixedTiles);

}  // namespace
