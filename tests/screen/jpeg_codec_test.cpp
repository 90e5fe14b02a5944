// The JPEG glue: grey and colour decoding from disk and "mem://", the B, G, R
// input order of the writer, damaged and oversized files, and LoadJpegImage.
#include "runtime/screen/jpeg_codec.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "runtime/files/error_log.h"
#include "runtime/screen/rgba_image.h"
#include "tests/screen/image_test_support.h"
#include "tests/screen/jpeg_test_encoder.h"

namespace {

using imagetest::Bytes;
using imagetest::MemoryFile;

// A flat picture in any colour space, encoded through libjpeg into memory.
Bytes EncodeFlatJpeg(int width, int height, int components, J_COLOR_SPACE space, uint8_t value) {
  // Every sample of every component gets the same value, so lossy compression can shift it only
  // slightly and the tests can use tight tolerances.
  return jpegtest::EncodeJpeg(width, height, components, space, false, [value](size_t, JDIMENSION) { return value; });
}

struct Decoded {
  bool ok;
  int32_t width = 0, height = 0, components = 0;
  std::unique_ptr<uint8_t[]> pixels;
};

Decoded Decode(const char* name) {
  Decoded d;
  // Starting from a non-null address shows whether the loader really writes null on failure; a
  // pointer preset to null would hide a loader that leaves it untouched.
  uint8_t* pixels = reinterpret_cast<uint8_t*>(&d);  // must come back null on failure
  d.ok = LoadJpegFile(name, &d.width, &d.height, &d.components, &pixels);
  // The loader's array passes to the unique_ptr, which frees it with delete[].
  d.pixels.reset(pixels);
  return d;
}

TEST(JpegGlue, GreyAndColourFilesDecodeFromDiskAndMemory) {
  const std::string colourPath = imagetest::ScratchPath("colour.jpg");
  std::vector<uint8_t> bgra;
  for (int i = 0; i < 16 * 8; ++i) bgra.insert(bgra.end(), {10, 20, 30, 255});
  ASSERT_TRUE(SaveJpegFile(colourPath.c_str(), bgra.data(), 16, 8));
  const Bytes colour = imagetest::ReadBytes(colourPath);
  const Bytes grey = EncodeFlatJpeg(9, 5, 1, JCS_GRAYSCALE, 100);
  const std::string greyPath = imagetest::ScratchPath("grey.jpg");
  imagetest::WriteBytes(greyPath, grey);
  // The names stay valid only while these objects live, so they are declared outside the loops
  // that decode through them.
  MemoryFile colourBlock(colour), greyBlock(grey);

  for (const char* name : {colourPath.c_str(), colourBlock.Name()}) {
    SCOPED_TRACE(name);
    Decoded d = Decode(name);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.components, 3);
    ASSERT_EQ(d.width, 16);
    ASSERT_EQ(d.height, 8);
    // the writer takes B, G, R: the pixel (10, 20, 30) is the colour R 30, G 20, B 10
    for (int i = 0; i < 16 * 8; ++i) {
      EXPECT_NEAR(d.pixels[i * 3], 30, 3);
      EXPECT_NEAR(d.pixels[i * 3 + 1], 20, 3);
      EXPECT_NEAR(d.pixels[i * 3 + 2], 10, 3);
    }
  }
  for (const char* name : {greyPath.c_str(), greyBlock.Name()}) {
    SCOPED_TRACE(name);
    Decoded d = Decode(name);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.components, 1);
    ASSERT_EQ(d.width, 9);
    // Grey comes as one byte per pixel. At width 9, checking 45 bytes in a row also shows that
    // rows follow each other without padding.
    for (int i = 0; i < 9 * 5; ++i) EXPECT_NEAR(d.pixels[i], 100, 1);
  }
}

// Offset of the frame header's height field (SOF0: FF C0, length, precision).
size_t FrameSizeOffset(const Bytes& jpeg) {
  // From the marker at i, two marker bytes, two length bytes and one precision byte put the height
  // at i + 5 and the width at i + 7. The loop bound keeps all of them inside the data. A real
  // result is at least 5, so 0 can mean not found.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i + 5;
  }
  return 0;
}

TEST(JpegGlue, DamagedForeignAndOversizedFilesFailAndTheProgramGoesOn) {
  const Bytes good = EncodeFlatJpeg(32, 32, 3, JCS_RGB, 77);
  Bytes huge = good;
  const size_t size = FrameSizeOffset(huge);
  ASSERT_NE(size, 0u);
  // Both sizes are stored high byte first: 0x4E * 256 + 0x20 = 19968 + 32 = 20000. Height takes
  // the first two bytes and width the next two.
  huge[size] = huge[size + 2] = 0x4E;  // 20000 x 20000: refused before any allocation
  huge[size + 1] = huge[size + 3] = 0x20;
  struct Case {
    const char* label;
    Bytes file;
  } cases[] = {
      {"foreign", {'B', 'M', 1, 2, 3, 4, 5, 6}},
      {"empty", {}},
      {"header cut", Bytes(good.begin(), good.begin() + 40)},
      {"20000 x 20000", huge},
  };
  for (const Case& c : cases) {
    const std::string path = imagetest::ScratchPath("bad.jpg");
    imagetest::WriteBytes(path, c.file);
    MemoryFile block(c.file);
    // Each bad file goes through both sources, disk and memory, and has to fail the same way.
    for (const char* name : {path.c_str(), block.Name()}) {
      SCOPED_TRACE(std::string(c.label) + " " + name);
      Decoded d = Decode(name);
      EXPECT_FALSE(d.ok);
      EXPECT_EQ(d.pixels, nullptr);
    }
  }
  // Names that give no readable file: an empty one, a missing file and a directory.
  for (const std::string& name : {std::string(""), imagetest::ScratchPath("missing.jpg"), imagetest::ScratchDir()}) {
    EXPECT_FALSE(Decode(name.c_str()).ok) << name;
  }
  // One good decode after all the failures shows that the error path left the decoder usable.
  MemoryFile block(good);
  EXPECT_TRUE(Decode(block.Name()).ok);
}

TEST(JpegGlue, WriterRefusesMemoryNamesEmptyPicturesAndUnwritablePaths) {
  const uint8_t pixel[4] = {1, 2, 3, 255};
  EXPECT_FALSE(SaveJpegFile("mem://       4.      1234567890", pixel, 1, 1));
  EXPECT_FALSE(SaveJpegFile(imagetest::ScratchPath("none/x.jpg").c_str(), pixel, 1, 1));
  EXPECT_FALSE(SaveJpegFile(imagetest::ScratchPath("zero.jpg").c_str(), pixel, 0, 1));
  // A refused picture must not leave an empty file behind, so the size has to be checked before
  // the file is opened.
  EXPECT_FALSE(imagetest::FileExists(imagetest::ScratchPath("zero.jpg")));
}

// --- into an RgbaImage ---

class JpegImage : public ::testing::Test {
 protected:
  void SetUp() override {
    logDir = imagetest::ScratchPath("log/");
    // From the second test on the directory already exists and mkdir fails, which does no harm.
    mkdir(logDir.c_str(), 0700);
    setenv("TMPDIR", logDir.c_str(), 1);
    // The old log is removed because the tests compare its whole text, and lines from an earlier
    // test would break that.
    std::remove(ErrorLogPath().c_str());
  }
  void TearDown() override { unsetenv("TMPDIR"); }
  std::string logDir;
};

TEST_F(JpegImage, GreyAndColourFillTheImageWithoutAlpha) {
  MemoryFile grey(EncodeFlatJpeg(4, 2, 1, JCS_GRAYSCALE, 60));
  MemoryFile colour(EncodeFlatJpeg(4, 2, 3, JCS_RGB, 200));
  for (const char* name : {grey.Name(), colour.Name()}) {
    RgbaImage image;
    ASSERT_TRUE(LoadJpegImage(image, name));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hasAlpha, 0);
    // This compares pointers, not text, and so relies on Name() returning the same pointer on each
    // call.
    const int expected = name == grey.Name() ? 60 : 200;
    for (int i = 0; i < 8; ++i) {
      // A grey sample is repeated in red, green and blue, so one expected value serves both
      // pictures; alpha is filled with 255 because JPEG carries none.
      EXPECT_NEAR(image.pixels[i * 4], expected, 2);
      EXPECT_NEAR(image.pixels[i * 4 + 1], expected, 2);
      EXPECT_NEAR(image.pixels[i * 4 + 2], expected, 2);
      EXPECT_EQ(image.pixels[i * 4 + 3], 255);
    }
  }
}

TEST_F(JpegImage, UnsupportedComponentCountIsLoggedAndFails) {
  MemoryFile twoComponents(EncodeFlatJpeg(8, 8, 2, JCS_UNKNOWN, 50));
  RgbaImage image;
  EXPECT_FALSE(LoadJpegImage(image, twoComponents.Name()));
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(LastImageError(), "Channels: 2 not supported!");
  // LoadJpegImage only keeps its message for LastImageError, while LoadImageFile writes it to the
  // log with the file name. The exact comparison below also shows that the first call logged
  // nothing.
  EXPECT_FALSE(LoadImageFile(image, twoComponents.Name(), kNoColourKey));
  const Bytes log = imagetest::ReadBytes(ErrorLogPath());
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "can't read the picture " + std::string(twoComponents.Name()) + ": JPEG: Channels: 2 not supported!\n");
}

TEST_F(JpegImage, LibraryWarningsGoToTheErrorLogWithTheNameNotToStandardError) {
  const Bytes whole = EncodeFlatJpeg(32, 32, 3, JCS_RGB, 90);
  // The last two bytes are the end-of-image marker. libjpeg treats its absence as a warning and
  // goes on, so the load succeeds and only the log tells of it.
  MemoryFile cut(Bytes(whole.begin(), whole.end() - 2));  // no end marker
  RgbaImage image;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadJpegImage(image, cut.Name()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const Bytes log = imagetest::ReadBytes(ErrorLogPath());
  EXPECT_EQ(std::string(log.begin(), log.end()), "JPEG: " + std::string(cut.Name()) + ": Premature end of JPEG file\n");
}

TEST_F(JpegImage, SavedJpegRoundTripsWithinToleranceAndLeavesTheImageAlone) {
  RgbaImage image = imagetest::PaintedImage(32, 16, [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 16), 40, 255};
  });
  // The writer wants B, G, R while the image holds R, G, B, A. The copy shows that saving swaps
  // the channels without leaving them swapped in the caller's image.
  const Bytes before(image.pixels, image.pixels + 32 * 16 * 4);
  // Both names must select the JPEG writer: an ending in mixed case, and one with another
  // character in place of the dot.
  for (const char* fileName : {"saved.JpG", "savedxjpg"}) {
    const std::string path = imagetest::ScratchPath(fileName);
    ASSERT_TRUE(SaveImageFile(path.c_str(), image));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + before.size()), before);
    RgbaImage back;
    ASSERT_TRUE(LoadJpegImage(back, path.c_str()));
    ASSERT_EQ(back.width, 32);
    ASSERT_EQ(back.height, 16);
    int worst = 0;
    // The largest difference over all bytes is taken, alpha included. A gradient loses more in
    // compression than a flat picture, hence the wide limit of 24; swapped red and blue would go
    // far beyond it.
    for (size_t i = 0; i < before.size(); ++i) worst = std::max(worst, std::abs(back.pixels[i] - before[i]));
    EXPECT_LE(worst, 24) << fileName;
  }
}

}  // namespace
