// The PNG glue: transformations to 8-bit grey, RGB or RGBA for every colour type
// and depth, disk and "mem://" sources, damaged and oversized files, the writer,
// and LoadPngImage's mapping into an RgbaImage.
#include "runtime/screen/png_codec.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/screen/rgba_image.h"
#include "tests/screen/image_test_support.h"

namespace {

using imagetest::Bytes;
using imagetest::MemoryFile;
using imagetest::PixelAt;

// --- a test-side PNG writer ---

struct PngFixture {
  // The test cases fill these fields by position and leave off the tail, so the field order and
  // the defaults below matter to them.
  int width;
  int height;
  int colourType;
  int bitDepth;
  Bytes rows;  // packed as stored: sub-byte samples from the high bits, 16-bit big-endian
  std::vector<png_color> palette = {};
  Bytes paletteAlpha = {};    // tRNS of a palette image
  // -1 means no tRNS chunk, since 0 is a valid grey value to make transparent.
  int greyTransparent = -1;   // tRNS of a grey image
  bool interlaced = false;
};

// libpng calls this for each piece of output; the io pointer is the Bytes given to
// png_set_write_fn, so the file grows there in order.
void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// No C++ object lives in this frame, so libpng may jump out of it.
bool WritePngFixture(const PngFixture* fixture, png_bytepp rowPointers, Bytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in the calls below jumps back here with a non-zero result, and the fixture is
  // reported as failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToBytes, nullptr);
  png_set_IHDR(png, info, fixture->width, fixture->height, fixture->bitDepth, fixture->colourType,
               fixture->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The optional chunks must be set before png_write_info, which writes them ahead of the image
  // data.
  if (!fixture->palette.empty()) {
    png_set_PLTE(png, info, fixture->palette.data(), static_cast<int>(fixture->palette.size()));
  }
  if (!fixture->paletteAlpha.empty()) {
    png_set_tRNS(png, info, fixture->paletteAlpha.data(), static_cast<int>(fixture->paletteAlpha.size()), nullptr);
  }
  if (fixture->greyTransparent >= 0) {
    png_color_16 grey = {};
    grey.gray = static_cast<png_uint_16>(fixture->greyTransparent);
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  // png_write_image runs the Adam7 passes itself, so interlaced fixtures also pass their rows in
  // plain top-to-bottom order.
  png_write_image(png, rowPointers);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Bytes EncodePng(const PngFixture& fixture) {
  // The row length comes from the data, not from width and depth, so rows must hold whole rows and
  // height must not be 0. The 1 x 2 picture of 16-bit RGB has 12 bytes, hence 6 per row.
  const size_t rowBytes = fixture.rows.size() / static_cast<size_t>(fixture.height);
  std::vector<png_bytep> rowPointers;
  // libpng takes non-const row pointers, so they point into a copy, which must not be resized
  // while they are in use.
  Bytes rows = fixture.rows;
  for (int y = 0; y < fixture.height; ++y) rowPointers.push_back(rows.data() + y * rowBytes);
  Bytes out;
  EXPECT_TRUE(WritePngFixture(&fixture, rowPointers.data(), &out));
  return out;
}

Bytes Noise(size_t n, uint32_t seed) {
  Bytes bytes(n);
  for (uint8_t& b : bytes) {
    // A linear congruential generator: the same seed always gives the same bytes, and the unsigned
    // arithmetic wraps harmlessly. The output uses bits 16 to 23 because the lowest bits of such a
    // generator repeat after very few steps.
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// Reads a PNG through the glue as LoadPngImage does; returns the rows' bytes.
struct Decoded {
  // True only if both the header and all rows were read; bytes stays empty otherwise.
  bool ok = false;
  int32_t width = 0, height = 0, rowBytes = 0, channels = 0;
  Bytes bytes;
};

Decoded DecodeThroughGlue(const char* name) {
  Decoded d;
  if (ReadPngFile(name, &d.width, &d.height, &d.rowBytes, &d.channels)) {
    // The caller owns the pixel block and sizes it from what ReadPngFile reported; PngReadAllRows
    // fills in the row pointers as well as the pixels.
    Bytes block(static_cast<size_t>(d.rowBytes) * d.height);
    std::vector<uint8_t*> rows(static_cast<size_t>(d.height));
    d.ok = PngReadAllRows(block.data(), rows.data());
    if (d.ok) d.bytes = block;
  }
  // Closing is done on every path, including after a failed open or a failed row read.
  PngCloseReader();
  return d;
}

int OpenFileCount() {
  // The count includes the dot entries and the descriptor opendir itself uses. They are the same
  // on every call, so only differences between two counts mean anything.
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir != nullptr && readdir(dir) != nullptr) ++count;
  if (dir != nullptr) closedir(dir);
  return count;
}

// --- reading ---

TEST(PngGlue, EveryColourTypeArrivesAsEightBitGreyRgbOrRgba) {
  const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  // Sub-byte samples are unpacked from the high bits: 0x1B is 00 01 10 11, so palette entries 0 to
  // 3, or as 2-bit grey 0, 85, 170, 255 (times 85). 4-bit grey scales by 17, so 5 gives 85, and
  // the last nibble of the 3-pixel row is padding. 16-bit samples keep only their high byte:
  // 0x00FF becomes 0, not 1. Two-channel results are refused, whether the alpha is stored or comes
  // from tRNS.
  struct Case {
    const char* label;
    PngFixture fixture;
    bool ok;
    int channels;
    Bytes expected;  // all rows, rowBytes = width x channels
  } cases[] = {
      {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0}, palette}, true, 3, {70, 80, 90, 10, 20, 30}},
      {"palette with tRNS", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, palette, {255, 0}}, true, 4,
       {40, 50, 60, 0, 10, 20, 30, 255}},
      {"2-bit palette", {4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x1B}, palette}, true, 3,
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
      {"16-bit RGB", {1, 2, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x01, 0, 0xFF, 1, 0, 2, 0}}, true,
       3, {0x12, 0xAB, 0xFF, 0, 1, 2}},
      {"1-bit grey", {8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA5}}, true, 1, {255, 0, 255, 0, 0, 255, 0, 255}},
      {"2-bit grey", {4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}}, true, 1, {0, 85, 170, 255}},
      {"4-bit grey", {3, 1, PNG_COLOR_TYPE_GRAY, 4, {0x05, 0xF0}}, true, 1, {0, 85, 255}},
      {"8-bit RGBA", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}}, true, 4, {1, 2, 3, 4}},
      {"grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 9}}, false, 0, {}},
      {"grey with tRNS becomes grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY, 8, {9}, {}, {}, 9}, false, 0, {}},
  };
  for (Case& c : cases) {
    const Bytes file = EncodePng(c.fixture);
    const std::string path = imagetest::ScratchPath("case.png");
    imagetest::WriteBytes(path, file);
    MemoryFile block(file);
    for (const char* name : {path.c_str(), block.Name()}) {
      // This compares addresses, not text, which works because path is not changed inside the
      // loop.
      SCOPED_TRACE(std::string(c.label) + (name == path.c_str() ? " (disk)" : " (mem://)"));
      // Standard output is captured to check that the glue prints nothing, for refused pictures
      // too.
      testing::internal::CaptureStdout();
      Decoded d = DecodeThroughGlue(name);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      ASSERT_EQ(d.ok, c.ok);
      if (!c.ok) continue;
      EXPECT_EQ(d.width, c.fixture.width);
      EXPECT_EQ(d.height, c.fixture.height);
      EXPECT_EQ(d.channels, c.channels);
      EXPECT_EQ(d.rowBytes, c.fixture.width * c.channels);
      EXPECT_EQ(d.bytes, c.expected);
    }
  }
}

TEST(PngGlue, InterlacedPicturesArriveInRowOrder) {
  // At 9 x 7 all seven Adam7 passes contain pixels and neither side is a multiple of 8; noise
  // makes a misplaced pixel show up.
  PngFixture fixture{9, 7, PNG_COLOR_TYPE_RGB, 8, Noise(9 * 7 * 3, 5)};
  fixture.interlaced = true;
  MemoryFile block(EncodePng(fixture));
  Decoded d = DecodeThroughGlue(block.Name());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.bytes, fixture.rows);
}

TEST(PngGlue, DamagedAndTruncatedFilesFailAndTheNextReadWorks) {
  const PngFixture fixture{32, 32, PNG_COLOR_TYPE_RGB, 8, Noise(32 * 32 * 3, 9)};
  const Bytes good = EncodePng(fixture);
  Bytes badCrc = good;
  badCrc[good.size() / 2] ^= 0x40;  // inside the image data
  // The cuts fall at different stages. Three bytes end inside the 8-byte signature, and 30 end
  // inside the checksum of the header chunk, which closes at byte 33. The last 12 bytes are the
  // whole IEND chunk, so without them the pixels are complete and the file must still fail.
  struct Case {
    const char* label;
    Bytes file;
  } cases[] = {
      {"three bytes", Bytes(good.begin(), good.begin() + 3)},
      {"header cut", Bytes(good.begin(), good.begin() + 30)},
      {"image data cut", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"end chunk missing", Bytes(good.begin(), good.end() - 12)},
      {"damaged image data", badCrc},
      {"bytes 1 to 3 not PNG", [&] { Bytes b = good; b[2] = 'X'; return b; }()},
  };
  for (const Case& c : cases) {
    const std::string path = imagetest::ScratchPath("bad.png");
    imagetest::WriteBytes(path, c.file);
    MemoryFile block(c.file);
    for (const char* name : {path.c_str(), block.Name()}) {
      SCOPED_TRACE(std::string(c.label) + (name == path.c_str() ? " (disk)" : " (mem://)"));
      RgbaImage image;
      EXPECT_FALSE(LoadPngImage(image, name, kNoColourKey));
    }
  }
  // After twelve failed loads, six files each by two names, a good picture must still decode, so a
  // failure may leave no state behind that disturbs the next read.
  MemoryFile block(good);
  Decoded d = DecodeThroughGlue(block.Name());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.bytes, fixture.rows);
}

TEST(PngGlue, ForeignFilesAreRefusedBeforeLibpngAndLeaveNothingOpen) {
  const std::string path = imagetest::ScratchPath("foreign.png");
  imagetest::WriteBytes(path, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});
  const int before = OpenFileCount();
  int32_t w, h, rowBytes, channels;
  EXPECT_FALSE(ReadPngFile(path.c_str(), &w, &h, &rowBytes, &channels));
  // Counted before any close call, so the refusal itself must have closed the file.
  EXPECT_EQ(OpenFileCount(), before);  // no PngCloseReader needed
  // The scratch directory is a case of its own: on Linux fopen can open a directory for reading,
  // and only the read then fails.
  for (const std::string& name : {std::string(""), imagetest::ScratchPath("missing.png"), imagetest::ScratchDir(),
                                  std::string("mem://       4.               0")}) {
    EXPECT_FALSE(ReadPngFile(name.c_str(), &w, &h, &rowBytes, &channels)) << name;
  }
  // Closing with no read open must be harmless.
  PngCloseReader();
  EXPECT_EQ(OpenFileCount(), before);
}

TEST(PngGlue, PicturesOverTheSideLimitAreRefused) {
  // One bit per pixel keeps the oversized row small. Its length is the width rounded up to whole
  // bytes, (side + 1 + 7) / 8; with a limit of 16, 17 pixels would need 3 bytes.
  const PngFixture wide{kMaxImageSide + 1, 1, PNG_COLOR_TYPE_GRAY, 1, Bytes((kMaxImageSide + 8) / 8, 0)};
  MemoryFile block(EncodePng(wide));
  RgbaImage image;
  EXPECT_FALSE(LoadPngImage(image, block.Name(), kNoColourKey));
}

TEST(PngGlue, AnOpenReadIsReleasedByTheNextRead) {
  MemoryFile block(EncodePng({2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4}}));
  int32_t w, h, rowBytes, channels;
  ASSERT_TRUE(ReadPngFile(block.Name(), &w, &h, &rowBytes, &channels));
  // Opened again without a close in between; the rows read below must come from this second read.
  ASSERT_TRUE(ReadPngFile(block.Name(), &w, &h, &rowBytes, &channels));  // leak check covers the first
  Bytes rows(4);
  uint8_t* pointers[2];
  ASSERT_TRUE(PngReadAllRows(rows.data(), pointers));
  EXPECT_EQ(rows, (Bytes{1, 2, 3, 4}));
  PngCloseReader();
  // After the close the reader must report failure instead of using the released state.
  EXPECT_FALSE(PngReadAllRows(rows.data(), pointers));  // nothing open any more
}

// --- into an RgbaImage ---

TEST(PngImage, GreyRgbAndRgbaMapToRgbaWithTheKeyOnlyWithoutAlpha) {
  // Red is in the low byte of the key, blue in the third.
  const int32_t key = 0x302010;  // R 0x10, G 0x20, B 0x30
  // A pixel equal to the key becomes 0, 0, 0, 0, while one that differs by a single step in blue
  // stays opaque. hasAlpha stays 0 even then, as it tells whether the file had alpha. With alpha
  // in the file the key is ignored, and palette pixels are compared by their colour, not their
  // index.
  struct Case {
    const char* label;
    PngFixture fixture;
    uint8_t hasAlpha;
    std::vector<std::vector<int>> pixels;
  } cases[] = {
      {"grey", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x10, 200}}, 0, {{16, 16, 16, 255}, {200, 200, 200, 255}}},
      {"RGB with the key", {2, 1, PNG_COLOR_TYPE_RGB, 8, {0x10, 0x20, 0x30, 0x10, 0x20, 0x31}}, 0,
       {{0, 0, 0, 0}, {0x10, 0x20, 0x31, 255}}},
      {"RGBA never keyed", {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {0x10, 0x20, 0x30, 7, 1, 2, 3, 255}}, 1,
       {{0x10, 0x20, 0x30, 7}, {1, 2, 3, 255}}},
      {"palette keyed as RGB", {1, 1, PNG_COLOR_TYPE_PALETTE, 8, {0}, {{0x10, 0x20, 0x30}}}, 0, {{0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFile block(EncodePng(c.fixture));
    RgbaImage image;
    ASSERT_TRUE(LoadPngImage(image, block.Name(), key));
    ASSERT_EQ(image.width, c.fixture.width);
    ASSERT_EQ(image.height, 1);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    for (int x = 0; x < image.width; ++x) EXPECT_EQ(PixelAt(image.pixels, image.width, x, 0), c.pixels[x]);
  }
}

// --- writing ---

TEST(PngWriter, RoundTripGivesFourChannelsAndTheSameBytes) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(7, 5));
  // The alpha bytes are noise too, so a writer or reader that multiplied colours by alpha, or
  // dropped colour under low alpha, would fail the comparison.
  const Bytes noise = Noise(7 * 5 * 4, 3);
  std::memcpy(image.pixels, noise.data(), noise.size());
  // The upper-case suffix must still produce a PNG, since the glue reads the file back.
  const std::string path = imagetest::ScratchPath("round.PNG");
  ASSERT_TRUE(SaveImageFile(path.c_str(), image));
  Decoded d = DecodeThroughGlue(path.c_str());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.channels, 4);
  EXPECT_EQ(d.bytes, noise);
  RgbaImage back;
  ASSERT_TRUE(LoadPngImage(back, path.c_str(), kNoColourKey));
  EXPECT_EQ(back.hasAlpha, 1);
  EXPECT_EQ(0, std::memcmp(back.pixels, noise.data(), noise.size()));
}

TEST(PngWriter, RefusesMemoryNamesAndUnwritablePaths) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(WritePngFile("mem://       4.      1234567890", pixel, 1, 1));
  // Taken as a disk path, the memory name would lie under a directory called "mem:", so nothing of
  // that name may appear.
  EXPECT_FALSE(imagetest::FileExists("mem:"));
  EXPECT_FALSE(WritePngFile(imagetest::ScratchPath("no/such/dir.png").c_str(), pixel, 1, 1));
  // This path is writable, so here it is the empty picture that must be refused.
  EXPECT_FALSE(WritePngFile(imagetest::ScratchPath("empty.png").c_str(), pixel, 0, 0));
}

}  // namespace
