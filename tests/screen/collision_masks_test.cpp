// Pixel-exact collision: masks read back from real sprite textures, whole sprites
// against each other, animation frames with their own parts of the mask, freed
// and reloaded slots, and coordinates and frame numbers far outside any picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using SolidAt = std::function<bool(int x, int y)>;

// A w x h picture, opaque white where solid(x, y), else transparent black.
RgbaImage Picture(int w, int h, const SolidAt& solid) {
  RgbaImage image;
  image.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (solid(x, y)) std::fill_n(image.pixels + (y * w + x) * 4, 4, uint8_t{255});
  return image;
}

class CollisionTest : public gltest::GlScreenTest {
 protected:
  static constexpr int kFirst = 3000;  // slots of these tests, clear of the other test files'
  static constexpr int kSecond = 3001;
  static constexpr int kProbe = 3002;  // a single opaque pixel

  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    Load(kProbe, 1, 1, [](int, int) { return true; });
  }
  void TearDown() override {
    if (!screen) return;
    for (int n : {kFirst, kSecond, kProbe}) screen->FreeSprite(n);
  }

  void Load(int n, int w, int h, const SolidAt& solid) {
    RgbaImage image = Picture(w, h, solid);
    ASSERT_TRUE(screen->SpriteFromImage(n, image, false));
  }
};

TEST_F(CollisionTest, WholeSpritesCollideOnlyWhereBothAreSolid) {
  const SolidAt opaque = [](int, int) { return true; };
  const SolidAt leftHalf = [](int x, int) { return x < 16; };
  const SolidAt rightHalf = [](int x, int) { return x >= 16; };
  const SolidAt bottomRightPixel = [](int x, int y) { return x == 31 && y == 31; };
  const SolidAt topLeftPixel = [](int x, int y) { return x == 0 && y == 0; };
  struct Case {
    const char* name;
    SolidAt first, second;
    int x2, y2;  // the first sprite stands at (0, 0)
    int expected;
  } cases[] = {
      {"side by side, touching", opaque, opaque, 32, 0, 0},
      {"one column overlaps", opaque, opaque, 31, 0, 1},
      {"one row overlaps", opaque, opaque, 0, 31, 1},
      {"diagonal neighbours", opaque, opaque, 32, 32, 0},
      {"overlap only where transparent", leftHalf, rightHalf, 8, 0, 0},
      {"solid halves overlap", leftHalf, rightHalf, -8, 0, 1},
      {"one shared solid pixel", bottomRightPixel, topLeftPixel, 31, 31, 1},
      // the picture's top row is the texture's highest: a flipped mask misses it
      {"top-left pixel against the top row", topLeftPixel, opaque, -31, -31, 1},
      {"top-left pixel against the bottom row", bottomRightPixel, topLeftPixel, 30, 31, 0},
  };
  for (const Case& c : cases) {
    Load(kFirst, 32, 32, c.first);
    Load(kSecond, 32, 32, c.second);
    EXPECT_EQ(screen->SpritesCollide(kFirst, kSecond, 0, 0, c.x2, c.y2), c.expected) << c.name;
    EXPECT_EQ(screen->SpritesCollide(kSecond, kFirst, c.x2, c.y2, 0, 0), c.expected) << c.name << ", swapped";
  }
}

TEST_F(CollisionTest, FramesAreTestedWithTheirOwnPartOfTheMask) {
  // a 2 x 2 grid of 8 x 8 frames; frame k is solid only at its pixel k of kSpots
  struct Spot {
    int x, y;
  };
  static constexpr Spot kSpots[4] = {{0, 0}, {7, 0}, {0, 7}, {7, 7}};
  Load(kFirst, 16, 16, [](int x, int y) {
    const int frame = (y / 8) * 2 + x / 8;
    return x % 8 == kSpots[frame].x && y % 8 == kSpots[frame].y;
  });
  screen->sprites[kFirst].frameWidth = 8;
  screen->sprites[kFirst].frameHeight = 8;
  for (int frame = 0; frame < 4; ++frame)
    for (int spot = 0; spot < 4; ++spot) {
      const int expected = frame == spot ? 1 : 0;
      EXPECT_EQ(screen->FrameCollision(kFirst, frame, 100, 50, kProbe, 0, 100 + kSpots[spot].x, 50 + kSpots[spot].y),
                expected)
          << "frame " << frame << ", spot " << spot;
    }
  // a frame number past the grid lies outside the picture: nothing is solid there
  EXPECT_EQ(screen->FrameCollision(kFirst, 4, 100, 50, kProbe, 0, 100, 50), 0);
  // without a frame size the whole picture takes part, as in the sprite test
  screen->sprites[kFirst].frameWidth = 0;
  EXPECT_EQ(screen->FrameCollision(kFirst, 3, 0, 0, kProbe, 0, 15, 15), 1);
  EXPECT_EQ(screen->FrameCollision(kFirst, 3, 0, 0, kProbe, 0, 15, 14), 0);
}

TEST_F(CollisionTest, FreedSlotNeverCollidesAndReloadReadsTheNewPicture) {
  Load(kFirst, 16, 16, [](int, int) { return true; });
  screen->sprites[kFirst].frameWidth = 16;
  screen->sprites[kFirst].frameHeight = 16;
  ASSERT_EQ(screen->SpritesCollide(kFirst, kProbe, 0, 0, 5, 5), 1);  // builds the mask
  ASSERT_NE(screen->sprites.Mask(kFirst), nullptr);

  screen->FreeSprite(kFirst);  // the frame size survives the freeing
  EXPECT_EQ(screen->SpritesCollide(kFirst, kProbe, 0, 0, 5, 5), 0);
  EXPECT_EQ(screen->FrameCollision(kFirst, 0, 0, 0, kProbe, 0, 5, 5), 0);

  Load(kFirst, 16, 16, [](int x, int) { return x >= 8; });
  EXPECT_EQ(screen->SpritesCollide(kFirst, kProbe, 0, 0, 5, 5), 0);
  EXPECT_EQ(screen->SpritesCollide(kFirst, kProbe, 0, 0, 9, 5), 1);
}

TEST_F(CollisionTest, FarCoordinatesAndFrameNumbersNeverReachOutsideAMask) {
  Load(kFirst, 32, 16, [](int, int) { return true; });
  screen->sprites[kFirst].frameWidth = 16;
  screen->sprites[kFirst].frameHeight = 16;
  const int far[] = {INT_MIN, INT_MIN + 1, -40000, 40000, INT_MAX - 1, INT_MAX};
  for (int frame : {INT_MIN, -1, 2, INT_MAX})
    for (int at : far) {
      EXPECT_EQ(screen->FrameCollision(kFirst, frame, at, at, kProbe, 0, at, at), 0) << frame << " at " << at;
      EXPECT_EQ(screen->FrameCollision(kProbe, 0, 0, 0, kFirst, frame, at, 0), 0) << frame << " at " << at;
    }
  // near the end of the number range the overlap is still found, not wrapped away
  for (int at : far)
    EXPECT_EQ(screen->SpritesCollide(kFirst, kProbe, INT_MAX, INT_MAX, at, at), at == INT_MAX ? 1 : 0) << at;
  // slots outside the table answer 0
  EXPECT_EQ(screen->SpritesCollide(-1, kProbe, 0, 0, 0, 0), 0);
  EXPECT_EQ(screen->FrameCollision(kProbe, 0, 0, 0, kSpriteSlotCount, 0, 0, 0), 0);
}

}  // namespace
