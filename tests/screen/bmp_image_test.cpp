// The BMP reader over every depth and header form, its examples and its refusals,
// and the 24-bit writer's exact file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/screen/rgba_image.h"
#include "tests/screen/image_test_support.h"

namespace {

using imagetest::Bytes;
using imagetest::MemoryFile;
using imagetest::PixelAt;
using imagetest::PutU16;
using imagetest::PutU32;

// topDown only reaches the file through the sign of the height in the 40-byte header. The 12-byte
// header has no way to mark it, so the forms below pair topDown with 40 only.
struct BmpForm {
  int bitsPerPixel;
  uint32_t headerSize;  // 12 or 40
  bool topDown;
};

// Encodes a picture (0xBBGGRR per pixel, row 0 at the top) as a BMP file, the
// way other programs write them: palettes in front of the pixels, rows padded to
// 4 bytes, the short header's palette always full.
Bytes EncodeBmp(const std::vector<uint32_t>& picture, int width, int height, BmpForm form) {
  // Entries stand in order of first appearance. The picture must hold at most 2^bitsPerPixel
  // distinct colours, or an index would not fit its bits. Above 8 bits per pixel the palette stays
  // empty.
  std::vector<uint32_t> palette;
  if (form.bitsPerPixel <= 8) {
    for (uint32_t colour : picture) {
      bool known = false;
      for (uint32_t entry : palette) known = known || entry == colour;
      if (!known) palette.push_back(colour);
    }
    // The short header has no field for the number of entries, so a reader has to assume the full
    // count: 2, 16 or 256. The unused ones are black.
    if (form.headerSize == 12) palette.resize(size_t{1} << form.bitsPerPixel, 0);
  }
  const uint32_t entrySize = form.headerSize == 12 ? 3 : 4;
  // With 8 bits per pixel and four colours the long form gives 14 + 40 + 4 * 4 = 70. The short
  // form gives 14 + 12 + 256 * 3 = 794.
  const uint32_t dataOffset = 14 + form.headerSize + static_cast<uint32_t>(palette.size()) * entrySize;
  // Rounds the row's bits up to whole 32-bit words. For width 7 at 24 bits, (168 + 31) / 32 = 6
  // words, which is 24 bytes for 21 bytes of pixels.
  const int rowBytes = (width * form.bitsPerPixel + 31) / 32 * 4;

  Bytes file = {'B', 'M'};
  PutU32(file, dataOffset + static_cast<uint32_t>(rowBytes * height));
  PutU32(file, 0);
  PutU32(file, dataOffset);
  PutU32(file, form.headerSize);
  if (form.headerSize == 12) {
    PutU16(file, static_cast<uint32_t>(width));
    PutU16(file, static_cast<uint32_t>(height));
    PutU16(file, 1);
    PutU16(file, static_cast<uint32_t>(form.bitsPerPixel));
  } else {
    PutU32(file, static_cast<uint32_t>(width));
    // A negative height marks rows stored from the top down. The cast keeps its two's complement
    // bits, so -3 is written as 0xFFFFFFFD.
    PutU32(file, static_cast<uint32_t>(form.topDown ? -height : height));
    PutU16(file, 1);
    PutU16(file, static_cast<uint32_t>(form.bitsPerPixel));
    // The six fields start with the compression, 0 for plain pixels. The fifth is the number of
    // palette entries, which tells a reader how short the palette is.
    for (int i = 0; i < 6; ++i) PutU32(file, i == 4 ? static_cast<uint32_t>(palette.size()) : 0);
  }
  // A colour is 0xBBGGRR while the file wants blue first, so the bytes go out from the top one
  // down. Only the long form adds a fourth, unused byte.
  for (uint32_t colour : palette) {
    file.push_back(static_cast<uint8_t>(colour >> 16));
    file.push_back(static_cast<uint8_t>(colour >> 8));
    file.push_back(static_cast<uint8_t>(colour));
    if (entrySize == 4) file.push_back(0);
  }
  for (int r = 0; r < height; ++r) {
    // Row r of the file is picture row y. Bottom-up files begin with the last picture row, so for
    // height 3 the order is 2, 1, 0.
    const int y = form.topDown ? r : height - 1 - r;
    // Starting from zeros matters twice: the 1- and 4-bit cases OR their indexes into the bytes,
    // and whatever is left at the end is the padding.
    Bytes row(static_cast<size_t>(rowBytes), 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t colour = picture[static_cast<size_t>(y * width + x)];
      const uint8_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = colour >> 16;
      // The search below has no bound. It ends because the palette was built from this same
      // picture and so contains the colour.
      uint32_t index = 0;
      while (form.bitsPerPixel <= 8 && palette[index] != colour) ++index;
      switch (form.bitsPerPixel) {
        // The leftmost pixel sits in the highest bit: x = 0 goes to bit 7 and x = 6 to bit 1 of
        // the same byte.
        case 1: row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8)); break;
        // Two pixels share a byte, the even one in the high half and the odd one in the low half.
        case 4: row[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4); break;
        case 8: row[x] = static_cast<uint8_t>(index); break;
        case 16: {
          // Five bits per channel with red on top and bit 15 clear. The low three bits of each
          // channel are lost, so only colours that survive this can be compared exactly after
          // loading.
          const uint32_t v = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        default: {
          // Serves 24 and 32 bits alike: pixel 2 starts at byte 6 or at byte 8.
          uint8_t* p = &row[static_cast<size_t>(x * form.bitsPerPixel / 8)];
          p[0] = blue;
          p[1] = green;
          p[2] = red;  // a 32-bit pixel's fourth byte stays 0: it is no alpha
        }
      }
    }
    file.insert(file.end(), row.begin(), row.end());
  }
  return file;
}

// Loads from a disk file and from a "mem://" block of the same bytes; both must agree.
template <typename Check>
void LoadBothWays(const Bytes& file, int32_t colourKey, const std::string& label, Check check) {
  const std::string path = imagetest::ScratchPath("bmp_case.bmp");
  imagetest::WriteBytes(path, file);
  // The block's name is good only while this object lives, so it has to outlast the loop.
  MemoryFile block(file);
  for (const char* name : {path.c_str(), block.Name()}) {
    // Comparing the pointers is enough to tell the two passes apart, because path is not changed
    // after the list is built.
    SCOPED_TRACE(label + (name == path.c_str() ? " (disk)" : " (mem://)"));
    // A new image for each pass, so that the second load cannot pass on pixels left by the first.
    RgbaImage image;
    const bool loaded = LoadBmpImage(image, name, colourKey);
    // An ASSERT inside check returns from check alone. The other way of loading and the caller's
    // remaining cases still run.
    check(loaded, image);
  }
}

TEST(BmpReader, DecodesEveryDepthHeaderFormAndRowOrder) {
  const int width = 7, height = 3;  // odd width: partial bytes and padding in every depth
  // Each channel is 0 or 255, which five bits can hold exactly, so one expectation serves the
  // 16-bit files too. The 1-bit files use the first two colours.
  const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  const BmpForm forms[] = {
      {1, 12, false}, {1, 40, false}, {1, 40, true},   {4, 12, false},  {4, 40, false},  {4, 40, true},
      {8, 12, false}, {8, 40, false}, {8, 40, true},   {16, 12, false}, {16, 40, false}, {16, 40, true},
      {24, 12, false}, {24, 40, false}, {24, 40, true}, {32, 12, false}, {32, 40, false}, {32, 40, true},
  };
  for (const BmpForm& form : forms) {
    const uint32_t colourCount = form.bitsPerPixel == 1 ? 2 : 4;
    std::vector<uint32_t> picture;
    for (int y = 0; y < height; ++y) {
      // With four colours the rows begin 0 1 2 3, then 2 0 2 0, then 0 3 2 1. A swapped row or a
      // shifted column therefore lands on a different colour.
      for (int x = 0; x < width; ++x) picture.push_back(colours[(x + 2 * y + x * y) % colourCount]);
    }
    const std::string label = std::to_string(form.bitsPerPixel) + " bpp, header " +
                              std::to_string(form.headerSize) + (form.topDown ? ", top-down" : "");
    LoadBothWays(EncodeBmp(picture, width, height, form), kNoColourKey, label, [&](bool loaded, RgbaImage& image) {
      ASSERT_TRUE(loaded);
      ASSERT_EQ(image.width, width);
      ASSERT_EQ(image.height, height);
      // Without a colour key there is no transparency to report, in the 32-bit files either,
      // although they have a spare byte per pixel.
      EXPECT_EQ(image.hasAlpha, 0);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const uint32_t c = picture[static_cast<size_t>(y * width + x)];
          const std::vector<int> expected = {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                             static_cast<int>(c >> 16), 255};
          ASSERT_EQ(PixelAt(image.pixels, width, x, y), expected) << "at " << x << "," << y;
        }
      }
    });
  }
}

// Overwrites a little-endian field of a file already built. The bytes must exist, as nothing here
// grows the vector or checks the offset.
void PutField(Bytes& file, size_t offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Header of a 40-byte-form file without palette; rows follow at offset 54.
Bytes InfoHeader(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t dataBytes) {
  Bytes file = {'B', 'M'};
  // dataBytes only feeds the size field. The caller appends the rows itself and has to count their
  // padding in.
  PutU32(file, 54 + dataBytes);
  PutU32(file, 0);
  PutU32(file, 54);
  PutU32(file, 40);
  PutU32(file, static_cast<uint32_t>(width));
  PutU32(file, static_cast<uint32_t>(height));
  PutU16(file, 1);
  PutU16(file, bitsPerPixel);
  for (int i = 0; i < 6; ++i) PutU32(file, 0);
  return file;
}

TEST(BmpReader, ThreePixel24BitRowsAreTwelveBytes) {
  // Three pixels take 9 bytes and are padded to 12, so two rows make the 24 data bytes. The
  // padding is 9 instead of 0, so that it would show if it were read as pixels.
  Bytes file = InfoHeader(3, 2, 24, 24);
  // bottom row: blue, green, red + 3 padding bytes; top row: white, black, grey
  const Bytes rows = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9,
                      255, 255, 255, 0, 0, 0, 50, 60, 70, 9, 9, 9};
  file.insert(file.end(), rows.begin(), rows.end());
  LoadBothWays(file, kNoColourKey, "3 x 2", [](bool loaded, RgbaImage& image) {
    ASSERT_TRUE(loaded);
    // The top left pixel comes from the second stored row, as a positive height means bottom-up.
    // The grey bytes 50, 60, 70 are blue, green, red and come back as 70, 60, 50.
    EXPECT_EQ(PixelAt(image.pixels, 3, 0, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(image.pixels, 3, 2, 0), (std::vector<int>{70, 60, 50, 255}));
    EXPECT_EQ(PixelAt(image.pixels, 3, 0, 1), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(image.pixels, 3, 2, 1), (std::vector<int>{255, 0, 0, 255}));
  });
}

TEST(BmpReader, SixteenBitPixelsExpandFiveBitChannels) {
  Bytes file = InfoHeader(3, 1, 16, 8);
  // 0x7FFF white, 0x0421 one step of each channel, 0xFC00: bit 15 ignored, red only
  const Bytes row = {0xFF, 0x7F, 0x21, 0x04, 0x00, 0xFC, 0, 0};
  file.insert(file.end(), row.begin(), row.end());
  LoadBothWays(file, kNoColourKey, "16 bpp", [](bool loaded, RgbaImage& image) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(PixelAt(image.pixels, 3, 0, 0), (std::vector<int>{255, 255, 255, 255}));
    // A step of 1 out of 31 becomes 1 * 255 / 31 = 8. Full white must reach 255, which a plain
    // shift left by three would miss at 248.
    EXPECT_EQ(PixelAt(image.pixels, 3, 1, 0), (std::vector<int>{8, 8, 8, 255}));
    EXPECT_EQ(PixelAt(image.pixels, 3, 2, 0), (std::vector<int>{255, 0, 0, 255}));
  });
}

// A 40-byte-form header with compression 3 and the three masks red, green, blue
// after it; rows follow at offset 66.
Bytes BitFieldsHeader(int32_t width, uint32_t bitsPerPixel, uint32_t dataBytes, const uint32_t masks[3]) {
  // The masks count as 12 bytes more in front of the rows, so the file size includes them and the
  // data offset moves from 54 to 66.
  Bytes file = InfoHeader(width, 1, bitsPerPixel, dataBytes + 12);
  PutField(file, 10, 66, 4);
  PutField(file, 30, 3, 4);
  for (int i = 0; i < 3; ++i) PutU32(file, masks[i]);
  return file;
}

TEST(BmpReader, BitFieldMasksSayWhereTheChannelsAre) {
  const uint32_t rgb565[] = {0xF800, 0x07E0, 0x001F};
  const uint32_t rgb555[] = {0x7C00, 0x03E0, 0x001F};
  const uint32_t redLowByte[] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  const uint32_t bgrx[] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  struct Case {
    const char* label;
    uint32_t bitsPerPixel;
    const uint32_t* masks;
    Bytes row;  // two pixels, padded
    // Green 32 of 63 is expected as 32 * 255 / 63 = 129, rounded down. Repeating the high bits in
    // the low ones would give 130. In the 32-bit rows the fourth byte is 0 or 9, and alpha is 255
    // either way.
    std::vector<int> first, second;
  } cases[] = {
      // pure red and pure green of RGB565, which a 5-5-5 reading turns into other colours
      {"16 bpp 5-6-5", 16, rgb565, {0x00, 0xF8, 0xE0, 0x07}, {255, 0, 0, 255}, {0, 255, 0, 255}},
      {"16 bpp 5-6-5, green 32 of 63", 16, rgb565, {0x00, 0x04, 0x1F, 0x00}, {0, 129, 0, 255}, {0, 0, 255, 255}},
      {"16 bpp default masks given", 16, rgb555, {0x00, 0x7C, 0x21, 0x04}, {255, 0, 0, 255}, {8, 8, 8, 255}},
      {"32 bpp red in the low byte", 32, redLowByte, {10, 20, 30, 0, 200, 100, 50, 9},
       {10, 20, 30, 255}, {200, 100, 50, 255}},
      {"32 bpp default masks given", 32, bgrx, {10, 20, 30, 0, 200, 100, 50, 9}, {30, 20, 10, 255},
       {50, 100, 200, 255}},
  };
  for (const Case& c : cases) {
    // The row's own length is the data size: 4 bytes for two 16-bit pixels, 8 for two 32-bit ones.
    Bytes file = BitFieldsHeader(2, c.bitsPerPixel, static_cast<uint32_t>(c.row.size()), c.masks);
    file.insert(file.end(), c.row.begin(), c.row.end());
    LoadBothWays(file, kNoColourKey, c.label, [&](bool loaded, RgbaImage& image) {
      ASSERT_TRUE(loaded);
      EXPECT_EQ(PixelAt(image.pixels, 2, 0, 0), c.first);
      EXPECT_EQ(PixelAt(image.pixels, 2, 1, 0), c.second);
    });
  }
}

TEST(BmpReader, RefusesCompressedPixelDataInsteadOfDrawingGarbage) {
  // an 8-bit run-length file of 4 x 1 pixels: two runs of palette entry 1
  Bytes rle8 = InfoHeader(4, 1, 8, 6);
  PutField(rle8, 10, 62, 4);  // two palette entries in front of the data
  PutField(rle8, 30, 1, 4);
  // Two palette entries, black and red, then the codes: 4, 1 is four pixels of entry 1, 0, 0 ends
  // the line and 0, 1 ends the picture.
  const Bytes paletteAndRuns = {0, 0, 0, 0, 0, 0, 255, 0, 4, 1, 0, 0, 0, 1};
  rle8.insert(rle8.end(), paletteAndRuns.begin(), paletteAndRuns.end());
  const uint32_t bgrx[] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  // Every file here has enough bytes for its one row if it were read as plain pixels. A refusal
  // therefore has to come from the compression field, not from a lack of data.
  struct Case {
    const char* label;
    Bytes file;
  } cases[] = {
      {"RLE8", rle8},
      {"RLE4", [] {
         Bytes file = InfoHeader(4, 1, 4, 4);
         PutField(file, 30, 2, 4);
         file.insert(file.end(), {4, 0x11, 0, 1});
         return file;
       }()},
      {"bit fields on 24 bpp", [&] {
         // The masks themselves are valid, but the format defines bit fields for 16 and 32 bits
         // per pixel only.
         Bytes file = BitFieldsHeader(1, 24, 4, bgrx);
         file.insert(file.end(), {1, 2, 3, 0});
         return file;
       }()},
      {"embedded PNG", [] {
         Bytes file = InfoHeader(1, 1, 32, 4);
         PutField(file, 30, 5, 4);
         file.insert(file.end(), {1, 2, 3, 4});
         return file;
       }()},
  };
  for (const Case& c : cases) {
    LoadBothWays(c.file, kNoColourKey, c.label, [](bool loaded, RgbaImage&) { EXPECT_FALSE(loaded); });
  }
}

TEST(BmpReader, ColourKeyMakesMatchingPixelsTransparent) {
  Bytes file = InfoHeader(2, 1, 24, 8);
  const Bytes row = {128, 0, 255, 128, 0, 254, 0, 0};  // R 255 G 0 B 128, then R 254
  file.insert(file.end(), row.begin(), row.end());
  // The key is 0xBBGGRR, so 0x8000FF is blue 128, green 0, red 255. A match loses its colour as
  // well as its alpha, and one step of red is enough not to match.
  LoadBothWays(file, 0x8000FF, "keyed", [](bool loaded, RgbaImage& image) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(PixelAt(image.pixels, 2, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(image.pixels, 2, 1, 0), (std::vector<int>{254, 0, 128, 255}));
  });
  LoadBothWays(file, kNoColourKey, "no key", [](bool loaded, RgbaImage& image) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(PixelAt(image.pixels, 2, 0, 0), (std::vector<int>{255, 0, 128, 255}));
  });
}

TEST(BmpReader, IndexesPastThePaletteReadBlackNotBeyondIt) {
  // 8-bit file with a two-entry palette; the second pixel indexes entry 200
  Bytes file = {'B', 'M'};
  PutU32(file, 66);
  PutU32(file, 0);
  // Only this offset shows how short the palette is: 62 - 54 leaves room for two entries, while
  // the colour count written below is 0, which stands for a full 256.
  PutU32(file, 62);
  PutU32(file, 40);
  PutU32(file, 2);
  PutU32(file, 1);
  PutU16(file, 1);
  PutU16(file, 8);
  for (int i = 0; i < 6; ++i) PutU32(file, 0);
  // The entries are 10, 20, 30 and 40, 50, 60 in blue, green, red order. Then come the pixels 1
  // and 200 and two padding bytes. Index 200 must give opaque black.
  const Bytes rest = {10, 20, 30, 0, 40, 50, 60, 0, 1, 200, 0, 0};
  file.insert(file.end(), rest.begin(), rest.end());
  LoadBothWays(file, kNoColourKey, "short palette", [](bool loaded, RgbaImage& image) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(PixelAt(image.pixels, 2, 0, 0), (std::vector<int>{60, 50, 40, 255}));
    EXPECT_EQ(PixelAt(image.pixels, 2, 1, 0), (std::vector<int>{0, 0, 0, 255}));
  });
}

TEST(BmpReader, RefusesDamagedFilesAndEmptiesTheImage) {
  const Bytes good = [] {
    Bytes file = InfoHeader(2, 2, 24, 16);
    // Two rows of 6 bytes, each padded to 8, make the 16 data bytes and a file of 70. It is well
    // formed until a case changes it.
    file.resize(file.size() + 16, 7);
    return file;
  }();
  // One patch to the good file. The offsets used below are 0 signature, 10 data offset, 14 header
  // size, 18 width, 22 height and 28 bits per pixel.
  struct Field {
    size_t offset;
    uint32_t value;
    int width;
  };
  const size_t noCut = SIZE_MAX;
  struct Case {
    const char* label;
    std::vector<Field> fields;
    size_t keep;  // bytes of the file kept
  } cases[] = {
      {"bad signature", {{0, 'X', 1}}, noCut},
      {"header 108", {{14, 108, 4}}, noCut},
      {"bpp 2", {{28, 2, 2}}, noCut},
      {"bpp 0", {{28, 0, 2}}, noCut},
      {"width 0", {{18, 0, 4}}, noCut},
      {"negative width", {{18, static_cast<uint32_t>(-2), 4}}, noCut},
      {"height 0", {{22, 0, 4}}, noCut},
      {"most negative height", {{22, 0x80000000u, 4}}, noCut},
      {"width over the side limit", {{18, 100000, 4}}, noCut},
      {"16384 x 16384 over the size cap", {{18, 16384, 4}, {22, 16384, 4}}, noCut},
      {"data offset inside the header", {{10, 20, 4}}, noCut},
      {"data offset past the end", {{10, 0xFFFFFFF0u, 4}}, noCut},
      {"pixel data one byte short", {}, good.size() - 1},
      {"header cut short", {}, 30},
      {"signature only", {}, 2},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    // The patches come before the cut, as PutField needs the bytes it writes to be there.
    for (const Field& f : c.fields) PutField(file, f.offset, f.value, f.width);
    if (c.keep != noCut) file.resize(c.keep);
    LoadBothWays(file, kNoColourKey, c.label, [](bool loaded, RgbaImage& image) {
      EXPECT_FALSE(loaded);
    });
    // a failed load empties an image that held a picture before
    const std::string path = imagetest::ScratchPath("bmp_bad.bmp");
    imagetest::WriteBytes(path, file);
    RgbaImage image;
    // Gives the image a buffer, a size and a hasAlpha unlike that of an empty image, so that each
    // reset checked below is a visible change.
    ASSERT_TRUE(image.Resize(3, 3));
    image.hasAlpha = 0;
    EXPECT_FALSE(LoadBmpImage(image, path.c_str(), kNoColourKey)) << c.label;
    EXPECT_EQ(image.hasAlpha, 1);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.pixels, nullptr);
    // With no capacity left the old buffer is not kept for reuse either.
    EXPECT_EQ(image.capacity, 0);
  }
}

TEST(BmpReader, RefusesNamesThatOpenNothing) {
  const Bytes bytes = {'B', 'M'};
  const std::string deadName = [&] {
    // The name is copied out before the block goes away at the end of the lambda. What remains
    // looks like a proper memory name but has no block behind it.
    MemoryFile block(bytes);
    return std::string(block.Name());
  }();  // unregistered again here
  const std::string names[] = {"", imagetest::ScratchPath("missing.bmp"), imagetest::ScratchDir(), deadName,
                               "mem://garbage"};
  for (const std::string& name : names) {
    RgbaImage image;
    EXPECT_FALSE(LoadBmpImage(image, name.c_str(), kNoColourKey)) << name;
  }
  RgbaImage image;
  // Null needs its own call, because a std::string in the list above cannot hold it.
  EXPECT_FALSE(LoadBmpImage(image, nullptr, kNoColourKey));
}

TEST(BmpReader, BackslashesInNamesAreSeparators) {
  Bytes file = InfoHeader(1, 1, 24, 4);
  file.insert(file.end(), {1, 2, 3, 0});
  imagetest::WriteBytes(imagetest::ScratchPath("slashed.bmp"), file);
  std::string name = imagetest::ScratchPath("slashed.bmp");
  // Where a backslash is an ordinary character in file names, opening this name unchanged would
  // find no file.
  name[name.rfind('/')] = '\\';
  RgbaImage image;
  ASSERT_TRUE(LoadBmpImage(image, name.c_str(), kNoColourKey));
  EXPECT_EQ(PixelAt(image.pixels, 1, 0, 0), (std::vector<int>{3, 2, 1, 255}));
}

// --- the writer ---

TEST(BmpWriter, WritesTheExactTwentyFourBitFile) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(2, 2));
  const uint8_t pixels[16] = {1, 2, 3, 255, 4, 5, 6, 254,   // top row: opaque, then A 254
                              7, 8, 9, 255, 10, 11, 12, 0};  // bottom row: opaque, transparent
  // Of the four pixels only the two with alpha 255 keep their colour. Alpha 254 and alpha 0 both
  // come out as the key colour, bytes 0x80, 0x00, 0xFF in the file.
  std::memcpy(image.pixels, pixels, sizeof pixels);
  const std::string path = imagetest::ScratchPath("two.bmp");
  ASSERT_TRUE(SaveImageFile(path.c_str(), image));

  Bytes expected = {'B', 'M'};
  // 54 header bytes plus two rows of 8 make 70. The image size field further down stays 0, which
  // the format permits for uncompressed pixels.
  PutU32(expected, 70);
  PutU32(expected, 0);
  PutU32(expected, 54);
  PutU32(expected, 40);
  PutU32(expected, 2);
  PutU32(expected, 2);
  PutU16(expected, 1);
  PutU16(expected, 24);
  for (uint32_t v : {0u, 0u, 10000u, 10000u, 0u, 0u}) PutU32(expected, v);
  // bottom row first; rows of 6 pixel bytes padded to 8
  expected.insert(expected.end(), {9, 8, 7, 0x80, 0x00, 0xFF, 0, 0, 3, 2, 1, 0x80, 0x00, 0xFF, 0, 0});
  EXPECT_EQ(imagetest::ReadBytes(path), expected);
}

TEST(BmpWriter, RoundTripIsExactForOpaquePictures) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(5, 3));
  // The product wraps at 256 and spreads the values over the channels. Alpha has to be 255, since
  // the file holds no alpha and the loader fills in 255.
  for (int i = 0; i < 15 * 4; ++i) image.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 37);
  const std::string path = imagetest::ScratchPath("round.bmp");
  ASSERT_TRUE(WriteBmpFile(path.c_str(), image));
  RgbaImage back;
  ASSERT_TRUE(LoadBmpImage(back, path.c_str(), kNoColourKey));
  ASSERT_EQ(back.width, 5);
  ASSERT_EQ(back.height, 3);
  // Five pixels take 15 bytes and are padded to 16, so a padding mistake on either side would
  // shift the later rows.
  EXPECT_EQ(0, std::memcmp(back.pixels, image.pixels, 15 * 4));
}

}  // namespace
