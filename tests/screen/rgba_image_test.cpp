// The RgbaImage resize rule, the colour bleed, size doubling, the choice of
// writer by the name's ending, and the choice of reader by the first bytes with
// the one log line of a failed load.
#include "runtime/screen/rgba_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/files/error_log.h"
#include "runtime/platform/paths.h"
#include "tests/platform/saved_environment.h"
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

// A damaged file is reported once, by the reader its first bytes ask for: a cut
// PNG or a file of noise must not come out as some other reader's complaint.
TEST(LoadImageFile, AFailedLoadLogsOneLineWithTheFileAndItsReadersReason) {
  envtest::SavedEnvironment environment{"TMPDIR"};
  const std::string logDir = imagetest::ScratchPath("loader-log/");
  mkdir(logDir.c_str(), 0700);
  setenv("TMPDIR", logDir.c_str(), 1);

  const RgbaImage picture = imagetest::PaintedImage(24, 16, [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 90, 255};
  });
  auto encoded = [&](const char* name) {
    const std::string path = imagetest::ScratchPath(name);
    RgbaImage copy;
    EXPECT_TRUE(copy.Resize(picture.width, picture.height));
    std::copy_n(picture.pixels, picture.width * picture.height * 4, copy.pixels);
    EXPECT_TRUE(SaveImageFile(path.c_str(), copy));
    return imagetest::ReadBytes(path);
  };
  const Bytes png = encoded("good.png"), bmp = encoded("good.bmp"), jpeg = encoded("good.jpg");
  auto cut = [](const Bytes& file, size_t keep) { return Bytes(file.begin(), file.begin() + static_cast<long>(keep)); };
  Bytes noise(png.size());
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 197 + 71) ^ (i >> 3));
  noise[0] = 0x47, noise[1] = 0xED, noise[2] = 0x10, noise[3] = 0x02;
  Bytes bmpTwoBits = bmp;
  bmpTwoBits[28] = 2;
  Bytes jpegNoImage = cut(jpeg, 2);
  jpegNoImage.insert(jpegNoImage.end(), {0xFF, 0x01, 0, 4, 0, 0});

  const char* const kNoLine = nullptr;
  struct Case {
    const char* label;
    Bytes file;  // empty with missing set: no file at all
    const char* reason;  // what follows the name (libraries' own texts: its start); null when it loads
    ImageReaders readers = ImageReaders::kAny;
    bool missing = false;
  } const cases[] = {
      {"good PNG", png, kNoLine},
      {"good BMP", bmp, kNoLine},
      {"good JPEG", jpeg, kNoLine},
      {"PNG cut in half", cut(png, png.size() / 2), "PNG: the file is cut short"},
      {"PNG cut in its header", cut(png, 20), "PNG: the file is cut short"},
      {"noise", noise, "not a BMP, PNG or JPEG picture: it starts with 0x47 0xed 0x10 0x02"},
      {"one byte", {0x47}, "not a BMP, PNG or JPEG picture: it starts with 0x47"},
      {"empty", {}, "the file is empty"},
      {"missing", {}, "the file can't be opened", ImageReaders::kAny, true},
      {"BMP cut", cut(bmp, bmp.size() - 1), "BMP: the file is cut short"},
      {"BMP of 2 bits per pixel", bmpTwoBits, "BMP: 2 bits per pixel are not supported"},
      {"JPEG of no image (its warning on the way is not logged)", jpegNoImage, "JPEG: "},
      {"JPEG where only BMP and PNG are read", jpeg, "JPEG: a JPEG picture is not read here",
       ImageReaders::kBmpOrPng},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = imagetest::ScratchPath("picture.png");
    std::remove(path.c_str());
    if (!c.missing) imagetest::WriteBytes(path, c.file);
    std::remove(ErrorLogPath().c_str());
    RgbaImage image;
    ASSERT_TRUE(image.Resize(2, 2));
    const bool loaded = LoadImageFile(image, path.c_str(), kNoColourKey, c.readers);
    const Bytes logBytes = imagetest::ReadBytes(ErrorLogPath());
    const std::string log(logBytes.begin(), logBytes.end());
    if (c.reason == kNoLine) {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(image.width, 24);
      EXPECT_EQ(log, "");
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(image.pixels, nullptr);
    const std::string start = "can't read the picture " + path + ": " + c.reason;
    EXPECT_EQ(log.compare(0, start.size(), start), 0) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.back(), '\n');
  }
  // nothing was asked for: no line
  std::remove(ErrorLogPath().c_str());
  RgbaImage image;
  EXPECT_FALSE(LoadImageFile(image, "", kNoColourKey));
  EXPECT_FALSE(imagetest::FileExists(ErrorLogPath()));
}

}  // namespace
