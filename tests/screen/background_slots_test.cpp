// Background slots and screen grabs: the tile grids of small and large texture
// limits, a grabbed screen drawn back pixel for pixel, a loaded picture with its
// black edge tiles, grids larger than 8 x 8, sprites grabbed at every
// orientation with and without framebuffer alpha and BGRA, and the screen saved
// as a BMP file.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/render_targets.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/texture_upload.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/screen/image_test_support.h"

namespace {

using gltest::ImagePixel;

using gltest::kScreenHeight;
using gltest::kScreenWidth;

constexpr int kGrabSprite = 3200;  // slot of these tests, clear of the other test files'
constexpr int kSlot = 5;

uint32_t PatternColour(int x, int y) {
  return static_cast<uint32_t>((x * 7 + y * 3) & 0xFF) | static_cast<uint32_t>((x ^ y) & 0xFF) << 8 |
         static_cast<uint32_t>((y * 5 + 11) & 0xFF) << 16;
}

// Covers the whole back buffer with PatternColour, opaque.
void PaintScreenPattern() {
  std::vector<uint8_t> rows(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint32_t colour = PatternColour(x, y) | 0xFF000000u;
      std::memcpy(&rows[((kScreenHeight - 1 - y) * kScreenWidth + x) * 4], &colour, 4);
    }
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRasterPos2f(-1, -1);  // the window's lower-left corner
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glPopAttrib();
}

std::vector<uint8_t> BackBuffer() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// One pixel at logical (x, y), through the current projection and orientation.
void FillPixel(int x, int y, uint32_t colour, uint8_t alpha = 255) {
  glColor4ub(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF, alpha);
  glBegin(GL_QUADS);
  glVertex2i(x, y);
  glVertex2i(x + 1, y);
  glVertex2i(x + 1, y + 1);
  glVertex2i(x, y + 1);
  glEnd();
  glColor4f(1, 1, 1, 1);
}

class BackgroundTest : public gltest::GlScreenTest {
 protected:
  void TearDown() override {
    if (!screen) return;
    OverrideMaxTextureSize(0);
    screen->display.bgraSupported = savedBgra;
    screen->display.orientation = 0;
    screen->colourKey = kDefaultColourKey;
    screen->FreeBackgroundSlot(kSlot);
    screen->FreeSprite(kGrabSprite);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void SetUp() override {
    GlScreenTest::SetUp();
    if (screen) savedBgra = screen->display.bgraSupported;
  }

  uint8_t savedBgra = 0;
};

TEST_F(BackgroundTest, GrabbedScreenMakesTheGridOfTheLimitAndDrawsBackExactly) {
  struct Case {
    int limit;
    int tileSide, rows, columns;
  } cases[] = {{2048, 1024, 1, 1}, {256, 256, 3, 2}};
  for (const Case& c : cases)
    for (uint8_t bgra : {1, 0}) {
      SCOPED_TRACE("limit " + std::to_string(c.limit) + (bgra ? ", BGRA" : ", RGBA"));
      OverrideMaxTextureSize(c.limit);
      screen->display.bgraSupported = bgra;
      PaintScreenPattern();
      const std::vector<uint8_t> painted = BackBuffer();
      screen->GrabScreenToBackground(kSlot);
      const BackgroundSlot& slot = screen->backgrounds[kSlot];
      ASSERT_EQ(slot.rows, c.rows);
      ASSERT_EQ(slot.columns, c.columns);
      for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.columns; ++col) {
          const int k = r * 8 + col;
          EXPECT_EQ(slot.texWidth[k], c.tileSide);
          EXPECT_EQ(slot.texHeight[k], c.tileSide);
          EXPECT_EQ(slot.width[k], std::min(c.tileSide, kScreenWidth - r * c.tileSide)) << k;
          EXPECT_EQ(slot.height[k], std::min(c.tileSide, kScreenHeight - col * c.tileSide)) << k;
        }
      glClear(GL_COLOR_BUFFER_BIT);
      screen->DrawBackgroundSlot(kSlot);
      EXPECT_TRUE(BackBuffer() == painted) << "the drawn background differs from the grabbed screen";
    }
  // the 256 grid's edge tiles: 128 pixels wide on the right, 224 high below
  EXPECT_EQ(screen->backgrounds[kSlot].width[2 * 8 + 1], 128);
  EXPECT_EQ(screen->backgrounds[kSlot].height[2 * 8 + 1], 224);
}

TEST_F(BackgroundTest, LoadedPictureFillsWholeTilesWithBlackBeyondIt) {
  RgbaImage picture;
  picture.Resize(1000, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 1000; ++x) {
      const uint32_t colour = PatternColour(x, y) | 0xFF000000u;
      std::memcpy(picture.pixels + (y * 1000 + x) * 4, &colour, 4);
    }
  const std::string path = imagetest::ScratchDir() + "wide_background.png";
  ASSERT_TRUE(SaveImageFile(path.c_str(), picture));

  OverrideMaxTextureSize(2048);  // tiles of 512 at most
  ASSERT_TRUE(screen->LoadBackgroundSlot(kSlot, path.c_str()));
  const BackgroundSlot& slot = screen->backgrounds[kSlot];
  EXPECT_EQ(slot.rows, 2);
  EXPECT_EQ(slot.columns, 1);
  EXPECT_EQ(slot.width[8], 512);
  EXPECT_EQ(slot.height[8], 512);

  PaintScreenPattern();  // the tiles must cover it, edges included
  glTranslatef(-500, 0, 0);  // the picture's columns 500-1139 on the screen
  screen->DrawBackgroundSlot(kSlot);
  EXPECT_EQ(gltest::BackColour(499, 299), PatternColour(999, 299));
  EXPECT_EQ(gltest::BackColour(0, 0), PatternColour(500, 0));
  EXPECT_EQ(gltest::BackColour(500, 0), 0u);    // picture column 1000: black
  EXPECT_EQ(gltest::BackColour(499, 300), 0u);  // picture row 300: black
  EXPECT_EQ(gltest::BackColour(523, 479), 0u);
  gltest::SaveBackBuffer(imagetest::ScratchDir() + "wide_background_drawn.png");

  // a texture limit of 16 would need 63 x 19 tiles: the grid keeps 8 x 8
  OverrideMaxTextureSize(16);
  ASSERT_TRUE(screen->LoadBackgroundSlot(kSlot, path.c_str()));
  EXPECT_EQ(slot.rows, 8);
  EXPECT_EQ(slot.columns, 8);
  EXPECT_FALSE(screen->LoadBackgroundSlot(kSlot, (imagetest::ScratchDir() + "missing.png").c_str()));
  EXPECT_EQ(slot.rows, 8) << "a failed load leaves the slot as it was";
}

TEST_F(BackgroundTest, GrabbedSpriteIsUprightAtEveryOrientation) {
  // a 3 x 2 rectangle of distinct colours; its middle bottom pixel is drawn in
  // the colour key with alpha 0, so it must come out transparent
  constexpr uint32_t kColours[2][3] = {{0x0000FF, 0x00FF00, 0xFF0000}, {0x00FFFF, kDefaultColourKey, 0xFFFFFF}};
  constexpr uint32_t kBorder = 0x404040;
  constexpr int kX = 30, kY = 20;
  GLuint alphaTexture = 0;
  glGenTextures(1, &alphaTexture);
  glBindTexture(GL_TEXTURE_2D, alphaTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kScreenWidth, kScreenHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ForgetTextureBindings();
  RenderTarget alphaScreen;  // a surface of the window's size with 8 alpha bits
  ASSERT_TRUE(CreateRenderTarget(alphaScreen, kScreenWidth, kScreenHeight, alphaTexture, false));

  for (bool withAlpha : {false, true})
    for (uint8_t bgra : {1, 0})
      for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(std::string(withAlpha ? "alpha 8" : "alpha 0") + (bgra ? ", BGRA" : ", RGBA") +
                     ", orientation " + std::to_string(orientation));
        if (withAlpha) {
          ASSERT_TRUE(BindRenderTarget(alphaScreen));
        }
        GLint alphaBits = -1;
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        ASSERT_EQ(alphaBits, withAlpha ? 8 : 0);
        screen->display.bgraSupported = bgra;
        screen->display.orientation = orientation;
        screen->SetViewport(0, 0, 0, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_ALPHA_TEST);
        for (int y = -1; y <= 2; ++y)
          for (int x = -1; x <= 3; ++x) {
            const bool inside = x >= 0 && x < 3 && y >= 0 && y < 2;
            const uint32_t colour = inside ? kColours[y][x] : kBorder;
            FillPixel(kX + x, kY + y, colour, colour == kDefaultColourKey ? 0 : 255);
          }
        FillPixel(0, 0, 0x123456);  // the logical screen's top-left pixel
        glEnable(GL_ALPHA_TEST);

        ASSERT_TRUE(screen->GrabSprite(kGrabSprite, kX, kY, 3, 2));
        RgbaImage sprite;
        ASSERT_TRUE(screen->ReadSpritePixels(kGrabSprite, sprite));
        ASSERT_EQ(sprite.width, 3);
        ASSERT_EQ(sprite.height, 2);
        EXPECT_EQ(screen->sprites[kGrabSprite].texWidth, 16);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 3; ++x) {
            const uint32_t got = ImagePixel(sprite, x, y);
            if (kColours[y][x] == kDefaultColourKey)
              EXPECT_EQ(got >> 24, 0u) << "key pixel";
            else
              EXPECT_EQ(got, 0xFF000000u | kColours[y][x]) << "pixel " << x << "," << y;
          }

        // a rectangle reaching past the screen's corner: only its inside is read
        ASSERT_TRUE(screen->GrabSprite(kGrabSprite, -1, -1, 2, 2));
        ASSERT_TRUE(screen->ReadSpritePixels(kGrabSprite, sprite));
        EXPECT_EQ(ImagePixel(sprite, 1, 1), 0xFF123456u);
        EXPECT_EQ(ImagePixel(sprite, 0, 0) >> 24, 0u);
        EXPECT_EQ(ImagePixel(sprite, 1, 0) >> 24, 0u);

        if (withAlpha) EndRenderTarget(alphaScreen);
      }
  ReleaseRenderTarget(alphaScreen);
  glDeleteTextures(1, &alphaTexture);

  // rectangles far off the screen give transparent sprites of their size
  for (int far : {INT_MIN, -5000, 5000, INT_MAX - 1}) {
    ASSERT_TRUE(screen->GrabSprite(kGrabSprite, far, far, 3, 2));
    RgbaImage sprite;
    ASSERT_TRUE(screen->ReadSpritePixels(kGrabSprite, sprite));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ImagePixel(sprite, i % 3, i / 3) >> 24, 0u) << far;
  }

  // an empty rectangle frees the slot
  EXPECT_TRUE(screen->GrabSprite(kGrabSprite, 0, 0, 0, 5));
  EXPECT_EQ(screen->sprites[kGrabSprite].width, 0);
}

TEST_F(BackgroundTest, SavedScreenIsTheLogicalScreenAsBmp) {
  PaintScreenPattern();
  const int freeBefore = screen->FindFreeSprite();
  const std::string path = imagetest::ScratchDir() + "screen.bmp";
  ASSERT_TRUE(screen->SaveScreenRect(path.c_str()));
  EXPECT_EQ(screen->FindFreeSprite(), freeBefore) << "the borrowed slot is free again";
  RgbaImage saved;
  ASSERT_TRUE(LoadBmpImage(saved, path.c_str(), kNoColourKey));
  ASSERT_EQ(saved.width, kScreenWidth);
  ASSERT_EQ(saved.height, kScreenHeight);
  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if ((ImagePixel(saved, x, y) & 0xFFFFFF) != PatternColour(x, y) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(wrong, 0);

  // turned a quarter, the logical screen is as wide as the window is high
  screen->display.orientation = 1;
  ASSERT_TRUE(screen->SaveScreenRect(path.c_str()));
  ASSERT_TRUE(LoadBmpImage(saved, path.c_str(), kNoColourKey));
  EXPECT_EQ(saved.width, kScreenHeight);
  EXPECT_EQ(saved.height, kScreenWidth);
  EXPECT_EQ(ImagePixel(saved, 0, 0) & 0xFFFFFF, PatternColour(kScreenWidth - 1, 0));
}

}  // namespace
