// Sprite pages read back with glReadPixels: sprites and frames drawn from a page
// put the same pixels as from their own textures, with nearest and linear
// filtering, also magnified; a slot whose pixels change leaves its page.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_pages.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using gltest::BackColour;
using gltest::BackBlock;
using gltest::BackPixel;

constexpr int kSlots[] = {1, 2, 3};

// A picture of w x h whose every texel differs from its neighbours.
RgbaImage Noise(int w, int h, uint32_t seed) {
  RgbaImage image;
  image.Resize(w, h);
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1103515245u + 12345u;
    uint8_t* p = image.pixels + i * 4;
    p[0] = static_cast<uint8_t>(seed >> 24);
    p[1] = static_cast<uint8_t>(seed >> 16);
    p[2] = static_cast<uint8_t>(seed >> 8);
    p[3] = 255;
  }
  return image;
}

RgbaImage Plain(int w, int h, uint32_t colour) {
  RgbaImage image;
  image.Resize(w, h);
  for (int i = 0; i < w * h; ++i) {
    uint8_t* p = image.pixels + i * 4;
    p[0] = colour & 0xFF;
    p[1] = colour >> 8 & 0xFF;
    p[2] = colour >> 16 & 0xFF;
    p[3] = 255;
  }
  return image;
}

class SpritePagesTest : public gltest::GlScreenTest {
 protected:
  void TearDown() override {
    if (!screen) return;
    for (int n : kSlots) screen->FreeSprite(n);
    SpritePages::SetEnabled(true);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // Slots 1-3: a 16 x 16 sprite, a 10 x 12 one (transparent texels beyond it in
  // its texture) and a strip of 4 x 2 frames of 8 x 8, loaded with pages on or off.
  void LoadScene(bool pages) {
    SpritePages::SetEnabled(pages);
    ASSERT_TRUE(screen->SpriteFromImage(1, Noise(16, 16, 1), false));
    ASSERT_TRUE(screen->SpriteFromImage(2, Noise(10, 12, 2), false));
    ASSERT_TRUE(screen->SpriteFromImage(3, Noise(32, 16, 3), false));
    screen->SetAnimationFrameSize(3, 8, 8);
    for (int n : kSlots) EXPECT_EQ(screen->sprites.Pages().PlaceOf(n) != nullptr, pages) << n;
  }

  // The scene side by side at (8, 8), then at (8, 48) magnified 2.5 times, so
  // that linear filtering weighs in the texels around each picture.
  std::vector<uint32_t> DrawScene(int smoothing) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    screen->SetSmoothing(static_cast<uint8_t>(smoothing));
    for (int scaled = 0; scaled < 2; ++scaled) {
      FlushSpriteQuads();
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      if (scaled) {
        glTranslatef(8.0f, 48.0f, 0.0f);
        glScalef(2.5f, 2.5f, 1.0f);
      } else {
        glTranslatef(8.0f, 8.0f, 0.0f);
      }
      screen->DrawSprite(1, 0, 0);
      screen->DrawSprite(2, 16, 0);
      for (int frame = 0; frame < 8; ++frame) screen->DrawSpriteFrame(3, frame, 26 + frame * 8, 0);
      FlushSpriteQuads();
    }
    glLoadIdentity();
    return BackBlock(0, 0, 240, 96);
  }
};

TEST_F(SpritePagesTest, PagedSpritesAndFramesDrawTheirOwnTexturesPixels) {
  for (int smoothing : {0, 1}) {
    LoadScene(false);
    const std::vector<uint32_t> own = DrawScene(smoothing);
    LoadScene(true);
    const std::vector<uint32_t> paged = DrawScene(smoothing);
    int differing = 0, worst = 0;
    for (size_t i = 0; i < own.size(); ++i)
      for (int shift : {0, 8, 16}) {
        const int d = std::abs(static_cast<int>(own[i] >> shift & 0xFF) - static_cast<int>(paged[i] >> shift & 0xFF));
        if (d != 0) ++differing;
        if (d > worst) worst = d;
      }
    EXPECT_EQ(differing, 0) << "smoothing " << smoothing << ", largest difference " << worst;
    // something was drawn: the scene is not black
    int lit = 0;
    for (uint32_t c : paged) lit += c != 0;
    EXPECT_GT(lit, 1000);
  }
}

TEST_F(SpritePagesTest, ChangedPixelsLeaveThePageAndDrawAsNew) {
  screen->SetSmoothing(0);
  ASSERT_TRUE(screen->SpriteFromImage(1, Plain(16, 16, 0x0000FF), false));
  ASSERT_TRUE(screen->SpriteFromImage(2, Plain(16, 16, 0xFF0000), false));
  ASSERT_NE(screen->sprites.Pages().PlaceOf(1), nullptr);
  screen->DrawSprite(1, 0, 0);
  EXPECT_EQ(BackColour(5, 5), 0x0000FFu);

  // reloaded: new pixels
  ASSERT_TRUE(screen->SpriteFromImage(1, Plain(16, 16, 0x00FF00), false));
  screen->DrawSprite(1, 0, 0);
  EXPECT_EQ(BackColour(5, 5), 0x00FF00u);

  // freed, and its cell taken by another sprite: the neighbour keeps its pixels
  screen->FreeSprite(1);
  EXPECT_EQ(screen->sprites.Pages().PlaceOf(1), nullptr);
  ASSERT_TRUE(screen->SpriteFromImage(3, Plain(16, 16, 0xFFFFFF), false));
  screen->DrawSprite(2, 20, 0);
  screen->DrawSprite(3, 40, 0);
  EXPECT_EQ(BackColour(25, 5), 0xFF0000u);
  EXPECT_EQ(BackColour(45, 5), 0xFFFFFFu);

  // grabbed from the screen: off the page, with the grabbed pixels
  screen->DrawRect(100, 100, 16, 16, 0x00FFFF);
  ASSERT_TRUE(screen->GrabSprite(2, 100, 100, 16, 16));
  EXPECT_EQ(screen->sprites.Pages().PlaceOf(2), nullptr);
  screen->DrawSprite(2, 60, 0);
  EXPECT_EQ(BackColour(65, 5), 0x00FFFFu);
}

TEST_F(SpritePagesTest, OwnTextureGetsTheFilterOfAPagedDraw) {
  ASSERT_TRUE(screen->SpriteFromImage(1, Noise(16, 16, 4), false));
  ASSERT_NE(screen->sprites.Pages().PlaceOf(1), nullptr);
  for (int smoothing : {0, 1, 0}) {
    screen->SetSmoothing(static_cast<uint8_t>(smoothing));
    screen->DrawSprite(1, 0, 0);
    FlushSpriteQuads();
    GLint minFilter = 0, magFilter = 0;
    glBindTexture(GL_TEXTURE_2D, screen->sprites[1].texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    ForgetTextureBindings();
    const GLint expected = smoothing ? GL_LINEAR : GL_NEAREST;
    EXPECT_EQ(minFilter, expected) << smoothing;
    EXPECT_EQ(magFilter, expected) << smoothing;
  }
}

TEST_F(SpritePagesTest, PageIsFreedWithItsLastSprite) {
  SpritePages& pages = screen->sprites.Pages();
  // slots other tests left on a page would keep it: a table without pages
  for (int n = 0; n < kFontSlotBase; ++n)
    if (pages.PlaceOf(n)) screen->FreeSprite(n);
  ASSERT_EQ(pages.PageCount(), 0);
  for (int n : kSlots) ASSERT_TRUE(screen->SpriteFromImage(n, Noise(16, 16, 5 + n), false));
  ASSERT_NE(pages.PlaceOf(kSlots[0]), nullptr);
  const uint32_t page = pages.PlaceOf(kSlots[0])->page;
  for (int n : kSlots) {
    ASSERT_NE(pages.PlaceOf(n), nullptr) << n;
    EXPECT_EQ(pages.PlaceOf(n)->page, page) << n;
  }
  EXPECT_EQ(pages.PageCount(), 1);
  screen->FreeSprite(kSlots[0]);
  screen->FreeSprite(kSlots[1]);
  EXPECT_EQ(pages.PageCount(), 1);
  EXPECT_TRUE(glIsTexture(page));
  screen->FreeSprite(kSlots[2]);
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_FALSE(glIsTexture(page));
}

TEST_F(SpritePagesTest, LargePicturesAndFontSlotsKeepTheirOwnTextures) {
  constexpr int kFontSlot = kFontSlotBase + 31;
  ASSERT_TRUE(screen->SpriteFromImage(1, Noise(16, 16, 8), false));
  EXPECT_NE(screen->sprites.Pages().PlaceOf(1), nullptr);  // pages are on
  ASSERT_TRUE(screen->SpriteFromImage(2, Noise(129, 16, 9), false));
  EXPECT_EQ(screen->sprites.Pages().PlaceOf(2), nullptr);
  ASSERT_TRUE(screen->SpriteFromImage(kFontSlot, Noise(16, 16, 10), false));
  EXPECT_EQ(screen->sprites.Pages().PlaceOf(kFontSlot), nullptr);
  screen->FreeSprite(kFontSlot);
}

}  // namespace
