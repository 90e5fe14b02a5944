// Render targets and screen buffers: drawing into a sprite through a framebuffer
// object and through the back-buffer copy gives the same picture and leaves the
// screen as it was; records follow the texture rule; targets that cannot draw
// are never bound; a sprite's pixels read back with and without a target.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/error_log.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/render_targets.h"
#include "runtime/screen/rgba_image.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/screen/image_test_support.h"

namespace {

using gltest::ImagePixel;

constexpr int kBufferSprite = 3100;  // slots of these tests, clear of the other test files'
constexpr int kPictureSprite = 3101;
constexpr int kLastOrdinarySprite = 65503;

// A solid rectangle in logical coordinates of whatever is being drawn into.
void FillRect(int x, int y, int w, int h, uint32_t colour) {
  glColor4ub(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF, 255);
  glBegin(GL_QUADS);
  glVertex2i(x, y);
  glVertex2i(x + w, y);
  glVertex2i(x + w, y + h);
  glVertex2i(x, y + h);
  glEnd();
  glColor4f(1, 1, 1, 1);
}

// Paints the whole window in 4 x 4 blocks of changing colours, past any drawing
// state.
void PaintScreen() {
  glEnable(GL_SCISSOR_TEST);
  for (int by = 0; by < gltest::kScreenHeight / 4; ++by)
    for (int bx = 0; bx < gltest::kScreenWidth / 4; ++bx) {
      glScissor(bx * 4, by * 4, 4, 4);
      glClearColor((bx * 10 % 256) / 255.0f, (by * 15 % 256) / 255.0f, ((bx + by) * 7 % 256) / 255.0f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
}

std::vector<uint8_t> WholeScreen() {
  std::vector<uint8_t> pixels(static_cast<size_t>(gltest::kScreenWidth) * gltest::kScreenHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, gltest::kScreenWidth, gltest::kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

class RenderTargetTest : public gltest::GlScreenTest {
 protected:
  void TearDown() override {
    if (!screen) return;
    screen->EndScreenBuffer();
    ForceNoFramebufferObjects(false);
    screen->display.orientation = 0;
    screen->SetViewport(0, 0, 0, 0);
    for (int n : {kBufferSprite, kPictureSprite, kLastOrdinarySprite}) screen->FreeSprite(n);
  }
};

TEST_F(RenderTargetTest, BufferDrawsTheSameWithFramebufferObjectsAndThroughTheCopy) {
  constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
  // the program's own sprites, the last ordinary slot too, survive the copy
  RgbaImage own;
  own.Resize(2, 2);
  std::fill_n(own.pixels, 16, uint8_t{0x5A});
  ASSERT_TRUE(screen->SpriteFromImage(kLastOrdinarySprite, own, false));
  for (bool throughCopy : {false, true}) {
    SCOPED_TRACE(throughCopy ? "through the copy" : "framebuffer object");
    ForceNoFramebufferObjects(throughCopy);
    PaintScreen();
    const std::vector<uint8_t> screenBefore = WholeScreen();
    screen->display.orientation = 2;  // buffers are drawn upright whatever the screen's turn
    // the game draws half transparent with blending on: copying the screen in
    // and out must not blend
    SwitchGlCapability(GlSlot::kBlend, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const auto halfAlpha = [] { glColor4f(1, 1, 1, 0.5f); };
    halfAlpha();

    screen->CreateScreenBuffer(4, kBufferSprite, 40, 30);
    screen->UseScreenBuffer(4);
    ASSERT_EQ(screen->buffers.current, 4);
    EXPECT_EQ(screen->DrawingOffscreen(), !throughCopy);
    FillRect(2, 3, 8, 5, kRed);
    FillRect(39, 29, 1, 1, kGreen);
    halfAlpha();
    screen->UseScreenBuffer(4);  // ends and selects it again: drawing goes on on top
    FillRect(20, 10, 4, 4, kBlue);
    halfAlpha();
    screen->EndScreenBuffer();
    SwitchGlCapability(GlSlot::kBlend, false);

    EXPECT_EQ(screen->buffers.current, -1);
    EXPECT_EQ(screen->display.orientation, 2);
    EXPECT_EQ(screen->display.viewportWidth, gltest::kScreenWidth);
    EXPECT_TRUE(WholeScreen() == screenBefore) << "the screen changed";

    RgbaImage picture;
    ASSERT_TRUE(screen->ReadSpritePixels(kBufferSprite, picture));
    ASSERT_EQ(picture.width, 40);
    ASSERT_EQ(picture.height, 30);
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        uint32_t expected = 0;  // transparent: nothing drawn there
        if (x >= 2 && x < 10 && y >= 3 && y < 8) expected = 0xFF000000 | kRed;
        if (x == 39 && y == 29) expected = 0xFF000000 | kGreen;
        if (x >= 20 && x < 24 && y >= 10 && y < 14) expected = 0xFF000000 | kBlue;
        const uint32_t got = ImagePixel(picture, x, y);
        // a transparent pixel's colour is not part of the picture
        const bool same = expected == 0 ? (got >> 24) == 0 : got == expected;
        if (!same && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got;
      }
    EXPECT_EQ(wrong, 0);
    RgbaImage ownAfter;
    ASSERT_TRUE(screen->ReadSpritePixels(kLastOrdinarySprite, ownAfter));
    EXPECT_EQ(std::memcmp(ownAfter.pixels, own.pixels, 16), 0);
    screen->display.orientation = 0;
    screen->SetViewport(0, 0, 0, 0);
  }
}

TEST_F(RenderTargetTest, PixelReadAndWholeViewportInABufferAreTheBuffers) {
  for (bool throughCopy : {false, true}) {
    SCOPED_TRACE(throughCopy ? "through the copy" : "framebuffer object");
    ForceNoFramebufferObjects(throughCopy);
    screen->CreateScreenBuffer(6, kBufferSprite, 40, 30);
    screen->UseScreenBuffer(6);
    screen->ResetRenderState();  // the viewport of the whole buffer again
    EXPECT_EQ(screen->display.viewportWidth, 64);
    FillRect(3, 4, 1, 1, 0x3366CC);
    FillRect(39, 29, 1, 1, 0x10E020);
    EXPECT_EQ(screen->ReadPixel(3, 4), 0x3366CCu);
    EXPECT_EQ(screen->ReadPixel(39, 29), 0x10E020u);
    screen->EndScreenBuffer();
    RgbaImage picture;
    ASSERT_TRUE(screen->ReadSpritePixels(kBufferSprite, picture));
    EXPECT_EQ(ImagePixel(picture, 3, 4), 0xFF3366CCu);
    EXPECT_EQ(ImagePixel(picture, 39, 29), 0xFF10E020u);
  }
}

TEST_F(RenderTargetTest, BufferRecordDescribesTheTextureMade) {
  struct Case {
    int width, height, texWidth, texHeight;
  } cases[] = {{100, 60, 128, 64}, {3, 2, 16, 16}, {16, 17, 16, 32}};
  for (const Case& c : cases) {
    screen->CreateScreenBuffer(0, kBufferSprite, c.width, c.height);
    const SpriteRecord& sprite = screen->sprites[kBufferSprite];
    EXPECT_EQ(sprite.width, c.width);
    EXPECT_EQ(sprite.height, c.height);
    EXPECT_EQ(sprite.texWidth, c.texWidth);
    EXPECT_EQ(sprite.texHeight, c.texHeight);
    EXPECT_FLOAT_EQ(sprite.uExtent, static_cast<float>(c.width) / c.texWidth);
    EXPECT_FLOAT_EQ(sprite.vExtent, static_cast<float>(c.height) / c.texHeight);
    GLint madeWidth = 0, madeHeight = 0;
    glBindTexture(GL_TEXTURE_2D, sprite.texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &madeWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &madeHeight);
    ForgetTextureBindings();
    EXPECT_EQ(madeWidth, c.texWidth);
    EXPECT_EQ(madeHeight, c.texHeight);
    EXPECT_EQ(screen->buffers.targets[0].spriteId, kBufferSprite);
  }
}

TEST_F(RenderTargetTest, TargetsThatCannotDrawAreNeverSelected) {
  const std::string logDir = imagetest::ScratchPath("target-log/");
  mkdir(logDir.c_str(), 0700);
  setenv("TMPDIR", logDir.c_str(), 1);
  std::remove(ErrorLogPath().c_str());

  RenderTarget never;
  EXPECT_FALSE(BindRenderTarget(never));  // no framebuffer: it would draw on the screen
  EXPECT_EQ(GetFramebufferBinding(), 0);
  EXPECT_FALSE(CreateRenderTarget(never, 0, 5, 0, false));
  EXPECT_EQ(never.framebuffer, 0u);
  // selecting a buffer again ends and binds it anew, without a complaint; a
  // target bound twice is refused with one
  screen->CreateScreenBuffer(5, kBufferSprite, 20, 20);
  screen->UseScreenBuffer(5);
  screen->UseScreenBuffer(5);
  EXPECT_FALSE(BindRenderTarget(screen->buffers.targets[5]));
  screen->EndScreenBuffer();
  const imagetest::Bytes log = imagetest::ReadBytes(ErrorLogPath());
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "can't create FBO for neg dims 0x5\n"
            "Trying to rebind the same FBO again. Need to end first\n");
  unsetenv("TMPDIR");

  for (int n : {-1, 7, 32, 1000}) {  // 7 was never made
    screen->UseScreenBuffer(n);
    EXPECT_EQ(screen->buffers.current, -1) << n;
  }
  // a buffer whose sprite was freed since has nothing left to draw into
  screen->FreeSprite(kBufferSprite);
  screen->UseScreenBuffer(5);
  EXPECT_EQ(screen->buffers.current, -1);
  EXPECT_EQ(GetFramebufferBinding(), 0);
}

// The attachment query names the buffer's own texture only while its
// framebuffer is bound: on the window, and with framebuffer objects off, it is 0.
TEST_F(RenderTargetTest, AttachedColourTextureIsTheBoundBuffersSprite) {
  EXPECT_EQ(GetAttachedColourTexture(), 0u);
  screen->CreateScreenBuffer(4, kBufferSprite, 24, 10);
  screen->UseScreenBuffer(4);
  ASSERT_TRUE(screen->DrawingOffscreen());
  EXPECT_EQ(GetAttachedColourTexture(), screen->sprites[kBufferSprite].texture);
  EXPECT_NE(GetAttachedColourTexture(), 0u);
  screen->EndScreenBuffer();
  EXPECT_EQ(GetAttachedColourTexture(), 0u);

  ForceNoFramebufferObjects(true);
  screen->UseScreenBuffer(4);
  EXPECT_FALSE(screen->DrawingOffscreen());
  EXPECT_EQ(GetAttachedColourTexture(), 0u);
  screen->EndScreenBuffer();
  ForceNoFramebufferObjects(false);
}

TEST_F(RenderTargetTest, SpritePixelsReadBackWithAndWithoutRenderTarget) {
  RgbaImage source = imagetest::PaintedImage(5, 3, [](int x, int y) {
    const int i = y * 5 + x;
    return std::array<uint8_t, 4>{static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 13),
                                  static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 128 : 255)};
  });
  ASSERT_TRUE(screen->SpriteFromImage(kPictureSprite, source, false));
  for (bool withoutTarget : {false, true}) {
    ForceNoFramebufferObjects(withoutTarget);
    RgbaImage read;
    ASSERT_TRUE(screen->ReadSpritePixels(kPictureSprite, read)) << withoutTarget;
    ASSERT_EQ(read.width, 5);
    ASSERT_EQ(read.height, 3);
    EXPECT_EQ(std::memcmp(read.pixels, source.pixels, 15 * 4), 0) << "without target: " << withoutTarget;
  }
  // a free slot reads nothing and leaves the image as it was
  RgbaImage kept;
  kept.Resize(2, 2);
  screen->FreeSprite(kPictureSprite);
  EXPECT_FALSE(screen->ReadSpritePixels(kPictureSprite, kept));
  EXPECT_EQ(kept.width, 2);
}

}  // namespace
