// 2D drawing read back pixel by pixel with nearest filtering: every way of
// drawing a sprite, animation frames, turned pictures, the polygon batch,
// points, lines and rectangles, the colour key's alpha in an RGBA target, and
// reading pixels back through the orientations.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "runtime/platform/paths.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/drawing_2d.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/render_targets.h"
#include "runtime/screen/rgba_image.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using gltest::BackColour;
using gltest::BackBlock;

// Colours are 0xBBGGRR, red in the low byte, both when passed to the drawing calls and when read
// back.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kMagenta = 0xFF00FF;

// A picture of w x h blocks of side `block`, block (bx, by) in colours[by * w + bx].
RgbaImage Blocks(int w, int h, int block, const std::vector<uint32_t>& colours) {
  // colours must hold w * h entries, as the lookup below is not checked. A block of 1 makes one
  // pixel per entry.
  RgbaImage image;
  image.Resize(w * block, h * block);
  for (int y = 0; y < h * block; ++y)
    for (int x = 0; x < w * block; ++x) {
      const uint32_t c = colours[(y / block) * w + x / block];
      // A row is w * block pixels wide. With w = 3 and block = 4, pixel (5, 4) is at index 53 and
      // takes colours[4].
      uint8_t* p = image.pixels + (y * w * block + x) * 4;
      p[0] = c & 0xFF;
      p[1] = c >> 8 & 0xFF;
      p[2] = c >> 16 & 0xFF;
      p[3] = 255;
    }
  return image;
}

// Lit pixels (not black) of the back buffer inside a rectangle.
int LitPixels(int x, int y, int w, int h) {
  int lit = 0;
  // Black counts as unlit, so a test that counts this way must clear to black and draw in other
  // colours.
  for (uint32_t c : BackBlock(x, y, w, h)) lit += c != kBlack;
  return lit;
}

class Drawing2D : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    gltest::GlScreenTest::SetUp();
    if (!screen) return;
    // Nearest filtering lets a stretched or turned texel keep its exact colour, which the
    // comparisons below depend on.
    screen->SetSmoothing(0);
  }
  void TearDown() override {
    if (!screen) return;
    // Slots 1 to 3 are the ones these tests fill. Together with the orientation and the alpha they
    // are put back here, so a test may stop at a failed ASSERT and leave them changed.
    for (int n : {1, 2, 3}) screen->FreeSprite(n);
    screen->display.orientation = 0;
    screen->alpha = 1.0f;
  }
};

TEST_F(Drawing2D, EveryDrawOfTheFourColourSpritePutsItAtThreeFour) {
  // red green / blue white
  ASSERT_TRUE(screen->SpriteFromImage(1, Blocks(2, 2, 1, {kRed, kGreen, kBlue, kWhite}), false));
  // With frames as large as the picture, frame 0 is the whole sprite, and the frame calls must
  // give the same four pixels as the others.
  screen->SetAnimationFrameSize(1, 2, 2);
  struct Case {
    const char* name;
    std::function<void(OpenGLPrismel&)> draw;
  } cases[] = {
      {"whole", [](OpenGLPrismel& s) { s.DrawSprite(1, 3, 4); }},
      {"stretched", [](OpenGLPrismel& s) { s.DrawSpriteStretched(1, 3, 4, 2, 2); }},
      {"turned by 0", [](OpenGLPrismel& s) { s.DrawSpriteRotoZoom(1, 3, 4, 0.0f, 1.0f); }},
      {"frame", [](OpenGLPrismel& s) { s.DrawSpriteFrame(1, 0, 3, 4); }},
      {"frame stretched", [](OpenGLPrismel& s) { s.DrawSpriteFrameStretched(1, 0, 3, 4, 2, 2); }},
      {"frame turned by 0", [](OpenGLPrismel& s) { s.DrawSpriteFrameRotoZoom(1, 0, 3, 4, 0.0f, 1.0f); }},
      {"polygon fan", [](OpenGLPrismel& s) {
         s.PolyBegin(1, 0);
         // Texture positions are given in picture pixels here, 0 to 2, with y down. The white
         // vertex colour leaves the texels as they are.
         s.PolyAddVertex(3, 4, 0, 0, 0xFFFFFF);
         s.PolyAddVertex(5, 4, 2, 0, 0xFFFFFF);
         s.PolyAddVertex(5, 6, 2, 2, 0xFFFFFF);
         s.PolyAddVertex(3, 6, 0, 2, 0xFFFFFF);
         s.PolyEnd();
       }},
      {"vertex list", [](OpenGLPrismel& s) {
         const SpriteRecord& sprite = s.sprites[1];
         GrowArray<TextVertex> list(128, 512);
         ASSERT_TRUE(list.Reserve(4));
         // A raw vertex list uses texture coordinates instead. The picture's top row is the
         // highest in the texture, so the upper corners take vExtent and the lower ones 0.
         list.data[0] = {3, 4, 0, 0, sprite.vExtent};
         list.data[1] = {5, 4, 0, sprite.uExtent, sprite.vExtent};
         list.data[2] = {5, 6, 0, sprite.uExtent, 0};
         list.data[3] = {3, 6, 0, 0, 0};
         list.count = 4;
         // This path goes round the sprite methods, so it has to bind the texture itself and then
         // set the filter before the array is drawn.
         s.BindSpriteTexture(1, -1, 0, nullptr);
         s.ApplySmoothing();
         DrawVertexArray(list, GL_QUADS);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    c.draw(*screen);
    EXPECT_EQ(BackBlock(3, 4, 2, 2), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}));
    // The square leaves two pixels of margin on every side, so a draw that is one pixel too large
    // or smeared by filtering raises the count above 4.
    EXPECT_EQ(LitPixels(1, 2, 6, 6), 4) << "nothing outside the picture";
  }
}

// The binder trusts what it knows: code that binds or changes a texture past it
// tells it so, and the next draw binds and sets its filter again.
TEST_F(Drawing2D, TexturesBoundOrChangedPastTheBinderDoNotLeakIntoDraws) {
  ASSERT_TRUE(screen->SpriteFromImage(1, Blocks(1, 1, 2, {kRed}), false));
  ASSERT_TRUE(screen->SpriteFromImage(2, Blocks(2, 2, 1, {kRed, kGreen, kBlue, kWhite}), false));
  screen->DrawSprite(1, 10, 10);
  ASSERT_TRUE(screen->GrabSprite(3, 60, 60, 4, 4));  // binds the grab's texture
  // If the binder still believed sprite 1 to be bound, this draw would show the grabbed black area
  // instead of red.
  screen->DrawSprite(1, 20, 10);
  EXPECT_EQ(BackBlock(20, 10, 2, 2), std::vector<uint32_t>(4, kRed));

  screen->DrawSpriteStretched(2, 40, 10, 8, 8);
  // Changes the filter of sprite 2's texture, which the last draw left bound, without the binder
  // seeing it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  ForgetTextureBindings();
  glClear(GL_COLOR_BUFFER_BIT);
  // Each texel covers 4 x 4 pixels. With the linear filter left in place the colours would blend
  // near the block edges.
  screen->DrawSpriteStretched(2, 40, 10, 8, 8);  // still nearest: four solid blocks
  EXPECT_EQ(BackBlock(40, 10, 4, 4), std::vector<uint32_t>(16, kRed));
  EXPECT_EQ(BackBlock(44, 14, 4, 4), std::vector<uint32_t>(16, kWhite));
}

TEST_F(Drawing2D, FramesCountRowByRowOverTheGrid) {
  // 3 x 2 frames of 4 x 4 pixels, frame n in colours[n]
  const std::vector<uint32_t> colours = {kRed, kGreen, kBlue, kWhite, kYellow, kMagenta};
  ASSERT_TRUE(screen->SpriteFromImage(2, Blocks(3, 2, 4, colours), false));
  screen->SetAnimationFrameSize(2, 4, 4);
  // Frames stand 6 pixels apart and are 4 wide, which leaves a 2-pixel gap. Frame 4 is column 1 of
  // the second row, 4 = 1 * 3 + 1.
  for (int n = 0; n < 6; ++n) screen->DrawSpriteFrame(2, n, 10 + n * 6, 20);
  gltest::SaveBackBuffer(platform::TempDir() + "/drawing_2d_frames.png");
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(BackBlock(10 + n * 6, 20, 4, 4), std::vector<uint32_t>(16, colours[n]));
    // The pixels just right of and just below each frame must stay black, or a neighbouring frame
    // has leaked in.
    EXPECT_EQ(BackColour(14 + n * 6, 20), kBlack);
    EXPECT_EQ(BackColour(10 + n * 6, 24), kBlack);
  }
  // stretched frame 4 fills 8 x 8
  screen->DrawSpriteFrameStretched(2, 4, 100, 100, 8, 8);
  EXPECT_EQ(BackBlock(100, 100, 8, 8), std::vector<uint32_t>(64, kYellow));
  EXPECT_EQ(LitPixels(98, 98, 12, 12), 64);
}

// 3 x 2 frames of 4 x 4 over transparent magenta: frame 1 opaque red, frame 3
// opaque white, frame 2 one green texel at (1, 1), frame 4 one blue texel at
// (2, 3), frames 0 and 5 wholly transparent.
RgbaImage FramesWithEmptyOnes() {
  // The transparent texels keep magenta as their colour, so one that is drawn after all shows up
  // against the black background.
  RgbaImage image = Blocks(3, 2, 4, {kMagenta, kRed, kMagenta, kWhite, kMagenta, kMagenta});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const int frame = y / 4 * 3 + x / 4;
      // One opaque texel in an otherwise transparent frame: such a frame must not be taken for an
      // empty one. Neither texel is in the corner, where a quick look might start.
      const bool lone = (frame == 2 && x % 4 == 1 && y % 4 == 1) || (frame == 4 && x % 4 == 2 && y % 4 == 3);
      uint8_t* p = image.pixels + (y * 12 + x) * 4;
      if (frame == 2 && lone) p[0] = 0, p[1] = 255, p[2] = 0;
      if (frame == 4 && lone) p[0] = 0, p[1] = 0, p[2] = 255;
      p[3] = frame == 1 || frame == 3 || lone ? 255 : 0;
    }
  return image;
}

TEST_F(Drawing2D, TransparentFramesDrawAsTheAlphaTestHasThem) {
  // Linear filtering gives the same pixels as nearest here, because a frame drawn at its own size
  // samples each texel at its centre.
  const struct {
    const char* name;
    uint8_t smoothing;
    bool alphaTest;
  } cases[] = {{"nearest", 0, true}, {"linear", 1, true}, {"no alpha test", 0, false}};
  ASSERT_TRUE(screen->SpriteFromImage(2, FramesWithEmptyOnes(), false));
  screen->SetAnimationFrameSize(2, 4, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    screen->SetSmoothing(c.smoothing);
    // A reference of 1.0 switches the alpha test off, and any skipping of empty frames has to stop
    // with it.
    screen->SetAlphaTest(c.alphaTest ? 0.05f : 1.0f);
    for (int n = 0; n < 6; ++n) screen->DrawSpriteFrame(2, n, 10 + n * 6, 20);
    // with the test off the transparent texels' colour reaches the screen
    const uint32_t clear = c.alphaTest ? kBlack : kMagenta;
    for (int n : {0, 5}) EXPECT_EQ(BackBlock(10 + n * 6, 20, 4, 4), std::vector<uint32_t>(16, clear)) << n;
    EXPECT_EQ(BackBlock(16, 20, 4, 4), std::vector<uint32_t>(16, kRed));
    EXPECT_EQ(BackBlock(28, 20, 4, 4), std::vector<uint32_t>(16, kWhite));
    EXPECT_EQ(BackColour(22 + 1, 20 + 1), kGreen);
    EXPECT_EQ(BackColour(34 + 2, 20 + 3), kBlue);
    EXPECT_EQ(BackColour(22, 20), clear);
    EXPECT_EQ(BackColour(34, 20), clear);
  }
  screen->SetAlphaTest(0.05f);
  screen->SetSmoothing(0);

  // what is known of the frames goes with the frame size and the pixels
  glClear(GL_COLOR_BUFFER_BIT);
  // The new frame 0 covers x 10 to 21 on screen, and its middle third is the red block. An answer
  // kept from the old, empty frame 0 would skip it.
  screen->SetAnimationFrameSize(2, 12, 4);  // frame 0 is now the whole top row
  screen->DrawSpriteFrame(2, 0, 10, 30);
  EXPECT_EQ(BackBlock(14, 30, 4, 4), std::vector<uint32_t>(16, kRed));
  screen->SetAnimationFrameSize(2, 4, 4);
  EXPECT_TRUE(screen->FrameDrawsNothing(2, 0));
  // Slot 2 gets new pixels under the same frame size right after frame 0 was found empty, so that
  // finding must not outlive the old picture.
  ASSERT_TRUE(screen->SpriteFromImage(2, Blocks(3, 2, 4, std::vector<uint32_t>(6, kYellow)), false));
  screen->DrawSpriteFrame(2, 0, 10, 40);  // the slot keeps its frame size
  EXPECT_EQ(BackBlock(10, 40, 4, 4), std::vector<uint32_t>(16, kYellow));

  // a screen buffer's sprite, looked at while still being drawn into
  screen->CreateScreenBuffer(5, 3, 8, 8);
  screen->SetAnimationFrameSize(3, 4, 4);
  screen->UseScreenBuffer(5);
  // Asks while the buffer is still empty. The rectangle drawn next makes the answer out of date,
  // and the draw at (10, 50) must not rely on it.
  EXPECT_TRUE(screen->FrameDrawsNothing(3, 0));
  screen->DrawRect(0, 0, 4, 4, kGreen);
  screen->EndScreenBuffer();
  screen->DrawSpriteFrame(3, 0, 10, 50);
  EXPECT_EQ(BackBlock(10, 50, 4, 4), std::vector<uint32_t>(16, kGreen));
}

TEST_F(Drawing2D, WithoutAFrameSizeOrAWholeSlotNothingIsDrawn) {
  ASSERT_TRUE(screen->SpriteFromImage(2, Blocks(2, 2, 4, {kRed, kGreen, kBlue, kWhite}), false));
  // A width of 0 or below gives no grid to divide by, so the calls have to turn back before
  // working out a column.
  screen->SetAnimationFrameSize(2, 0, 4);
  screen->DrawSpriteFrame(2, 0, 10, 10);
  screen->SetAnimationFrameSize(2, -4, 4);
  screen->DrawSpriteFrame(2, INT_MIN, 10, 10);
  screen->DrawSpriteFrameRotoZoom(2, 0, 10, 10, 30.0f, 1.0f);
  // frame numbers far outside the grid are not compared, but must not overflow
  screen->SetAnimationFrameSize(2, 4, 4);
  screen->DrawSpriteFrame(2, INT_MAX, 300, 300);
  screen->DrawSpriteFrame(2, INT_MIN, 300, 300);
  // Starts from black again, so the count at the end speaks for the draws with slot numbers
  // outside the table.
  glClear(GL_COLOR_BUFFER_BIT);
  for (int n : {-1, kSpriteSlotCount, INT_MIN, INT_MAX}) {
    screen->DrawSprite(n, 10, 10);
    screen->DrawSpriteStretched(n, 10, 10, 5, 5);
    screen->DrawSpriteRotoZoom(n, 10, 10, 0, 1);
    screen->SetAnimationFrameSize(n, 1, 1);
    screen->DrawSpriteFrame(n, 0, 10, 10);
    screen->DrawSpriteFrameStretched(n, 0, 10, 10, 4, 4);
    screen->DrawSpriteFrameRotoZoom(n, 0, 10, 10, 0, 1);
  }
  EXPECT_EQ(LitPixels(0, 0, 40, 40), 0);
  // The loop also set a 1 x 1 frame size on this number. The width still reads 0, so the setter
  // did not store it.
  EXPECT_EQ(screen->sprites[kSpriteSlotCount].frameWidth, 0);
}

TEST_F(Drawing2D, TurnedFrameMatchesTheTurnedWholeSprite) {
  const std::vector<uint32_t> quadrants = {kRed, kGreen, kBlue, kWhite};
  ASSERT_TRUE(screen->SpriteFromImage(3, Blocks(2, 2, 2, quadrants), false));
  screen->SetAnimationFrameSize(3, 4, 4);
  screen->DrawSpriteRotoZoom(3, 40, 40, 90.0f, 1.0f);
  screen->DrawSpriteFrameRotoZoom(3, 0, 60, 40, 90.0f, 1.0f);
  screen->DrawSpriteRotoZoom(3, 80, 40, 0.0f, 2.0f);
  gltest::SaveBackBuffer(platform::TempDir() + "/drawing_2d_turned.png");
  // a quarter turn counter-clockwise: top-left red goes to the bottom left
  const std::vector<uint32_t> turned = BackBlock(40, 40, 4, 4);
  EXPECT_EQ(turned[0], kGreen);
  EXPECT_EQ(turned[3], kWhite);
  EXPECT_EQ(turned[12], kRed);
  EXPECT_EQ(turned[15], kBlue);
  // A frame as large as the picture must turn about the same centre as the whole sprite, pixel for
  // pixel.
  EXPECT_EQ(BackBlock(60, 40, 4, 4), turned);
  // zoom 2 grows about the centre (42, 42): 38..45
  EXPECT_EQ(BackColour(78, 38), kRed);
  EXPECT_EQ(BackColour(85, 45), kWhite);
  // The sprite at (80, 40) has its centre at x = 82, so doubled it spans 78 to 85. The square is
  // two pixels larger on each side and must hold just the 8 x 8 = 64.
  EXPECT_EQ(LitPixels(76, 36, 12, 12), 64);
}

TEST_F(Drawing2D, JoinedStripsDrawNothingBetweenThem) {
  screen->PolyNewStrip();  // on an empty batch: nothing
  // No sprite and mode 2, the triangle strip. A new strip asked for before the first vertex has
  // nothing to join and must add nothing.
  screen->PolyBegin(-1, 2);
  screen->PolyNewStrip();
  for (float x0 : {10.0f, 40.0f}) {
    // Strip order: top left, bottom left, top right, bottom right. The first three and the last
    // three corners make the two triangles of the square.
    screen->PolyAddVertex(x0, 10, 0, 0, kRed);
    screen->PolyAddVertex(x0, 20, 0, 0, kRed);
    screen->PolyAddVertex(x0 + 10, 10, 0, 0, kRed);
    screen->PolyAddVertex(x0 + 10, 20, 0, 0, kRed);
    // Asked for twice, and again after the last strip, to show that repeated or trailing breaks
    // leave no triangle behind.
    screen->PolyNewStrip();
    screen->PolyNewStrip();
  }
  screen->PolyEnd();
  EXPECT_EQ(BackBlock(10, 10, 10, 10), std::vector<uint32_t>(100, kRed));
  EXPECT_EQ(BackBlock(40, 10, 10, 10), std::vector<uint32_t>(100, kRed));
  // Covers the whole gap from x = 20 to 39. A visible triangle joining the two strips would have
  // to cross it.
  EXPECT_EQ(LitPixels(20, 5, 20, 20), 0);
  // the colour array is off again, and so is the smooth shading it used
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  GLint shading = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shading);
  EXPECT_EQ(shading, GL_FLAT);
  EXPECT_FALSE(glIsEnabled(GL_DITHER));

  // an unknown mode draws nothing
  glClear(GL_COLOR_BUFFER_BIT);
  screen->PolyBegin(-1, 3);
  for (float y : {10.0f, 20.0f, 10.0f}) screen->PolyAddVertex(y == 10.0f ? 10 : 20, y, 0, 0, kRed);
  screen->PolyEnd();
  EXPECT_EQ(LitPixels(0, 0, 40, 40), 0);
}

TEST_F(Drawing2D, RectanglesPointsAndLinesCoverExactPixels) {
  struct Case {
    const char* name;
    std::function<void(OpenGLPrismel&)> draw;
    // A negative size grows the other way but still includes the starting pixel: width -10 at x
    // 100 lights 91 to 100, and height -3 at y 50 lights 48 to 50. Lines include both end points.
    int left, top, right, bottom;  // lit pixels, inclusive
  } cases[] = {
      {"rect w -10 at x 100", [](OpenGLPrismel& s) { s.DrawRect(100, 50, -10, 3, kGreen); }, 91, 50, 100, 52},
      {"rect h -3 at y 50", [](OpenGLPrismel& s) { s.DrawRect(100, 50, 10, -3, kGreen); }, 100, 48, 109, 50},
      {"rect 1 x 1", [](OpenGLPrismel& s) { s.DrawRect(100, 50, 1, 1, kGreen); }, 100, 50, 100, 50},
      {"point", [](OpenGLPrismel& s) { s.PlotPixel(100, 50, kGreen); }, 100, 50, 100, 50},
      {"line of one point", [](OpenGLPrismel& s) { s.PlotLine(100, 50, 100, 50, kGreen); }, 100, 50, 100, 50},
      {"line across", [](OpenGLPrismel& s) { s.PlotLine(96, 50, 104, 50, kGreen); }, 96, 50, 104, 50},
      {"line down", [](OpenGLPrismel& s) { s.PlotLine(100, 53, 100, 47, kGreen); }, 100, 47, 100, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    c.draw(*screen);
    const int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
    EXPECT_EQ(BackBlock(c.left, c.top, w, h), std::vector<uint32_t>(w * h, kGreen));
    // The area is wider than any of the shapes, so together with the block check above it shows
    // that no pixel outside is lit.
    EXPECT_EQ(LitPixels(80, 30, 40, 40), w * h);
  }
  // the draw colour goes back to white at the current alpha
  GLfloat colour[4] = {};
  // Drawing in green would leave red and blue at 0, so 1 in both shows that the colour was put
  // back.
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[2], 1.0f);
}

// An RGBA texture as the drawing target, made in the test so that written alpha
// can be read back (the window has no alpha channel).
class AlphaTarget {
 public:
  // Once built, this is the current drawing target, with its own viewport and a projection in
  // pixels. It needs the framebuffer functions to be loaded, which the tests check first.
  explicit AlphaTarget(int side) : side_(side) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture was bound past the binder, which would otherwise go on trusting its older
    // record.
    ForgetTextureBindings();
    FramebufferProcs.glGenFramebuffersEXT(1, &framebuffer_);
    FramebufferProcs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    FramebufferProcs.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                               texture_, 0);
    complete_ = FramebufferProcs.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    glViewport(0, 0, side, side);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top and bottom are swapped so that y runs downwards, as in the window.
    glOrtho(0, side, side, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // Opaque white as the background makes both a written alpha of 0 and a dropped pixel easy to
    // tell. The clear colour then goes back to black for the tests that follow.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
  }
  ~AlphaTarget() {
    // The window becomes the target again before the framebuffer and its texture are deleted. The
    // viewport call at the end replaces the small viewport and projection set up in the
    // constructor.
    FramebufferProcs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    FramebufferProcs.glDeleteFramebuffersEXT(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
    ScreenObject->SetViewport(0, 0, 0, 0);
  }
  bool Complete() const { return complete_; }
  // 0xAABBGGRR of pixel (x, y), y down.
  uint32_t Pixel(int x, int y) const {
    uint8_t rgba[4] = {};
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // OpenGL counts rows from the bottom, so with side 64 the row y = 6 is read at 57.
    glReadPixels(x, side_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Alpha is widened to unsigned before the shift, because 255 << 24 does not fit a signed int.
    return rgba[0] | rgba[1] << 8 | rgba[2] << 16 | static_cast<uint32_t>(rgba[3]) << 24;
  }

 private:
  int side_;
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
  bool complete_ = false;
};

TEST_F(Drawing2D, KeyColourRectangleWritesAlphaZeroWhateverTheAlpha) {
  ASSERT_NE(FramebufferProcs.glGenFramebuffersEXT, nullptr) << "no framebuffer objects on this GL";
  AlphaTarget target(64);
  ASSERT_TRUE(target.Complete());
  const int32_t key = static_cast<int32_t>(screen->colourKey);
  screen->alpha = 1.0f;
  // A pixel with alpha 0 would fail the alpha test and leave the target white. The rectangle must
  // therefore get past the test while drawing and restore it afterwards.
  screen->DrawRect(4, 4, 8, 8, key);
  screen->alpha = 0.5f;
  screen->DrawRect(20, 4, 8, 8, key);
  screen->DrawRect(36, 4, 8, 8, kGreen);
  EXPECT_EQ(target.Pixel(6, 6), 0x008000FFu);
  EXPECT_EQ(target.Pixel(22, 6), 0x008000FFu);
  EXPECT_EQ(target.Pixel(38, 6), 0x7F00FF00u);  // alpha 0.5 * 255 truncated
  EXPECT_EQ(target.Pixel(2, 2), 0xFFFFFFFFu);
  // the alpha test is back as it was: on with its reference...
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  // ...or off, when the program had switched it off
  screen->SetAlphaTest(1.0f);
  screen->DrawRect(4, 20, 8, 8, key);
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(target.Pixel(6, 22), 0x008000FFu);
}

TEST_F(Drawing2D, AlphaTestDropsPixelsAtOrBelowTheReference) {
  ASSERT_NE(FramebufferProcs.glGenFramebuffersEXT, nullptr) << "no framebuffer objects on this GL";
  AlphaTarget target(32);
  ASSERT_TRUE(target.Complete());
  screen->SetAlphaTest(0.5f);
  EXPECT_EQ(screen->alphaTestRef, 0.5f);
  screen->alpha = 0.5f;
  screen->DrawRect(2, 2, 4, 4, kGreen);  // alpha 127 / 255 is below 0.5
  screen->alpha = 0.6f;
  // 0.6 * 255 = 153, which is above the reference and passes. The check below masks the alpha out
  // and compares the colour only.
  screen->DrawRect(10, 2, 4, 4, kGreen);
  EXPECT_EQ(target.Pixel(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(target.Pixel(11, 3) & 0xFFFFFF, kGreen);
  screen->SetAlphaTest(1.0f);
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  // Switching the test off leaves the stored reference at its last value.
  EXPECT_EQ(screen->alphaTestRef, 0.5f);
}

TEST_F(Drawing2D, ReadPixelFindsWhatWasPlottedAtEveryOrientation) {
  struct Case {
    int orientation;
    // For a 640 x 480 window the turns are (639 - y, x), (639 - x, 479 - y) and (y, 479 - x). The
    // point (10, 20) thus lands at (619, 10), (629, 459) and (20, 469).
    int windowX, windowY;  // where logical (10, 20) lands
  } cases[] = {{0, 10, 20}, {1, 639 - 20, 10}, {2, 629, 459}, {3, 20, 469}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    screen->display.orientation = c.orientation;
    // Changing the field alone does not turn the picture. Setting the viewport again applies the
    // new orientation, and so does the pair of lines after the loop for the way back.
    screen->SetViewport(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    screen->PlotPixel(10, 20, 0x123456);
    EXPECT_EQ(BackColour(c.windowX, c.windowY), 0x123456u);
    EXPECT_EQ(screen->ReadPixel(10, 20), 0x123456u);
    int x = 0, y = 0;
    screen->InverseOrientPoint(c.windowX, c.windowY, x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
  }
  screen->display.orientation = 0;
  screen->SetViewport(0, 0, 0, 0);
}

TEST_F(Drawing2D, ClearColourAndViewport) {
  // The call clears at once as well as storing the colour: the pixel is read back with no swap in
  // between.
  screen->SetClearColour(0x336699);
  EXPECT_EQ(BackColour(300, 200), 0x336699u);
  EXPECT_EQ(screen->display.clearOnSwap, 1);
  // A negative colour stops the clearing at each swap and leaves what is on the screen alone.
  screen->SetClearColour(-1);
  EXPECT_EQ(screen->display.clearOnSwap, 0);
  EXPECT_EQ(BackColour(300, 200), 0x336699u);
  screen->display.clearOnSwap = 1;

  screen->SetViewport(10, 20, 100, 50);
  const int32_t* viewport = screen->GetViewport();
  EXPECT_EQ(viewport[0], 10);
  EXPECT_EQ(viewport[1], 20);
  EXPECT_EQ(viewport[2], 100);
  EXPECT_EQ(viewport[3], 50);
  // Four zeros stand for the whole window, so later draws are not confined to the small area.
  screen->SetViewport(0, 0, 0, 0);
}

TEST_F(Drawing2D, TransparentColourProbeReadsTheStoredKeyAndPutsThePixelBack) {
  screen->PlotPixel(4, 4, 0x102030);
  // The key 0x008000FF with its four bytes in reverse order is 0xFF008000. The probe must leave
  // the pixel plotted at (4, 4) and the alpha test as they were.
  EXPECT_EQ(screen->TransparentColourProbe(), 0xFF008000u);  // 0x8000FF reversed
  EXPECT_EQ(BackColour(4, 4), 0x102030u);
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  const uint32_t key = screen->colourKey;
  screen->colourKey = 0;
  EXPECT_EQ(screen->TransparentColourProbe(), 0u);
  // The key belongs to the screen and TearDown does not reset it, so it is put back by hand.
  screen->colourKey = key;
}

// Not a check: a frame with a bit of everything, saved to look at.
TEST_F(Drawing2D, SceneForTheEye) {
  ASSERT_TRUE(screen->SpriteFromImage(1, Blocks(2, 2, 8, {kRed, kGreen, kBlue, kWhite}), false));
  ASSERT_TRUE(screen->SpriteFromImage(2, Blocks(3, 2, 8, {kRed, kGreen, kBlue, kWhite, kYellow, kMagenta}), false));
  screen->SetAnimationFrameSize(2, 8, 8);
  // Eight draws from six frames: the last two show frames 0 and 1 again.
  for (int i = 0; i < 8; ++i) screen->DrawSpriteFrame(2, i % 6, 20 + i * 12, 20);
  screen->DrawSprite(1, 20, 50);
  screen->DrawSpriteStretched(1, 50, 50, 64, 32);
  screen->SetSmoothing(1);
  // Six copies from 0 to 75 degrees in steps of 15, with smoothing on so that the slanted edges
  // can be judged by eye.
  for (int a = 0; a < 6; ++a) screen->DrawSpriteRotoZoom(1, 150 + a * 50, 60, a * 15.0f, 1.5f);
  screen->PolyBegin(-1, 0);
  screen->PolyAddVertex(100, 200, 0, 0, kRed);
  screen->PolyAddVertex(200, 200, 0, 0, kGreen);
  screen->PolyAddVertex(150, 300, 0, 0, kBlue);
  screen->PolyEnd();
  screen->DrawRect(300, 200, -50, 80, kYellow);
  screen->PlotLine(350, 200, 450, 300, kWhite);
  screen->PlotLine(350, 300, 450, 200, kMagenta);
  // Only the saving can fail the test here. The picture itself is not compared with anything.
  ASSERT_TRUE(gltest::SaveBackBuffer(platform::TempDir() + "/drawing_2d_scene.png"));
}

}  // namespace
