// The graphics commands as the game calls them: loaders and their error codes,
// blending modes, the scaled draw, orientation, int-array pixels and the fade.
#include "runtime/screen/commands.h"
#include "runtime/screen/runtime_startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/files/runtime_clock.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/values/error_state.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/screen/image_test_support.h"

namespace {

using imagetest::ScratchPath;

// A w x h PNG of one colour (0xBBGGRR) in the scratch folder.
std::string WritePicture(const std::string& name, int w, int h, uint32_t colour) {
  RgbaImage image;
  image.Resize(w, h);
  for (int i = 0; i < w * h; ++i) {
    // The lowest byte is red: 0xFF0000 is stored as 0, 0, 255 and is blue.
    image.pixels[i * 4 + 0] = colour & 0xFF;
    image.pixels[i * 4 + 1] = colour >> 8 & 0xFF;
    image.pixels[i * 4 + 2] = colour >> 16 & 0xFF;
    image.pixels[i * 4 + 3] = 255;
  }
  std::string path = ScratchPath(name);
  SaveImageFile(path.c_str(), image);
  return path;
}

// Compares channel by channel, because a difference of 1 in blue would be 65536 in the packed
// number. The shifts 0, 8 and 16 leave out the top byte, so alpha does not count.
void ExpectColourNear(uint32_t actual, uint32_t expected, int tolerance, const std::string& what) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = actual >> shift & 0xFF, e = expected >> shift & 0xFF;
    EXPECT_NEAR(a, e, tolerance) << what << std::hex << " got 0x" << actual << " wanted 0x" << expected;
  }
}

// Puts smoothing, blending mode, orientation and error code at known values before each test,
// since all tests share one screen and one runtime state.
class CommandTest : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the missing screen has
    // to be noticed again here.
    if (!screen) return;
    SetSmoothing(0);
    SetAlphaMode(0);
    SetOrientation(0);
    ClearErrorCode();
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp, when there may be no screen to reset.
    if (screen) {
      SetOrientation(0);
      SetAlphaMode(0);
    }
  }
};

TEST_F(CommandTest, LoadersSetTheirErrorCodesAndFallBack) {
  std::string broken = ScratchPath("broken.png");
  // The file starts with the PNG signature's first bytes and then breaks off, so it exists but
  // cannot be decoded.
  imagetest::WriteBytes(broken, {0x89, 'P', 'N', 'G', 1, 2, 3});
  const std::string missing = ScratchPath("nosuch.png");
  struct Case {
    const char* loader;
    std::string file;
    int code;
  } cases[] = {
      {"sprite", "", 0},         {"sprite", missing, 3},         {"sprite", broken, 3},
      {"normal map", "", 3},     {"normal map", missing, 3},     {"normal map", broken, 3},
      {"font", missing, 3},      {"font", broken, 3},
      {"background", "", 3},     {"background", missing, 3},     {"background", broken, 3},
  };
  std::string good = WritePicture("good.png", 4, 4, 0x00FF00);
  for (const Case& c : cases) {
    std::string loader = c.loader;
    RtString file(c.file.c_str());
    if (loader == "sprite" || loader == "normal map") {
      // The slot is filled with a good picture first. A width of 0 afterwards then proves that the
      // failed load emptied it, not that it was never used.
      LoadSprite(RtString(good.c_str()), 10);
      (loader == "sprite" ? LoadSprite : LoadSpriteWithNormalMap)(file, 10);
      int w, h;
      GetSpriteSizeInt(10, &w, &h);
      EXPECT_EQ(w, 0) << loader << " '" << c.file << "' leaves the slot free";
    } else if (loader == "font") {
      LoadFont(file, 2);
      EXPECT_EQ(CurrentFont, 2);
      double w, h;
      GetFontSize(&w, &h);
      EXPECT_EQ(w, 8) << "the built-in font fills the slot";
    } else {
      LoadBackground(file);
      EXPECT_EQ(screen->backgrounds[0].rows, 0);
    }
    EXPECT_EQ(ErrorState.errorCode, c.code) << loader << " '" << c.file << "'";
  }
  // An empty name is no error for a font, just as for a sprite, while the normal map and
  // background loaders report 3 for it.
  LoadFont(RtString(""), 2);
  EXPECT_EQ(ErrorState.errorCode, 0);
  CurrentFont = 0;
}

TEST_F(CommandTest, FontNumbersOutsideTheTableAreErrorSeven) {
  CurrentFont = 1;
  SetCurrentFont(-1);
  EXPECT_EQ(ErrorState.errorCode, 7);
  EXPECT_EQ(CurrentFont, 1);
  // Slot 40 does not raise error 7 here: the load goes to the current font, and the 3 comes from
  // the missing file.
  LoadFont(RtString(ScratchPath("nosuch.png").c_str()), 40);
  EXPECT_EQ(CurrentFont, 1) << "loads into the current font";
  EXPECT_EQ(ErrorState.errorCode, 3);
  CurrentFont = 0;
}

TEST_F(CommandTest, AlphaModesBlendASpriteOverTheBackground) {
  LoadSprite(RtString(WritePicture("violet.png", 16, 16, 0xC80064).c_str()), 11);  // r 100, g 0, b 200
  struct Case {
    double mode;
    uint32_t expected;  // 0xBBGGRR over a background of 100, 100, 100
  } cases[] = {
      {0.0, 0xC80064},    // no blending
      {2.0, 0xFF64C8},    // additive at full strength
      {-0.25, 0x7D4B64},  // a quarter of the sprite over three quarters of the grey
      {-3.0, 0xC80064},   // opaque through the blending function
  };
  // Expected values per channel: additive gives 100 + 100 = 200, 0 + 100 = 100 and 200 + 100
  // capped at 255, so 0xFF64C8. Mode -0.25 gives 25 + 75 = 100, 0 + 75 = 75 and 50 + 75 = 125, so
  // 0x7D4B64.
  for (const Case& c : cases) {
    // The grey must go down unblended, or the previous case's mode would change the background
    // that the sums start from.
    SetAlphaMode(0);
    DrawRect(0, 0, 64, 64, 0x646464);
    SetAlphaMode(c.mode);
    DrawSprite(11, 8, 8);
    ExpectColourNear(gltest::BackColour(12, 12), c.expected, 2, "mode " + std::to_string(c.mode));
  }
  SetAlphaMode(0);
  EXPECT_EQ(screen->alpha, 1.0f);
}

TEST_F(CommandTest, ScaledSpritesGrowAndShrinkAboutTheirCentre) {
  LoadSprite(RtString(WritePicture("white.png", 10, 10, 0xFFFFFF).c_str()), 12);
  struct Case {
    int x, y;
    double factor;
    int left, right;  // first and last covered column (rows alike)
  } cases[] = {{100, 100, 2.0, 95, 114}, {0, 0, 0.5, 2, 6}, {50, 50, 1.0, 50, 59}};
  // The 10-pixel sprite at 100 has its centre at 105; doubled, it spans 95 to 115 and covers
  // columns 95 to 114. Halved at 0 it spans 2.5 to 7.5: the centre of column 2 lies on the near
  // edge and counts, that of column 7 on the far edge does not.
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    DrawSpriteScaled(12, c.x, c.y, c.factor, c.factor);
    // The cases have x equal to y, so one number serves as both column and row.
    EXPECT_EQ(gltest::BackColour(c.left, c.left), 0xFFFFFFu) << c.factor;
    EXPECT_EQ(gltest::BackColour(c.right, c.right), 0xFFFFFFu) << c.factor;
    EXPECT_EQ(gltest::BackColour(c.left - 1, c.left), 0u) << c.factor;
    EXPECT_EQ(gltest::BackColour(c.right + 1, c.right), 0u) << c.factor;
  }
}

TEST_F(CommandTest, OrientationIsClampedAndTurnsTheScreenSize) {
  struct Case {
    int set, stored, width, height;
  } cases[] = {{7, 3, 480, 640}, {-2, 0, 640, 480}, {1, 1, 480, 640}, {2, 2, 640, 480}};
  // Values are held to 0 to 3, so 7 becomes 3 and -2 becomes 0. The odd orientations swap width
  // and height.
  for (const Case& c : cases) {
    SetOrientation(c.set);
    EXPECT_EQ(GetOrientation(), c.stored);
    int w, h;
    GetScreenSizeInt(&w, &h);
    EXPECT_EQ(w, c.width) << c.set;
    EXPECT_EQ(h, c.height) << c.set;
  }
}

TEST_F(CommandTest, IntArrayPixelsRoundTripThroughASprite) {
  RtArray<int> pixels;
  const int packed[6] = {static_cast<int>(0xFF0000FF), static_cast<int>(0xFF00FF00), static_cast<int>(0xFFFF0000),
                         static_cast<int>(0x80FFFFFF), 0, static_cast<int>(0xFF123456)};
  pixels.DimAndFill(6, packed);
  ASSERT_EQ(SpriteFromIntArray(pixels, 13, 3, 2), 1);
  RtArray<int> back;
  ASSERT_EQ(SpriteToIntArray(back, 13), 1);
  ASSERT_EQ(back.Extent(0), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<uint32_t>(back(i)), static_cast<uint32_t>(packed[i])) << i;

  RtArray<int> short99;
  // A 10 x 10 sprite needs 100 entries; 99 is one short, the closest size that must be refused.
  short99.Dim(99);
  EXPECT_EQ(SpriteFromIntArray(short99, 13, 10, 10), 0);
  int w, h;
  GetSpriteSizeInt(13, &w, &h);
  EXPECT_EQ(w, 3) << "a refused array leaves the slot as it was";
}

TEST_F(CommandTest, FadeEndsWithThePictureAsTheFrameBackground) {
  platform::VirtualClock clock;
  // The fade is timed on the virtual clock, so the frame count does not depend on the machine's
  // speed.
  gltest::RunFramesOnClock(clock, screen);
  screen->SetFrameRateLimit(60);

  std::string picture = WritePicture("blue.png", 640, 480, 0xFF0000);
  int frames = 0;
  // The hook's lambda captures nothing and reaches the local counter through this static pointer.
  static int* frameCounter;
  frameCounter = &frames;
  frameUpkeepHooks.endShadowPass = [] { ++*frameCounter; };
  FadeToPicture(RtString(picture.c_str()), 100);
  EXPECT_EQ(ErrorState.errorCode, 0);
  // 100 ms at 60 frames a second, plus the closing frame
  EXPECT_GE(frames, 6);
  // A frame lasts about 16.7 ms, so 100 ms hold six, and the closing one makes seven. The range
  // leaves room for the clock moving a little with each reading.
  EXPECT_LE(frames, 9);
  EXPECT_GT(screen->backgrounds[0].rows, 0);
  EXPECT_EQ(screen->backgrounds[1].rows, 0);
  EXPECT_EQ(screen->backgrounds[2].rows, 0);
  EXPECT_EQ(screen->alpha, 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // The picture is already in the back buffer when the fade returns, without another frame being
  // drawn.
  EXPECT_EQ(gltest::BackColour(320, 240), 0xFF0000u) << "the next frame starts with the picture";

  frames = 0;
  FadeToPicture(RtString(picture.c_str()), 0);
  EXPECT_EQ(frames, 2) << "one blended frame, then the picture";

  // A missing picture sets error 3 and also drops the background that the earlier fade left.
  FadeToPicture(RtString(ScratchPath("nosuch.png").c_str()), 100);
  EXPECT_EQ(ErrorState.errorCode, 3);
  EXPECT_EQ(screen->backgrounds[0].rows, 0);
  // The hook has to go before the test returns, because its static pointer refers to a local
  // variable. The clock is a local too and is uninstalled for the same reason.
  frameUpkeepHooks.endShadowPass = nullptr;
  SetBackgroundColour(0);
  clock.Uninstall();
}

}  // namespace
