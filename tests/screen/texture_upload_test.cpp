// The texture rule: sizes, the flipped copy into the texture's lower-left corner,
// the averaged mip levels of the mip-mapped copy, and the normal-map filter.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/texture_upload.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(TextureSize, PowerOfTwoOfAtLeastSixteen) {
  struct Case {
    int32_t side, texture;
  } cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {300, 512}, {512, 512}, {513, 1024}, {16384, 16384}};
  for (const Case& c : cases) EXPECT_EQ(TextureSideFor(c.side), c.texture) << c.side;
}

TEST(TextureSize, PlanRunsToTheEdgeAndCutsAtTheLimit) {
  struct Case {
    int32_t imageW, imageH, x, y, w, h, limit;
    bool made;
    int32_t width, height, texWidth, texHeight;
  } cases[] = {
      {1, 1, 0, 0, 0, 0, 4096, true, 1, 1, 16, 16},
      {17, 300, 0, 0, 0, 0, 4096, true, 17, 300, 32, 512},
      {100, 40, 10, 8, 0, 0, 4096, true, 90, 32, 128, 32},  // 0 runs to the image's edge
      {100, 40, 0, 0, 20, 5, 4096, true, 20, 5, 32, 16},
      {5000, 20, 0, 0, 0, 0, 4096, true, 4096, 20, 4096, 32},  // cut at the limit
      {100, 40, 100, 0, 0, 0, 4096, false, 0, 0, 0, 0},        // nothing right of x
      {100, 40, 0, 0, -3, 4, 4096, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    UploadedTexture plan;
    ASSERT_EQ(PlanTextureUpload(c.imageW, c.imageH, c.x, c.y, c.w, c.h, c.limit, plan), c.made) << c.imageW;
    if (!c.made) continue;
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.texWidth, c.texWidth);
    EXPECT_EQ(plan.texHeight, c.texHeight);
  }
}

// --- reference of the mip-mapped copy, written straight from the rule ---

struct Level {
  int side;
  Bytes bytes;
  int At(int c, int r, int k) const { return bytes[(r * side + c) * 4 + k]; }
};

Level ReferenceNextLevel(const Level& p) {
  Level next{p.side / 2, Bytes(static_cast<size_t>(p.side / 2) * (p.side / 2) * 4)};
  const int s = next.side;
  for (int r = 0; r < s; ++r)
    for (int c = 0; c < s; ++c)
      for (int k = 0; k < 4; ++k) {
        int s0 = p.At(2 * c, 2 * r, k);
        int v;
        if (c < s - 1 && r < s - 1)
          v = (4 * s0 + 2 * p.At(2 * c + 1, 2 * r, k) + 2 * p.At(2 * c + 1, 2 * r + 2, k) + p.At(2 * c, 2 * r + 2, k)) / 9;
        else if (c < s - 1)
          v = (2 * s0 + p.At(2 * c + 1, 2 * r, k)) / 3;
        else if (r < s - 1)
          v = (2 * s0 + p.At(2 * c, 2 * r + 2, k)) / 3;
        else
          v = s0;
        next.bytes[(r * s + c) * 4 + k] = static_cast<uint8_t>(v);
      }
  return next;
}

// A 4 x 4 picture whose every byte differs, alpha included.
RgbaImage FourByFour() {
  RgbaImage image;
  image.Resize(4, 4);
  for (int i = 0; i < 4 * 4 * 4; ++i) image.pixels[i] = static_cast<uint8_t>(17 + i * 13);
  return image;
}

// The padded level 0 the rule makes of FourByFour: rows flipped into the lower
// left of a 16 x 16 block, transparent black elsewhere.
Level ExpectedLevelZero(const RgbaImage& image) {
  Level level{16, Bytes(16 * 16 * 4, 0)};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 4; ++k) level.bytes[((3 - j) * 16 + i) * 4 + k] = image.pixels[(j * 4 + i) * 4 + k];
  return level;
}

Bytes ReadTexture(uint32_t name, int level, int side) {
  Bytes bytes(static_cast<size_t>(side) * side * 4, 0xCD);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  ForgetTextureBindings();
  return bytes;
}

GLint TextureLevelSize(uint32_t name, int level, GLenum which) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
  ForgetTextureBindings();
  return value;
}

using TextureUpload = gltest::GlScreenTest;

TEST_F(TextureUpload, PlainTextureHoldsTheFlippedPictureInItsLowerLeftCorner) {
  RgbaImage image = FourByFour();
  uint32_t texture = 0;
  ASSERT_TRUE(UploadTexture(image, 0, 0, 0, 0, &texture, nullptr, false, false));
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(ReadTexture(texture, 0, 16), ExpectedLevelZero(image).bytes);

  // a second upload into the same name replaces the texture, keeping the name
  uint32_t again = texture;
  RgbaImage wide;
  wide.Resize(40, 2);
  ASSERT_TRUE(UploadTexture(wide, 0, 0, 0, 0, &again, nullptr, false, true));
  EXPECT_EQ(again, texture);
  EXPECT_EQ(TextureLevelSize(texture, 0, GL_TEXTURE_WIDTH), 64);
  EXPECT_EQ(TextureLevelSize(texture, 0, GL_TEXTURE_HEIGHT), 16);
  glDeleteTextures(1, &texture);
}

TEST_F(TextureUpload, MipLevelsFollowTheWeightedAverage) {
  RgbaImage image = FourByFour();
  uint32_t texture = 0, mipmapped = 0;
  ASSERT_TRUE(UploadTexture(image, 0, 0, 0, 0, &texture, &mipmapped, false, false));
  ASSERT_NE(mipmapped, 0u);
  Level level = ExpectedLevelZero(image);
  for (int n = 0; level.side > 0; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(TextureLevelSize(mipmapped, n, GL_TEXTURE_WIDTH), level.side);
    EXPECT_EQ(ReadTexture(mipmapped, n, level.side), level.bytes);
    if (level.side == 1) break;
    level = ReferenceNextLevel(level);
  }
  glDeleteTextures(1, &texture);
  glDeleteTextures(1, &mipmapped);
}

TEST_F(TextureUpload, MipCopyOfATallPictureStartsAsASquareOfPairAverages) {
  // 17 x 300 pads to 32 x 512; halving the height four times gives 32 x 32
  RgbaImage image;
  image.Resize(17, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 17; ++x) {
      uint8_t* p = image.pixels + (y * 17 + x) * 4;
      p[0] = static_cast<uint8_t>(y);
      p[1] = static_cast<uint8_t>(x * 15);
      p[2] = 200;
      p[3] = 255;
    }
  uint32_t texture = 0, mipmapped = 0;
  ASSERT_TRUE(UploadTexture(image, 0, 0, 0, 0, &texture, &mipmapped, false, false));
  EXPECT_EQ(TextureLevelSize(texture, 0, GL_TEXTURE_WIDTH), 32);
  EXPECT_EQ(TextureLevelSize(texture, 0, GL_TEXTURE_HEIGHT), 512);
  EXPECT_EQ(TextureLevelSize(mipmapped, 0, GL_TEXTURE_WIDTH), 32);
  EXPECT_EQ(TextureLevelSize(mipmapped, 0, GL_TEXTURE_HEIGHT), 32);

  // reference: the padded 32 x 512 block, rows halved pairwise four times
  Bytes block(32 * 512 * 4, 0);
  for (int j = 0; j < 300; ++j)
    for (int i = 0; i < 17; ++i)
      for (int k = 0; k < 4; ++k) block[((299 - j) * 32 + i) * 4 + k] = image.pixels[(j * 17 + i) * 4 + k];
  for (int rows = 512; rows > 32; rows /= 2) {
    Bytes half(static_cast<size_t>(32) * (rows / 2) * 4);
    for (int r = 0; r < rows / 2; ++r)
      for (int i = 0; i < 32 * 4; ++i)
        half[r * 128 + i] = static_cast<uint8_t>((block[2 * r * 128 + i] + block[(2 * r + 1) * 128 + i]) >> 1);
    block = half;
  }
  EXPECT_EQ(ReadTexture(mipmapped, 0, 32), block);
  glDeleteTextures(1, &texture);
  glDeleteTextures(1, &mipmapped);
}

TEST_F(TextureUpload, PartOfAnImageAndEmptyRectangles) {
  RgbaImage image = FourByFour();
  uint32_t texture = 0;
  // the 2 x 2 block at (1, 2): source row 2 lands on texture row 1
  ASSERT_TRUE(UploadTexture(image, 1, 2, 2, 2, &texture, nullptr, false, true));
  Bytes bytes = ReadTexture(texture, 0, 16);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bytes[(1 * 16 + 0) * 4 + k], image.pixels[(2 * 4 + 1) * 4 + k]);
    EXPECT_EQ(bytes[(0 * 16 + 1) * 4 + k], image.pixels[(3 * 4 + 2) * 4 + k]);
    EXPECT_EQ(bytes[(0 * 16 + 2) * 4 + k], 0);
  }
  // a rectangle reaching past the image takes only the pixels inside it
  ASSERT_TRUE(UploadTexture(image, 3, 3, 8, 8, &texture, nullptr, false, true));
  bytes = ReadTexture(texture, 0, 16);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes[(7 * 16 + 0) * 4 + k], image.pixels[(3 * 4 + 3) * 4 + k]);
  EXPECT_EQ(bytes[(7 * 16 + 1) * 4 + 3], 0);

  uint32_t unused = 0;
  EXPECT_FALSE(UploadTexture(image, 4, 0, 0, 0, &unused, nullptr, false, false));
  RgbaImage empty;
  EXPECT_FALSE(UploadTexture(empty, 0, 0, 0, 0, &unused, nullptr, false, false));
  EXPECT_EQ(unused, 0u);
  glDeleteTextures(1, &texture);
}

// --- normal map ---

TEST(NormalMap, FlatImagePointsStraightUpAndKeepsAlpha) {
  RgbaImage image;
  image.Resize(3, 2);
  for (int i = 0; i < 6; ++i) {
    image.pixels[i * 4 + 2] = 90;
    image.pixels[i * 4 + 3] = static_cast<uint8_t>(i * 40);
  }
  MakeNormalMap(image);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(image.pixels[i * 4 + 0], 127);
    EXPECT_EQ(image.pixels[i * 4 + 1], 127);
    EXPECT_EQ(image.pixels[i * 4 + 2], 255);
    EXPECT_EQ(image.pixels[i * 4 + 3], i * 40);
  }
}

TEST(NormalMap, SlopeTiltsAwayFromHigherNeighboursAcrossTheWrappedEdge) {
  // one high column at x = 0 of a 4 x 4 image: x = 1 has it on its left, x = 3
  // sees it on its right through the wrapped edge
  RgbaImage image;
  image.Resize(4, 4);
  for (int y = 0; y < 4; ++y) image.pixels[(y * 4) * 4 + 2] = 255;
  MakeNormalMap(image);
  auto red = [&](int x) { return image.pixels[(1 * 4 + x) * 4 + 0]; };
  // nx = 4 (left) gives (4 / sqrt(17) + 1) / 2 * 255 = 251
  EXPECT_EQ(red(1), 251);
  EXPECT_EQ(red(3), 3);
  EXPECT_EQ(red(2), 127);
  EXPECT_EQ(image.pixels[(1 * 4 + 1) * 4 + 1], 127);  // no slope along y
}

}  // namespace
