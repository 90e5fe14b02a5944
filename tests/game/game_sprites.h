// A GL test screen with small stand-in pictures in the game's sprite slots
// (character, tiles, shots, ghost, gem), each frame a flat colour or a known
// shape, and the game's arrays shaped as a running game has them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "game/globals.h"
#include "runtime/screen/commands.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "tests/screen/gl_test_screen.h"

namespace gametest {


// Tiles frames of the stand-in strip.
constexpr int kTileEmpty = 0;
constexpr int kTileRed = 1;
constexpr int kTileGreen = 2;
constexpr int kTileBlue = 3;
constexpr int kTileClear = 4;   // no opaque pixel at all
constexpr int kTileCorner = 5;  // a yellow 4 x 4 corner at the top left, the rest clear
constexpr int kTileFrames = 6;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

// The only ghost of the map, living at (x, y), that neither decides, turns nor
// fires for a long time.
inline Ghost& MakeQuietGhost(double x, double y) {
  GhostCount = 1;
  Ghosts.Dim(1);
  Ghost& ghost = Ghosts(0);
  ghost.x = x;
  ghost.y = y;
  ghost.hitPoints = 5;
  ghost.mode = 1;
  ghost.wanderDirection = 90;
  ghost.decisionCountdown = 10000;
  ghost.animCountdown = 15;
  ghost.shotCountdown = 10000;
  ghost.shotX = ghost.shotY = 10000;
  return ghost;
}

// The colour of pixel (x, y) of frame f, or -1 for a transparent pixel.
using FramePixel = std::function<int64_t(int frame, int x, int y)>;

class GameSpritesTest : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    LoadStrip(kSpriteCharacter, 26, 16, 2, [](int, int, int) { return 0xFFFFFF; });
    LoadStrip(kSpriteTiles, 16, 16, kTileFrames, [](int f, int x, int y) -> int64_t {
      switch (f) {
        case kTileRed: return kRed;
        case kTileGreen: return kGreen;
        case kTileBlue: return kBlue;
        case kTileCorner: return x < 4 && y < 4 ? int64_t{kYellow} : int64_t{-1};
        default: return -1;
      }
    });
    LoadStrip(kSpriteShot, 8, 8, 1, [](int, int, int) { return 0xFFFFFF; });
    LoadStrip(kSpriteGhost, 28, 32, 2, [](int, int, int) { return 0xFF00FF; });
    LoadStrip(kSpriteGem, 8, 8, 1, [](int, int, int) { return 0xFFFF00; });
    LoadStrip(kSpriteGhostShot, 8, 8, 1, [](int, int, int) { return 0x0080FF; });

    Map.Dim(40, 30);
    MagicCount = 3;
    Shots.Dim(3);
    for (int i = 0; i < 3; ++i) Shots(i).direction = -1;
    GhostCount = 0;
    Ghosts.Dim(0);
    NextShot = 0;
    MagicCooldown = 0;
    MagicInterval = 15;
    MagicSpeed = 4;
    MagicDamage = 1;
    Combining = 0;
    MouseButton1 = 0;
    PlayerX = 307;
    PlayerY = 430;
    PlayerFrame = 0;
    HP = MaxHP = 100;
    XP = Gems = 0;
  }
  void TearDown() override {
    if (!screen) return;
    for (int id : {kSpriteCharacter, kSpriteTiles, kSpriteShot, kSpriteGhost, kSpriteGem, kSpriteGhostShot})
      screen->FreeSprite(id);
  }

  // A strip of frames side by side, each frameWidth x frameHeight.
  void LoadStrip(int id, int frameWidth, int frameHeight, int frames, const FramePixel& pixel) {
    RgbaImage image;
    ASSERT_TRUE(image.Resize(frameWidth * frames, frameHeight));
    for (int f = 0; f < frames; ++f)
      for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
          int64_t colour = pixel(f, x, y);
          if (colour < 0) continue;
          uint8_t* p = image.pixels + (y * image.width + f * frameWidth + x) * 4;
          p[0] = colour & 0xFF;
          p[1] = (colour >> 8) & 0xFF;
          p[2] = (colour >> 16) & 0xFF;
          p[3] = 255;
        }
    ASSERT_TRUE(screen->SpriteFromImage(id, image, false));
    SetAnimationFrameSize(id, frameWidth, frameHeight);
  }
};

}  // namespace gametest
