// A screen object with a real GL window for drawing tests: made once per test
// program (llvmpipe is slow to start), hidden, 640 x 480, message boxes kept in a
// recorder. Helpers read the back buffer top-down and save it as PNG to look at.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/files/runtime_clock.h"
#include "runtime/platform/fake/message_box_recorder.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/error_state.h"

namespace gltest {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The boxes shown while the test screen was made (the software-GL warning).
inline std::vector<platform::RecordedMessageBox>& StartupBoxes() {
  static std::vector<platform::RecordedMessageBox> boxes;
  return boxes;
}

// Why the test screen could not be made; empty once it was.
inline std::string& NoScreenReason() {
  static std::string reason;
  return reason;
}

// The one screen of the test program; null when none can be made (see
// NoScreenReason). The drawing tests then fail: a run without a display must
// not pass as green.
inline OpenGLPrismel* Screen() {
  static OpenGLPrismel* screen = [] {
    platform::MessageBoxRecorder recorder;
    struct KeepBoxes {
      platform::MessageBoxRecorder& from;
      ~KeepBoxes() { StartupBoxes() = from.boxes(); }
    } keep{recorder};
    auto* made = new OpenGLPrismel();
    // a loaded X server now and then refuses a connection for a moment: a few
    // tries before the tests fail for want of a display
    bool created = false;
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
      if (attempt > 0) usleep(300 * 1000);
      created = made->CreateGLWindow(kScreenWidth, kScreenHeight, 0, 60, 0);
    }
    if (!created) {
      NoScreenReason() = "no GL window for the drawing tests: " + platform::LastWindowError() +
                         " (scripts/run-tests.sh runs them on a virtual X server)";
      delete made;
      return static_cast<OpenGLPrismel*>(nullptr);
    }
    ScreenObject = made;
    return made;
  }();
  return screen;
}

// Base of GL test fixtures: every test starts on a cleared back buffer with the
// 2D render state of a fresh frame.
class GlScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = Screen();
    ASSERT_NE(screen, nullptr) << NoScreenReason();
    // windows of other test programs on the same display take the focus away;
    // only tests of the pause itself want the window to pause then
    autoPauseFlag = 0;
    pausedFlag = 0;
    screen->ResetRenderState();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  OpenGLPrismel* screen = nullptr;
};

// Frames paced by a virtual clock from now on: each reading moves it a little
// (as pumping messages takes time) and sleeps pass at once.
inline void RunFramesOnClock(platform::VirtualClock& clock, OpenGLPrismel* screen) {
  clock.SetStepPerReading(0.25);
  clock.Install();
  RuntimeClock = RuntimeClockState{};
  InitTimer();
  screen->display.nextFrameTime = ElapsedMs();
}

// Pixel (x, y) of the back buffer in screen coordinates (y down) as 0xAABBGGRR.
inline uint32_t BackPixel(int x, int y) {
  FlushSpriteQuads();
  uint8_t rgba[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, kScreenHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return rgba[0] | rgba[1] << 8 | rgba[2] << 16 | static_cast<uint32_t>(rgba[3]) << 24;
}

// Pixel (x, y) of an image as 0xAABBGGRR.
inline uint32_t ImagePixel(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The colour part 0xBBGGRR of a back-buffer pixel.
inline uint32_t BackColour(int x, int y) { return BackPixel(x, y) & 0xFFFFFF; }
// The colours of the w x h block at (x, y) of the back buffer, row by row.
inline std::vector<uint32_t> BackBlock(int x, int y, int w, int h) {
  std::vector<uint32_t> colours;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) colours.push_back(BackColour(x + i, y + j));
  return colours;
}

// Saves the back buffer as a PNG, for looking at what a test drew.
inline bool SaveBackBuffer(const std::string& path) {
  FlushSpriteQuads();
  RgbaImage image;
  if (!image.Resize(kScreenWidth, kScreenHeight)) return false;
  std::vector<uint8_t> rows(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t rowBytes = static_cast<size_t>(kScreenWidth) * 4;
  for (int y = 0; y < kScreenHeight; ++y)
    std::copy_n(rows.data() + (kScreenHeight - 1 - y) * rowBytes, rowBytes, image.pixels + y * rowBytes);
  return SaveImageFile(path.c_str(), image);
}

// Runs the tests of this program that match filter in a child under a virtual
// screen of its own (screenSize "WxH"), with childVariable=childValue set so
// that they run there and skip elsewhere. Expects exactly one passed test and
// exit code 0; the child's output goes into the failure message.
inline void RunChildUnderOwnScreen(const char* childVariable, const std::string& childValue,
                                   const std::string& screenSize, const std::string& filter) {
  ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0)
      << "no xvfb-run: bash scripts/install-deps.sh installs it";
  char dirTemplate[] = "/tmp/valdremo-childXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string output = dir + "/output.txt";
  const std::string command = "TMPDIR='" + dir + "' " + childVariable + "=" + childValue +
                              " VALDREMO_HEADLESS_MESSAGES=1 timeout 120 xvfb-run -a -s '-screen 0 " + screenSize +
                              "x24' '" + platform::ExecutablePath() + "' --gtest_filter='" + filter + "' >'" +
                              output + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screenSize << "\n" << text.str();
  EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << screenSize << "\n" << text.str();
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace gltest
