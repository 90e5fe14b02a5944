// The RgbaImage resize rule, the colour bleed, size doubling and the choice of
// writer by the name's ending.
#include "runtime/screen/rgba_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/platform/paths.h"
#include "tests/screen/image_test_support.h"

namespace {

using imagetest::Bytes;
using imagetest::PixelAt;

TEST(RgbaImageResize, ReusesALargeEnoughBlockAndZeroesIt) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(4, 4));
  EXPECT_EQ(image.capacity, 64);
  image.hasAlpha = 0;
  image.pixels[5] = 9;
  uint8_t* block = image.pixels;
  ASSERT_TRUE(image.Resize(2, 3));  // smaller: same block, flag kept, zeroed
  EXPECT_EQ(image.pixels, block);
  EXPECT_EQ(image.capacity, 64);
  EXPECT_EQ(image.hasAlpha, 0);
  EXPECT_EQ(image.pixels[5], 0);
  ASSERT_TRUE(image.Resize(5, 4));  // larger: a new block sets the flag again
  EXPECT_EQ(image.capacity, 80);
  EXPECT_EQ(image.hasAlpha, 1);
  EXPECT_FALSE(image.Resize(kMaxImageSide, kMaxImageSide));  // over the byte cap
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0);
  EXPECT_FALSE(image.Resize(-1, 2));
}

TEST(RgbaImageBleed, TransparentPixelsTakeTheMeanOfOpaqueInnerNeighbours) {
  // 4 x 4: opaque inner pixels (1,1) and (2,1); everything else transparent,
  // except an opaque border pixel (0,0) that must not count
  RgbaImage image;
  ASSERT_TRUE(image.Resize(4, 4));
  auto set = [&](int x, int y, std::vector<int> c) {
    for (int i = 0; i < 4; ++i) image.pixels[(y * 4 + x) * 4 + i] = static_cast<uint8_t>(c[i]);
  };
  set(0, 0, {250, 250, 250, 255});
  set(1, 1, {10, 20, 30, 255});
  set(2, 1, {21, 40, 60, 128});
  set(3, 3, {99, 99, 99, 0});
  BleedTransparentColours(image);
  EXPECT_EQ(PixelAt(image.pixels, 4, 1, 0), (std::vector<int>{15, 30, 45, 0}));  // both, truncated
  EXPECT_EQ(PixelAt(image.pixels, 4, 0, 1), (std::vector<int>{10, 20, 30, 0}));  // (0,0) is on the border
  EXPECT_EQ(PixelAt(image.pixels, 4, 3, 2), (std::vector<int>{21, 40, 60, 0}));
  EXPECT_EQ(PixelAt(image.pixels, 4, 3, 3), (std::vector<int>{0, 0, 0, 0}));  // no opaque neighbour
  EXPECT_EQ(PixelAt(image.pixels, 4, 0, 0), (std::vector<int>{250, 250, 250, 255}));
}

TEST(RgbaImageDouble, EachPixelBecomesTwoByTwo) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(2, 1));
  const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(pixels, pixels + 8, image.pixels);
  ASSERT_TRUE(DoubleImageSize(image));
  ASSERT_EQ(image.width, 4);
  ASSERT_EQ(image.height, 2);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(PixelAt(image.pixels, 4, 1, y), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(PixelAt(image.pixels, 4, 2, y), (std::vector<int>{5, 6, 7, 8}));
  }
  RgbaImage wide;
  ASSERT_TRUE(wide.Resize(kMaxImageSide, 1));
  EXPECT_FALSE(DoubleImageSize(wide));
  EXPECT_EQ(wide.width, kMaxImageSide);
}

TEST(SaveImageFile, EndingChoosesTheWriter) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(2, 2));
  for (int i = 3; i < 16; i += 4) image.pixels[i] = 255;
  const Bytes png = {0x89, 'P', 'N', 'G'}, jpeg = {0xFF, 0xD8, 0xFF}, bmp = {'B', 'M'};
  struct Case {
    const char* name;
    const Bytes& start;
  } cases[] = {
      {"a.PNG", png}, {"x.png", png},   {".png", bmp},  {"apng", bmp}, {"b.JpG", jpeg},
      {"cxjpg", jpeg}, {"jpg", jpeg},   {"d.jpeg", bmp}, {"e.bmp", bmp}, {"f.txt", bmp},
  };
  // bare names, so that the length rules see only the name
  const std::string home = platform::CurrentDir();
  mkdir(imagetest::ScratchPath("ending").c_str(), 0700);
  ASSERT_TRUE(platform::SetCurrentDir(imagetest::ScratchPath("ending")));
  for (const Case& c : cases) {
    ASSERT_TRUE(SaveImageFile(c.name, image)) << c.name;
    const Bytes written = imagetest::ReadBytes(c.name);
    ASSERT_GE(written.size(), c.start.size()) << c.name;
    EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<long>(c.start.size())), c.start) << c.name;
  }
  platform::SetCurrentDir(home);
  for (const char* name : {"mem://       4.      1234567890", "mem://x.png", "mem://x.jpg", "mem://x.bmp"}) {
    EXPECT_FALSE(SaveImageFile(name, image)) << name;
  }
  EXPECT_FALSE(imagetest::FileExists("mem:"));
  EXPECT_FALSE(SaveImageFile(nullptr, image));
}

}  // namespace
