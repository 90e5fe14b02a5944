// A small program written only with the dialect's commands: a background, sprites,
// text, a half-transparent panel, a typed line and a fade. Each stage's frame is
// saved with SaveScreen and checked pixel by pixel from the saved file. With
// VALDREMO_KEEP_FRAMES=<folder> the frames are also kept there to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/files/runtime_clock.h"
#include "runtime/platform/events.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/screen/commands.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/values/error_state.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/screen/image_test_support.h"

namespace {

using imagetest::ScratchPath;

std::string Picture(const std::string& name, int w, int h, uint32_t colour, uint32_t border) {
  RgbaImage image;
  image.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? border : colour;
      uint8_t* p = image.pixels + (y * w + x) * 4;
      p[0] = c & 0xFF;
      p[1] = c >> 8 & 0xFF;
      p[2] = c >> 16 & 0xFF;
      p[3] = 255;
    }
  std::string path = ScratchPath(name);
  SaveImageFile(path.c_str(), image);
  return path;
}

// The frame as drawn so far, saved through the command and read back.
class SavedFrame {
 public:
  explicit SavedFrame(const std::string& name) {
    std::string path = ScratchPath(name + ".png");
    SaveScreen(RtString(path.c_str()));
    EXPECT_EQ(ErrorState.errorCode, 0) << name;
    EXPECT_TRUE(LoadPngImage(image, path.c_str(), kNoColourKey)) << name;
    if (const char* keep = std::getenv("VALDREMO_KEEP_FRAMES"))
      std::system(("cp '" + path + "' '" + keep + "/'").c_str());
  }
  uint32_t At(int x, int y) const {
    const uint8_t* p = image.pixels + (y * image.width + x) * 4;
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  RgbaImage image;
};

int InkedPixels(const SavedFrame& frame, int x0, int y0, int w, int h, uint32_t background) {
  int inked = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) inked += frame.At(x, y) != background;
  return inked;
}

using CommandDemo = gltest::GlScreenTest;

TEST_F(CommandDemo, DrawsWhatItSays) {
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  screen->LoadDefaultFont(0);  // as the start-up does
  CurrentFont = 0;

  SetSmoothing(0);
  SetBackgroundColour(0x402010);  // dark blue
  LoadSprite(RtString(Picture("tile.png", 16, 16, 0x00A000, 0x00FF00).c_str()), 1);
  LoadSprite(RtString(Picture("hero.png", 32, 32, 0x0000C0, 0xFFFFFF).c_str()), 2);
  ASSERT_EQ(ErrorState.errorCode, 0);

  // stage 1: a row of tiles, the hero, a caption
  auto drawScene = [] {
    for (int x = 0; x < 640; x += 16) DrawSprite(1, x, 448);
    DrawSprite(2, 304, 416);
    PrintText(RtString("Valdremo"), 8, 8, 0);
  };
  drawScene();
  {
    SavedFrame frame("demo_1_scene");
    EXPECT_EQ(frame.At(320, 240), 0x402010u);
    EXPECT_EQ(frame.At(0, 448), 0x00FF00u);
    EXPECT_EQ(frame.At(8, 456), 0x00A000u);
    EXPECT_EQ(frame.At(320, 430), 0x0000C0u);
    EXPECT_EQ(frame.At(304, 416), 0xFFFFFFu);
    EXPECT_GT(InkedPixels(frame, 8, 8, 64, 8, 0x402010), 40) << "the caption is drawn";
  }

  // stage 2: a half-transparent black panel over the middle
  auto drawPanel = [] {
    SetAlphaMode(-0.5);
    DrawRect(200, 150, 240, 100, 0x000000);
    SetAlphaMode(0);
  };
  drawPanel();
  {
    SavedFrame frame("demo_2_panel");
    uint32_t dimmed = frame.At(320, 200);
    EXPECT_NEAR(static_cast<int>(dimmed & 0xFF), 0x10 / 2, 1);
    EXPECT_NEAR(static_cast<int>(dimmed >> 16 & 0xFF), 0x40 / 2, 1);
    EXPECT_EQ(frame.At(199, 200), 0x402010u);
  }

  // stage 3: a line typed into the panel
  platform::InjectText(screen->display.window, "Gr\xC3\xBC\xC3\x9F Gott");  // "Grüß Gott"
  platform::InjectKey(screen->display.window, 0x1C, true);
  RtString typed;
  InputLine(typed, 216, 192, 1);
  platform::InjectKey(screen->display.window, 0x1C, false);
  EXPECT_STREQ(typed.c_str(), "Gr\xFC\xDF Gott");
  drawScene();
  drawPanel();
  PrintText(typed, 216, 192, 1);
  {
    SavedFrame frame("demo_3_typed");
    EXPECT_GT(InkedPixels(frame, 216, 192, 80, 8, frame.At(210, 230)), 30);
  }

  // stage 4: a fade to a picture, which then stays as the frame background
  std::string sunset = Picture("sunset.png", 640, 480, 0x3060E0, 0x3060E0);
  FadeToPicture(RtString(sunset.c_str()), 200);
  EXPECT_EQ(ErrorState.errorCode, 0);
  {
    SavedFrame frame("demo_4_faded");
    EXPECT_EQ(frame.At(320, 240), 0x3060E0u);
    EXPECT_EQ(frame.At(5, 5), 0x3060E0u);
  }
  SetBackgroundColour(0);
  LoadSprite(RtString(""), 1);
  LoadSprite(RtString(""), 2);
  clock.Uninstall();
}

}  // namespace
