// The main program as a whole, run by the play-through driver on the start map:
// the layers and the overlay, shots in slot order, a ghost shot dead and its gem
// taken, the hit-point bar, death and respawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/globals.h"
#include "runtime/screen/rgba_image.h"
#include "tests/game/game_sprites.h"
#include "tests/game/playthrough.h"

namespace {

// A ghost straight above the start position, held there while it lives.
constexpr double kGhostX = 320;
constexpr double kGhostY = 330;

PLAYTHROUGH_ACTION(PlaceGhost) { gametest::MakeQuietGhost(kGhostX, kGhostY); }

PLAYTHROUGH_ACTION(HoldGhost) {
  Ghost& ghost = Ghosts(0);
  if (ghost.hitPoints <= 0) return;
  ghost.x = kGhostX;
  ghost.y = kGhostY;
}

// Inside the house at the bottom left, under its roof.
PLAYTHROUGH_ACTION(PlayerUnderRoof) {
  PlayerX = 100;
  PlayerY = 370;
}

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

struct Rect {
  int x, y, w, h;
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// What the tile layers alone put at each pixel of a map, from its file and the
// Tiles strip: the overlay (when shown) over the obstacle over both grounds.
class LayerPicture {
 public:
  LayerPicture(const std::string& gameFolder, const std::string& mapName) {
    LoadPngImage(tiles_, (gameFolder + "/Media/GFX/Tiles.png").c_str(), kNoColourKey);
    std::ifstream in(gameFolder + "/" + mapName);
    for (double& value : cells_) in >> value;
    loaded_ = tiles_.pixels && in;
  }
  bool Loaded() const { return loaded_; }

  // 0xBBGGRR, or -1 where no layer has an opaque pixel.
  int64_t At(int px, int py, bool withOverlay) const {
    const double* cell = cells_ + ((py / 16) * 40 + px / 16) * 4;
    const int layers[4] = {withOverlay ? static_cast<int>(cell[3]) : 0, static_cast<int>(cell[2]),
                           static_cast<int>(cell[1]), static_cast<int>(cell[0])};
    for (int frame : layers) {
      if (frame == 0) continue;  // the strip's frame 0 holds no pixel
      const int columns = tiles_.width / 16;
      const int tx = frame % columns * 16 + px % 16, ty = frame / columns * 16 + py % 16;
      const uint8_t* p = tiles_.pixels + (static_cast<size_t>(ty) * tiles_.width + tx) * 4;
      if (p[3] > 0) return p[0] | p[1] << 8 | p[2] << 16;
    }
    return -1;
  }

 private:
  RgbaImage tiles_;
  double cells_[40 * 30 * 4] = {};
  bool loaded_ = false;
};

// Pixels of a saved frame that differ from the tile layers, outside the places
// where figures, items and the pointer may stand.
int LayerMismatches(const PlaythroughResult& result, int frame, const LayerPicture& layers, bool withOverlay,
                    const std::vector<Rect>& figures) {
  int mismatches = 0;
  for (int y = 1; y < 480; y += 6)
    for (int x = 2; x < 640; x += 6) {
      bool covered = false;
      for (const Rect& r : figures) covered = covered || r.Holds(x, y);
      const int64_t expected = layers.At(x, y, withOverlay);
      if (covered || expected < 0) continue;
      if (result.Pixel(frame, x, y) != static_cast<uint32_t>(expected)) ++mismatches;
    }
  return mismatches;
}

class MainLoopPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  }
};

TEST_F(MainLoopPlay, ShootsAGhostTakesItsGemDiesAndRespawns) {
  Playthrough run("story");
  Gestures g(&run.input);
  // the left button held on the ghost: a shot every 15 frames until it dies
  g.Mouse(0, 320, 330);
  g.HoldButton(2, "left", 62);
  // up over the gem it left
  g.HoldKey(100, "W", 40);
  // dead: Return respawns; the pointer then put in the top right corner
  g.Press(160, "Return");
  g.Mouse(165, 600, 20);
  run.Call(0, "PlaceGhost");
  for (int frame = 0; frame < 100; ++frame) run.Call(frame, "HoldGhost");
  for (int frame : {0, 2, 17, 32, 100, 145, 151, 158, 160, 161}) run.Dump(frame);
  run.Capture(0).Capture(20).Capture(151).Capture(158).Capture(166);
  run.Set(150, "HP", 0);
  run.Set(152, "DeathFrame", 10);  // the last steps of the death animation
  run.Call(164, "PlayerUnderRoof");
  run.Until(166);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  // a held left button: one shot every 15 frames, into slots 1, 2, 0
  EXPECT_EQ(result.At(0).Number("NextShot"), 0);
  EXPECT_EQ(result.At(2).Number("NextShot"), 1);
  EXPECT_EQ(result.At(17).Number("NextShot"), 2);
  EXPECT_EQ(result.At(32).Number("NextShot"), 0);
  // the first shot has hit the ghost by then; the other two fly on
  EXPECT_EQ(result.At(32).List("Shots.direction"), (std::vector<double>{90, -1, 90}));
  EXPECT_EQ(result.At(32).List("Ghosts.hitPoints"), std::vector<double>{4});

  // five hits kill the ghost (10 XP); walking over its gem takes it
  EXPECT_EQ(result.At(100).List("Ghosts.hitPoints"), std::vector<double>{0});
  EXPECT_EQ(result.At(100).Number("XP"), 10);
  EXPECT_EQ(result.At(100).Number("Gems"), 0);
  EXPECT_EQ(result.At(145).List("Ghosts.hitPoints"), std::vector<double>{-1});
  EXPECT_EQ(result.At(145).Number("Gems"), 1);
  EXPECT_EQ(result.At(145).Number("XP"), 10);

  // dead: the death frames run 40..51 and hold there
  EXPECT_NEAR(result.At(151).Number("DeathFrame"), 0.3, 1e-9);
  EXPECT_EQ(result.At(158).Number("DeathFrame"), 11);
  // Return: back on the start map with one hit point and no gems, XP kept
  const GlobalsDump& respawned = result.At(160);
  EXPECT_EQ(respawned.Number("PlayerX"), 307);
  EXPECT_EQ(respawned.Number("PlayerY"), 430);
  EXPECT_EQ(respawned.Number("MapX"), 100);
  EXPECT_EQ(respawned.Number("MapY"), 100);
  EXPECT_EQ(respawned.Number("HP"), 1);
  EXPECT_EQ(respawned.Number("Gems"), 0);
  EXPECT_EQ(respawned.Number("XP"), 10);
  EXPECT_EQ(respawned.Number("DeathFrame"), 0);
  EXPECT_NEAR(result.At(161).Number("HP"), 1.01, 1e-9);

  // the bar of 100 hit points adds half red to rows 372..471 at x 623..630,
  // measured against the frame of the dead player, which has no bar
  for (int y = 360; y < 480; ++y)
    for (int x : {622, 623, 630, 631}) {
      const uint32_t alive = result.Pixel(0, x, y), dead = result.Pixel(158, x, y);
      const bool inBar = x >= 623 && x <= 630 && y >= 372 && y <= 471;
      if (inBar) {
        EXPECT_GE(Channel(alive, 0), std::min(255, Channel(dead, 0) + 120)) << x << "," << y;
        EXPECT_EQ(alive & 0xFFFF00, dead & 0xFFFF00) << x << "," << y;
      } else {
        EXPECT_EQ(alive, dead) << x << "," << y;
      }
    }

  // the layers as the map file gives them; the overlay (roofs, tree tops) goes
  // while the player stands under a piece of it
  LayerPicture layers(result.folder + "/game", "Initial Maps/100_100.map");
  ASSERT_TRUE(layers.Loaded());
  const std::vector<Rect> figures = {{300, 300, 50, 160},  {412, 346, 108, 28}, {114, 114, 28, 28},
                                     {266, 194, 28, 28},   {386, 262, 40, 40},  {144, 294, 40, 40},
                                     {350, 90, 40, 40},    {600, 350, 40, 130}, {94, 364, 40, 30},
                                     {580, 0, 60, 40}};
  EXPECT_EQ(LayerMismatches(result, 0, layers, true, figures), 0);
  EXPECT_EQ(LayerMismatches(result, 166, layers, false, figures), 0);
  EXPECT_NE(layers.At(100, 60, true), layers.At(100, 60, false)) << "a roof pixel to look at";
  EXPECT_EQ(result.Pixel(0, 100, 60), static_cast<uint32_t>(layers.At(100, 60, true)));
  EXPECT_EQ(result.Pixel(166, 100, 60), static_cast<uint32_t>(layers.At(100, 60, false)));

  // "ENTER" at (285, 233) while dead
  int changed = 0;
  for (int y = 233; y < 249; ++y)
    for (int x = 285; x < 325; ++x) changed += result.Pixel(158, x, y) != result.Pixel(0, x, y);
  EXPECT_GT(changed, 20);
}

}  // namespace
