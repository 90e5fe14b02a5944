// Window modes, orientation and viewport: the orientation maps, the viewport and
// projection read back from the GL, and fullscreen under virtual X screens of two
// sizes (one with a display mode of the screen's size, one without).
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/files/error_log.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/window.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/screen/window_modes.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/screen/image_test_support.h"

namespace {

using gltest::kScreenHeight;
using gltest::kScreenWidth;

// --- orientation maps ---

struct Pair {
  int x, y;
};
// A rectangle as a start corner and signed extents: after a turn w or h can be negative, meaning
// that it runs left or up from (x, y).
struct Rect {
  int x, y, w, h;
};

// Logical point (10, 20), delta (3, -4) and rectangle (10, 20, 100, 50) on a
// 640 x 480 window.
struct OrientationCase {
  // One row of expected results, in window coordinates, for the four maps under a given
  // orientation. The two rectangle maps differ in the signs of their extents when the sides are
  // swapped, and agree for 0 and 2.
  int orientation;
  Pair point;
  Pair delta;
  Rect rect;
  Rect opposite;
};

// Points count from the last pixel: orientation 1 takes (10, 20) to x = 639 - 20 = 619, y = 10,
// and orientation 2 to 639 - 10 = 629, 479 - 20 = 459. Deltas turn without that offset, so (3, -4)
// becomes (4, 3) under orientation 1.
const OrientationCase kOrientationCases[] = {
    {0, {10, 20}, {3, -4}, {10, 20, 100, 50}, {10, 20, 100, 50}},
    {1, {619, 10}, {4, 3}, {619, 10, -50, 100}, {619, 10, 50, -100}},
    {2, {629, 459}, {-3, 4}, {629, 459, -100, -50}, {629, 459, -100, -50}},
    {3, {20, 469}, {-4, -3}, {20, 469, 50, -100}, {20, 469, -50, 100}},
    {7, {10, 20}, {3, -4}, {10, 20, 100, 50}, {10, 20, 100, 50}},  // unknown values act as 0
};

TEST(OrientationMaps, FourMapsPerOrientation) {
  OpenGLPrismel screen;  // no window: the maps read only the size and the orientation
  screen.display.width = 640;
  screen.display.height = 480;
  for (const OrientationCase& c : kOrientationCases) {
    screen.display.orientation = c.orientation;
    Pair point, delta;
    Rect rect, opposite;
    screen.OrientPoint(10, 20, point.x, point.y);
    screen.OrientDelta(3, -4, delta.x, delta.y);
    screen.OrientRect(10, 20, 100, 50, rect.x, rect.y, rect.w, rect.h);
    screen.OrientRectOpposite(10, 20, 100, 50, opposite.x, opposite.y, opposite.w, opposite.h);
    SCOPED_TRACE(c.orientation);
    EXPECT_EQ(point.x, c.point.x);
    EXPECT_EQ(point.y, c.point.y);
    EXPECT_EQ(delta.x, c.delta.x);
    EXPECT_EQ(delta.y, c.delta.y);
    EXPECT_EQ(rect.x, c.rect.x);
    EXPECT_EQ(rect.y, c.rect.y);
    EXPECT_EQ(rect.w, c.rect.w);
    EXPECT_EQ(rect.h, c.rect.h);
    EXPECT_EQ(opposite.x, c.opposite.x);
    EXPECT_EQ(opposite.y, c.opposite.y);
    EXPECT_EQ(opposite.w, c.opposite.w);
    EXPECT_EQ(opposite.h, c.opposite.h);
  }
}

TEST(OrientationMaps, LogicalCornersLandOnTheWindowCorners) {
  for (int orientation = 0; orientation < 4; ++orientation) {
    const bool turned = OrientationSwapsSides(orientation);
    // The window stays 640 x 480; a quarter turn swaps the sides of the logical screen that the
    // corners are taken from.
    const int logicalWidth = turned ? 480 : 640;
    const int logicalHeight = turned ? 640 : 480;
    // One bit for each window corner reached. Two logical corners landing on the same one would
    // leave a bit unset, so 0xF proves that the four are distinct.
    int cornerMask = 0;
    for (Pair corner : {Pair{0, 0}, Pair{logicalWidth - 1, 0}, Pair{0, logicalHeight - 1},
                        Pair{logicalWidth - 1, logicalHeight - 1}}) {
      int x, y;
      OrientPoint(orientation, 640, 480, corner.x, corner.y, x, y);
      ASSERT_TRUE((x == 0 || x == 639) && (y == 0 || y == 479)) << orientation << ": " << x << ", " << y;
      // The right edge adds 1 and the bottom edge 2 to the bit number: (639, 0) sets bit 1, (0,
      // 479) bit 2 and (639, 479) bit 3.
      cornerMask |= 1 << ((x == 639) + 2 * (y == 479));
    }
    EXPECT_EQ(cornerMask, 0xF) << "orientation " << orientation;
  }
}

// --- rules of the mode switch ---

TEST(WindowModeRules, FrameRateSurvivesTheRoundTripThroughItsPeriod) {
  // Many of these periods have no exact double, such as 1000 / 3, yet converting back must give
  // the same whole rate.
  for (int fps = 1; fps <= 1000; ++fps) ASSERT_EQ(FramesPerSecondOfPeriod(1000.0 / fps), fps);
  EXPECT_EQ(FramesPerSecondOfPeriod(2.0), 500);
  // A period of zero or less has no frame rate and gives 5; no division by it reaches the result.
  EXPECT_EQ(FramesPerSecondOfPeriod(0.0), 5);
  EXPECT_EQ(FramesPerSecondOfPeriod(-16.0), 5);
}

TEST(WindowModeRules, CentringCountsTheWorkAreasOrigin) {
  // The expected position is the area's origin plus half the space left over. With the panel on
  // the left that is 64 + (960 - 640) / 2 = 224; in the area too small for the frame it is (600 -
  // 640) / 2 = -20, so the frame starts outside it.
  struct Case {
    Rect area;
    Pair expected;
  } const cases[] = {
      {{0, 0, 1024, 768}, {192, 144}},
      {{64, 0, 960, 768}, {224, 144}},    // panel on the left
      {{0, 32, 1024, 736}, {192, 160}},   // panel at the top
      {{1920, 0, 1280, 1024}, {2240, 272}},  // second display
      {{0, 0, 600, 400}, {-20, -40}},     // larger than the area: as far as it goes
  };
  for (const Case& c : cases) {
    Pair position;
    CentredFramePosition(c.area.x, c.area.y, c.area.w, c.area.h, 640, 480, &position.x, &position.y);
    EXPECT_EQ(position.x, c.expected.x) << c.area.x << "," << c.area.y;
    EXPECT_EQ(position.y, c.expected.y) << c.area.x << "," << c.area.y;
  }
}

// --- viewport and projection ---

class WindowModeTest : public gltest::GlScreenTest {
 protected:
  // The tests write the orientation, size and current target straight into the shared screen.
  // These are put back before ResetRenderState, which sets the GL up from them; the other order
  // would leave the last test's viewport in force.
  void TearDown() override {
    if (!screen) return;
    screen->display.orientation = 0;
    screen->buffers.current = -1;
    screen->display.width = kScreenWidth;
    screen->display.height = kScreenHeight;
    screen->ResetRenderState();
  }

  // The window pixel (rows from the top) on which the centre of logical pixel
  // (px, py) of the viewport lands, through the GL's projection and viewport.
  static Pair ProjectedPixel(int px, int py) {
    // OpenGL returns matrices column by column, so the factors for the x result are m[0], m[4] and
    // m[12]. The z terms are left out because z is 0.
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Half a pixel in, so that a small rounding error cannot push the result across a pixel edge
    // before the floor.
    const double x = px + 0.5, y = py + 0.5;
    const double clipW = m[3] * x + m[7] * y + m[15];
    const double ndcX = (m[0] * x + m[4] * y + m[12]) / clipW;
    const double ndcY = (m[1] * x + m[5] * y + m[13]) / clipW;
    // Normalised coordinates run from -1 to 1 across the viewport; adding 1 and halving gives the
    // fraction of its width.
    const double windowX = viewport[0] + (ndcX + 1) / 2 * viewport[2];
    const double windowYUp = viewport[1] + (ndcY + 1) / 2 * viewport[3];
    // The GL counts rows from the bottom and the orientation maps from the top, so GL row 479
    // becomes row 0.
    return {static_cast<int>(std::floor(windowX)), kScreenHeight - 1 - static_cast<int>(std::floor(windowYUp))};
  }
};

// The rectangle asked for in logical pixels, the one the GL should report with its origin at the
// lower left, and the one kept in the display fields, which stays logical.
struct ViewportCase {
  int orientation;
  Rect asked;
  Rect glViewport;
  Rect stored;
};

// The GL rectangle is the turned one measured from the bottom. Asking for (10, 20, 100, 50)
// upright gives y = 480 - 20 - 50 = 410. Under orientation 1 the sides swap: x = 640 - 20 - 50 =
// 570 and y = 480 - 10 - 100 = 370.
const ViewportCase kViewportCases[] = {
    {0, {0, 0, 0, 0}, {0, 0, 640, 480}, {0, 0, 640, 480}},
    {1, {0, 0, 0, 0}, {0, 0, 640, 480}, {0, 0, 480, 640}},
    {3, {5, 5, 0, 9}, {0, 0, 640, 480}, {0, 0, 480, 640}},  // one side 0: the whole screen
    {7, {0, 0, -1, -1}, {0, 0, 640, 480}, {0, 0, 640, 480}},
    {0, {10, 20, 100, 50}, {10, 410, 100, 50}, {10, 20, 100, 50}},
    {1, {10, 20, 100, 50}, {570, 370, 50, 100}, {10, 20, 100, 50}},
    {2, {10, 20, 100, 50}, {530, 20, 100, 50}, {10, 20, 100, 50}},
    {3, {10, 20, 100, 50}, {20, 10, 50, 100}, {10, 20, 100, 50}},
};

TEST_F(WindowModeTest, ViewportAndProjectionFollowTheOrientation) {
  for (const ViewportCase& c : kViewportCases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " asked " << c.asked.x << ","
                                    << c.asked.y << "," << c.asked.w << "," << c.asked.h);
    screen->display.orientation = c.orientation;
    screen->SetViewport(c.asked.x, c.asked.y, c.asked.w, c.asked.h);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], c.glViewport.x);
    EXPECT_EQ(viewport[1], c.glViewport.y);
    EXPECT_EQ(viewport[2], c.glViewport.w);
    EXPECT_EQ(viewport[3], c.glViewport.h);
    EXPECT_EQ(screen->display.viewportX, c.stored.x);
    EXPECT_EQ(screen->display.viewportY, c.stored.y);
    EXPECT_EQ(screen->display.viewportWidth, c.stored.w);
    EXPECT_EQ(screen->display.viewportHeight, c.stored.h);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // SetViewport loads the projection, so it has to switch the matrix mode back; otherwise later
    // model transforms would land in the projection matrix.
    EXPECT_EQ(mode, GL_MODELVIEW);

    // each corner pixel of the viewport shows where the orientation map puts it
    const Rect& v = c.stored;
    for (Pair corner : {Pair{0, 0}, Pair{v.w - 1, 0}, Pair{0, v.h - 1}, Pair{v.w - 1, v.h - 1}}) {
      Pair expected;
      // OrientPoint takes positions on the whole logical screen, so the viewport's origin is
      // added; ProjectedPixel takes them relative to the viewport.
      screen->OrientPoint(v.x + corner.x, v.y + corner.y, expected.x, expected.y);
      Pair projected = ProjectedPixel(corner.x, corner.y);
      EXPECT_EQ(projected.x, expected.x) << "corner " << corner.x << "," << corner.y;
      EXPECT_EQ(projected.y, expected.y) << "corner " << corner.x << "," << corner.y;
    }
  }
}

TEST_F(WindowModeTest, QuadDrawnInLogicalPixelsLandsWhereTheOrientationPutsIt) {
  for (int orientation = 0; orientation < 4; ++orientation) {
    screen->display.orientation = orientation;
    // Changing the field alone does not touch the GL; this call brings the projection and viewport
    // in line with the new orientation.
    screen->ResetRenderState();
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_QUADS);  // logical pixels 10-13 across, 20-23 down
    // Vertices lie on pixel edges, so the far corner is one past the last covered pixel: 14 and 24
    // for pixels up to 13 and 23.
    glVertex2i(10, 20);
    glVertex2i(14, 20);
    glVertex2i(14, 24);
    glVertex2i(10, 24);
    glEnd();
    if (orientation == 1) gltest::SaveBackBuffer(platform::TempDir() + "/window_modes_orientation1.png");

    // Two probes sit on opposite corner pixels of the quad and the other four one pixel beyond its
    // left, right, bottom and top edges, so a shift by a single pixel fails. Colours read as
    // 0xBBGGRR, so red is 0x0000FF.
    struct Probe {
      int x, y;
      uint32_t colour;
    } const probes[] = {{10, 20, 0x0000FF}, {13, 23, 0x0000FF}, {9, 20, 0}, {14, 23, 0}, {13, 24, 0}, {10, 19, 0}};
    for (const Probe& probe : probes) {
      int x, y;
      screen->OrientPoint(probe.x, probe.y, x, y);
      EXPECT_EQ(gltest::BackColour(x, y), probe.colour)
          << "orientation " << orientation << " logical " << probe.x << "," << probe.y;
    }
  }
}

TEST_F(WindowModeTest, RenderTargetViewportIsUprightInsideTheSpritePicture) {
  constexpr int kSprite = 4321;
  // The whole record is copied because the test overwrites its height without making a texture; it
  // is put back at the end.
  SpriteRecord saved = screen->sprites[kSprite];
  screen->sprites[kSprite].height = 64;
  RenderTarget& target = screen->buffers.targets[3];
  target.width = 128;
  target.height = 64;
  target.spriteId = kSprite;
  screen->buffers.current = 3;
  // A turned orientation is set on purpose: while a render target is current, the viewport and the
  // projection must ignore it.
  screen->display.orientation = 1;

  screen->SetViewport(0, 0, 0, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 128);
  EXPECT_EQ(viewport[3], 64);
  EXPECT_EQ(screen->display.viewportWidth, 128);
  EXPECT_EQ(screen->display.viewportHeight, 64);
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  // 128 logical pixels span the range of 2 from -1 to 1. The y factor is negative because logical
  // rows count downwards.
  EXPECT_NEAR(m[0], 2.0 / 128, 1e-9);  // plain orthographic, not turned
  EXPECT_NEAR(m[5], -2.0 / 64, 1e-9);
  EXPECT_NEAR(m[1], 0.0, 1e-9);
  EXPECT_NEAR(m[4], 0.0, 1e-9);

  screen->SetViewport(4, 8, 16, 16);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 4);
  // The rows are flipped against the 64-pixel height of the picture, not that of the window: 64 -
  // 16 - 8 = 40.
  EXPECT_EQ(viewport[1], 64 - 16 - 8);

  screen->buffers.current = -1;
  target.width = target.height = target.spriteId = 0;
  screen->sprites[kSprite] = saved;
}

TEST_F(WindowModeTest, ResizeViewportTakesTheNewSizeAsTheWholeScreen) {
  // Only the stored size and the GL state are checked here; TearDown puts the usual size back for
  // the next test.
  screen->ResizeViewport(320, 200);
  EXPECT_EQ(screen->display.width, 320);
  EXPECT_EQ(screen->display.height, 200);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 320);
  EXPECT_EQ(viewport[3], 200);
  EXPECT_EQ(screen->display.viewportWidth, 320);
  EXPECT_EQ(screen->display.viewportHeight, 200);
}

// --- windowed mode and the followers of the main window ---

uintptr_t reboundInputWindow = 0;
// These two globals receive the window handles, because the hooks are plain function pointers and
// their lambdas cannot capture locals.
uintptr_t reboundSoundWindow = 0;

// Shows no window: a window shown on the display the tests share takes the focus
// from a program run there, which then pauses.
TEST_F(WindowModeTest, RebindPointsTheMainWindowsFollowersAtTheScreenWindow) {
  const uintptr_t window = screen->display.window;
  int sentinel = 0;
  InputState* savedInput = InputObject;
  SoundDevice* savedSound = SoundDeviceObject;
  StartupHooks savedHooks = startupHooks;
  // The address of a local stands in for a real object. It is just a non-null pointer that must
  // not be read through, which holds because the hooks installed below ignore it.
  InputObject = reinterpret_cast<InputState*>(&sentinel);
  SoundDeviceObject = reinterpret_cast<SoundDevice*>(&sentinel);
  startupHooks.setInputWindow = [](InputState*, uintptr_t w) { reboundInputWindow = w; };
  windowModeHooks.setSoundWindow = [](SoundDevice*, uintptr_t w) { reboundSoundWindow = w; };
  // Cleared so that the check after the call shows that RebindMainWindow set the handle itself.
  MainWindowHandle = 0;

  RebindMainWindow();
  EXPECT_EQ(MainWindowHandle, window);
  EXPECT_EQ(reboundInputWindow, window);
  EXPECT_EQ(reboundSoundWindow, window);

  // missing objects are skipped
  InputObject = nullptr;
  SoundDeviceObject = nullptr;
  // Cleared again, so that a hook called in spite of the null objects would show up as a non-zero
  // handle.
  reboundInputWindow = reboundSoundWindow = 0;
  RebindMainWindow();
  EXPECT_EQ(reboundInputWindow, 0u);
  EXPECT_EQ(reboundSoundWindow, 0u);

  InputObject = savedInput;
  SoundDeviceObject = savedSound;
  startupHooks = savedHooks;
  // This set of hooks goes back to its default state, whereas the start-up hooks get their saved
  // copy back.
  windowModeHooks = WindowModeHooks{};
}

// --- fullscreen under virtual X screens of two sizes ---
//
// The mode switch changes the whole display, so it runs in child copies of this
// program, each under a virtual X server of its own: 640 x 480 has the exact
// mode, 1024 x 768 has only its own.

constexpr const char kChildVariable[] = "VALDREMO_FULLSCREEN_CHILD";
int beeps = 0;

// A file that cannot be opened gives an empty string, so a log that was never written reads as one
// without entries.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr int kSolidSprite = 777;

// Sprite kSolidSprite as a 16 x 16 picture of one colour (0xBBGGRR).
bool MakeSolidSprite(OpenGLPrismel* screen, uint32_t colour) {
  // The colour is taken apart from the low byte up: 0x00C000 gives red 0, green 0xC0, blue 0.
  // Alpha is full, so the drawn pixel has this very colour.
  RgbaImage image = imagetest::PaintedImage(16, 16, [colour](int, int) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8 & 0xFF),
                                  static_cast<uint8_t>(colour >> 16 & 0xFF), 0xFF};
  });
  return screen->SpriteFromImage(kSolidSprite, image, false);
}

// Draws the sprite's texture at (100, 100)-(132, 132) on a black frame; the
// colour seen there.
uint32_t DrawSolidSprite(OpenGLPrismel* screen) {
  // Starts from a known render state, because the callers have just changed the window or its
  // mode.
  screen->ResetRenderState();
  glClear(GL_COLOR_BUFFER_BIT);
  const SpriteRecord& sprite = screen->sprites[kSolidSprite];
  screen->BindSpriteTexture(kSolidSprite, -1, 0, nullptr);
  glBegin(GL_QUADS);
  // The picture is stored upside down in the texture, so its top row is at vExtent and its bottom
  // row at 0. The extents keep the padding out of the quad.
  glTexCoord2f(0, sprite.vExtent);
  glVertex2i(100, 100);
  glTexCoord2f(sprite.uExtent, sprite.vExtent);
  glVertex2i(132, 100);
  glTexCoord2f(sprite.uExtent, 0);
  glVertex2i(132, 132);
  glTexCoord2f(0, 0);
  glVertex2i(100, 132);
  glEnd();
  screen->BindSpriteTexture(-1, -1, 0, nullptr);
  // The middle of the 32-pixel square, well away from its edges.
  return gltest::BackColour(116, 116);
}

// Runs only as a child of the test below.
TEST(FullscreenChild, SwitchKeepsTheWindowAndItsSprites) {
  // An ordinary run of the program skips this test, since switching the mode would change the
  // display it shares with others.
  const char* expectation = std::getenv(kChildVariable);
  if (!expectation) GTEST_SKIP() << "runs under FullscreenModes.ExactDisplayModeOrTheFailurePath";
  const bool modeExists = std::string(expectation) == "enter";
  OpenGLPrismel* screen = gltest::Screen();
  ASSERT_NE(screen, nullptr);
  platform::SetBeepSink([] { ++beeps; });
  // With the log emptied first, anything found in it later comes from the switch tried here.
  ResetErrorLog();
  MainWindowHandle = 0;
  const uintptr_t window = screen->display.window;
  const double period = screen->display.framePeriodMs;
  ASSERT_TRUE(MakeSolidSprite(screen, 0x00C000));
  // A first drawing before any switch, so that a wrong colour later points to the switch and not
  // to the sprite.
  ASSERT_EQ(DrawSolidSprite(screen), 0x00C000u);

  // The last argument asks for fullscreen when it is 1 and for a window when it is 0. The result
  // must match whether the virtual screen has a 640 x 480 mode.
  const bool entered = screen->SetScreenSize(640, 480, 0, 1);
  const std::string log = ReadText(ErrorLogPath());
  const std::string failureLine = "No Fullscreen Mode available\n";
  if (modeExists) {
    EXPECT_TRUE(entered);
    EXPECT_EQ(screen->display.fullscreen, 1);
    EXPECT_TRUE(platform::WindowIsFullscreen(window));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(log.find(failureLine), std::string::npos) << log;
    // The handle was cleared at the start, so finding the window in it shows that entering
    // fullscreen also rebound the main window.
    EXPECT_EQ(MainWindowHandle, window);
    // entering again (as after running another program) keeps the frame rate
    EXPECT_TRUE(screen->RecreateScreen());
    EXPECT_TRUE(screen->RecreateScreen());
    // Compared exactly: repeated switches must not let the period drift by rounding.
    EXPECT_EQ(screen->display.framePeriodMs, period);
  } else {
    // With no matching mode the call fails but leaves the window usable: still windowed, one beep,
    // and the message as the last line in the log.
    EXPECT_FALSE(entered);
    EXPECT_EQ(screen->display.fullscreen, 0);
    EXPECT_FALSE(platform::WindowIsFullscreen(window));
    EXPECT_EQ(beeps, 1);
    // Guards the subtraction below: the sizes are unsigned, so a shorter log would wrap round to a
    // huge start position.
    ASSERT_GE(log.size(), failureLine.size());
    EXPECT_EQ(log.substr(log.size() - failureLine.size()), failureLine);
  }
  // From here on both runs must agree: the same window, a drawable of 640 x 480 and a sprite that
  // still draws, whether or not the switch worked.
  EXPECT_EQ(screen->display.window, window);
  EXPECT_TRUE(platform::WindowExists(window));
  int drawableWidth, drawableHeight;
  platform::GetDrawableSize(window, &drawableWidth, &drawableHeight);
  EXPECT_EQ(drawableWidth, 640);
  EXPECT_EQ(drawableHeight, 480);
  // The sprite has not been loaded again, so the right colour shows that its texture survived the
  // switch.
  EXPECT_EQ(DrawSolidSprite(screen), 0x00C000u);
  gltest::SaveBackBuffer(platform::TempDir() + "/fullscreen_" + expectation + ".png");

  // Goes back to a window after a successful switch; in the failing run the screen is windowed
  // already and the call must still succeed.
  EXPECT_TRUE(screen->ApplyWindowMode());
  EXPECT_EQ(screen->display.fullscreen, 0);
  EXPECT_FALSE(platform::WindowIsFullscreen(window));
  EXPECT_EQ(DrawSolidSprite(screen), 0x00C000u);

  // windowed at another size: the same window takes it; sizes 0 keep the stored ones
  EXPECT_TRUE(screen->SetScreenSize(320, 240, 0, 0));
  platform::GetDrawableSize(window, &drawableWidth, &drawableHeight);
  EXPECT_EQ(drawableWidth, 320);
  EXPECT_EQ(drawableHeight, 240);
  // Returns to 640 x 480 first, so that the call with zeros has a known size to keep.
  EXPECT_TRUE(screen->SetScreenSize(640, 480, 0, 0));
  EXPECT_TRUE(screen->SetScreenSize(0, 0, 0, 0));
  EXPECT_EQ(screen->display.width, 640);
  EXPECT_EQ(screen->display.height, 480);
  platform::GetDrawableSize(window, &drawableWidth, &drawableHeight);
  EXPECT_EQ(drawableWidth, 640);
  EXPECT_EQ(drawableHeight, 480);
  // Leaving when the screen is already windowed counts as success and changes neither the flag nor
  // the window.
  EXPECT_TRUE(screen->LeaveFullscreen());
  EXPECT_EQ(screen->display.fullscreen, 0);
  EXPECT_EQ(screen->display.window, window);

  if (modeExists) {
    // a mode that exists but a switch that fails (here: the window is gone)
    // returns false quietly, and drawing carries on with the context it had
    screen->display.window = window + 1000;
    EXPECT_FALSE(screen->RecreateScreen());
    EXPECT_EQ(screen->display.fullscreen, 0);
    EXPECT_EQ(beeps, 0);
    // The real handle has to be back before the window is queried and drawn to, and for whatever
    // uses the screen afterwards.
    screen->display.window = window;
    EXPECT_FALSE(platform::WindowIsFullscreen(window));
    EXPECT_EQ(DrawSolidSprite(screen), 0x00C000u);
  }
  screen->FreeSprite(kSolidSprite);
  platform::SetBeepSink(nullptr);
}

TEST(FullscreenModes, ExactDisplayModeOrTheFailurePath) {
  // The variable marks a process started by this test. Stopping here keeps a child from starting
  // children of its own.
  if (std::getenv(kChildVariable)) GTEST_SKIP() << "already a child";
  struct Run {
    const char* screenSize;
    const char* expectation;
  } const runs[] = {{"640x480", "enter"}, {"1024x768", "fail"}};
  // Each child gets its expected outcome through the variable. The filter picks the suite above,
  // which skips itself unless that variable is set.
  for (const Run& run : runs) gltest::RunChildUnderOwnScreen(kChildVariable, run.expectation, run.screenSize, "FullscreenChild.*");
}

}  // namespace
