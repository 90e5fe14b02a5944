// The BMP reader (12- and 40-byte headers; 1, 4, 8, 16, 24 and 32 bits per pixel;
// palettes; bit-field masks; top-down files; colour key; compressed files are
// refused) and the 24-bit BMP writer.
// Headers are hostile input: every size is checked against the source first.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/image_source.h"
#include "runtime/screen/rgba_image.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // the short form: 16-bit sizes
constexpr uint32_t kInfoHeaderSize = 40;  // the long form: 32-bit signed sizes
constexpr int kMaxPaletteEntries = 256;
constexpr uint32_t kCompressionNone = 0;       // BI_RGB
constexpr uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS: three masks follow the header

// --- reading ---

bool ReadU16(ArchiveSource& source, uint32_t* value) {
  uint8_t bytes[2];
  if (!source.Read(bytes, 2)) return false;
  *value = bytes[0] | uint32_t{bytes[1]} << 8;
  return true;
}

bool ReadU32(ArchiveSource& source, uint32_t* value) {
  uint8_t bytes[4];
  if (!source.Read(bytes, 4)) return false;
  *value = bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  return true;
}

bool ReadI32(ArchiveSource& source, int64_t* value) {
  uint32_t raw;
  if (!ReadU32(source, &raw)) return false;
  *value = static_cast<int32_t>(raw);
  return true;
}

struct BmpHeader {
  uint32_t dataOffset = 0;
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative in the file for rows stored top to bottom
  uint32_t bitsPerPixel = 0;
  uint32_t compression = kCompressionNone;
  // Where red, green and blue sit in a 16- or 32-bit pixel; without masks in
  // the file, 5-5-5 and B, G, R, unused.
  uint32_t masks[3] = {0, 0, 0};
};

void SetDefaultMasks(BmpHeader* header) {
  if (header->bitsPerPixel == 16) {
    header->masks[0] = 0x7C00;
    header->masks[1] = 0x03E0;
    header->masks[2] = 0x001F;
  } else {
    header->masks[0] = 0xFF0000;
    header->masks[1] = 0x00FF00;
    header->masks[2] = 0x0000FF;
  }
}

constexpr char kCutShort[] = "the file is cut short";

bool ReadBmpHeader(ArchiveSource& source, BmpHeader* header) {
  uint8_t signature[2];
  uint32_t ignored;
  if (!source.Read(signature, 2) || signature[0] != 'B' || signature[1] != 'M') {
    return FailImageRead("not a BMP file");
  }
  if (!ReadU32(source, &ignored) || !ReadU16(source, &ignored) || !ReadU16(source, &ignored) ||
      !ReadU32(source, &header->dataOffset) || !ReadU32(source, &header->headerSize)) {
    return FailImageRead(kCutShort);
  }
  if (header->headerSize == kCoreHeaderSize) {
    uint32_t width, height;
    if (!ReadU16(source, &width) || !ReadU16(source, &height) || !ReadU16(source, &ignored) ||
        !ReadU16(source, &header->bitsPerPixel)) {
      return FailImageRead(kCutShort);
    }
    header->width = width;
    header->height = height;
    SetDefaultMasks(header);
    return true;
  }
  if (header->headerSize == kInfoHeaderSize) {
    int64_t resolution;
    // image size, resolutions and colour counts are not consulted
    if (!ReadI32(source, &header->width) || !ReadI32(source, &header->height) || !ReadU16(source, &ignored) ||
        !ReadU16(source, &header->bitsPerPixel) || !ReadU32(source, &header->compression) ||
        !ReadU32(source, &ignored) || !ReadI32(source, &resolution) || !ReadI32(source, &resolution) ||
        !ReadU32(source, &ignored) || !ReadU32(source, &ignored)) {
      return FailImageRead(kCutShort);
    }
    SetDefaultMasks(header);
    if (header->compression == kCompressionNone) return true;
    // Run-length and embedded JPEG or PNG data would read as garbage rows:
    // only bit-field masks of 16- and 32-bit pixels are understood.
    if (header->compression != kCompressionBitFields || (header->bitsPerPixel != 16 && header->bitsPerPixel != 32)) {
      return FailImageRead("compression " + std::to_string(header->compression) + " with " +
                           std::to_string(header->bitsPerPixel) + " bits per pixel is not supported");
    }
    return (ReadU32(source, &header->masks[0]) && ReadU32(source, &header->masks[1]) &&
            ReadU32(source, &header->masks[2])) ||
           FailImageRead(kCutShort);
  }
  return FailImageRead("header size " + std::to_string(header->headerSize) + " is not supported");
}

bool IsKnownDepth(uint32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// Palette entries as B, G, R, reserved; entries the file does not give stay black.
struct BmpPalette {
  uint8_t entries[kMaxPaletteEntries][4] = {};
};

// The palette lies between the headers and dataOffset: 3-byte entries after the
// short header, 4-byte entries after the long one; no more are read than the
// depth can index.
bool ReadPalette(ArchiveSource& source, const BmpHeader& header, BmpPalette* palette) {
  uint64_t paletteBytes = header.dataOffset - (kFileHeaderSize + header.headerSize);
  uint32_t entrySize = header.headerSize == kCoreHeaderSize ? 3 : 4;
  uint64_t count = paletteBytes / entrySize;
  uint64_t indexable = uint64_t{1} << header.bitsPerPixel;
  if (count > indexable) count = indexable;
  for (uint64_t i = 0; i < count; ++i) {
    if (!source.Read(palette->entries[i], entrySize)) return FailImageRead(kCutShort);
    if (entrySize == 3) palette->entries[i][3] = 0;
  }
  return true;
}

// The channel a mask selects, scaled to 8 bits so that its full value gives 255
// (5 bits: 31 -> 255). A mask of no bits gives 0.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  const uint64_t top = mask >> shift;
  return static_cast<uint8_t>(uint64_t{(pixel & mask) >> shift} * 255 / top);
}

void DecodeRow(const uint8_t* row, const BmpHeader& header, int32_t width, const BmpPalette& palette,
               int32_t colourKey, uint8_t* out) {
  const uint32_t bitsPerPixel = header.bitsPerPixel;
  for (int32_t x = 0; x < width; ++x, out += 4) {
    uint8_t r, g, b;
    if (bitsPerPixel <= 8) {
      uint32_t index;
      if (bitsPerPixel == 1) {
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      } else if (bitsPerPixel == 4) {
        index = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 15;
      } else {
        index = row[x];
      }
      const uint8_t* entry = palette.entries[index];
      r = entry[2];
      g = entry[1];
      b = entry[0];
    } else if (bitsPerPixel == 24) {
      const uint8_t* p = row + int64_t{x} * 3;
      b = p[0];
      g = p[1];
      r = p[2];
    } else {
      const uint8_t* p = row + int64_t{x} * (bitsPerPixel / 8);
      uint32_t v = p[0] | uint32_t{p[1]} << 8;
      if (bitsPerPixel == 32) v |= uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
      r = MaskedChannel(v, header.masks[0]);
      g = MaskedChannel(v, header.masks[1]);
      b = MaskedChannel(v, header.masks[2]);
    }
    if (colourKey != kNoColourKey && (r | g << 8 | b << 16) == colourKey) {
      out[0] = out[1] = out[2] = out[3] = 0;
    } else {
      out[0] = r;
      out[1] = g;
      out[2] = b;
      out[3] = 255;
    }
  }
}

bool DecodeBmp(ArchiveSource& source, RgbaImage& image, int32_t colourKey) {
  BmpHeader header;
  if (!ReadBmpHeader(source, &header)) return false;
  bool topDown = header.height < 0;
  int64_t width = header.width;
  int64_t height = topDown ? -header.height : header.height;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height * 4 > kMaxImageBytes) {
    return FailImageRead("the size " + std::to_string(width) + " x " + std::to_string(height) +
                         " is out of range");
  }
  if (!IsKnownDepth(header.bitsPerPixel)) {
    return FailImageRead(std::to_string(header.bitsPerPixel) + " bits per pixel are not supported");
  }
  if (header.dataOffset < kFileHeaderSize + header.headerSize) {
    return FailImageRead("the pixel data begins inside the headers");
  }

  BmpPalette palette;
  if (header.bitsPerPixel <= 8 && !ReadPalette(source, header, &palette)) return false;

  // rows are padded to whole 4-byte words; the whole block must be there
  const int64_t rowBytes = (width * header.bitsPerPixel + 31) / 32 * 4;
  const int64_t dataBytes = rowBytes * height;
  if (!source.Seek(header.dataOffset) || static_cast<uint64_t>(dataBytes) > source.Size() - source.Position()) {
    return FailImageRead(kCutShort);
  }
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(dataBytes)]);
  if (!data) return FailImageRead("out of memory");
  if (!source.Read(data.get(), static_cast<uint64_t>(dataBytes))) return FailImageRead(kCutShort);

  if (!image.Resize(static_cast<int32_t>(width), static_cast<int32_t>(height))) return FailImageRead("out of memory");
  for (int64_t y = 0; y < height; ++y) {
    // files store the bottom row first unless the height was negative
    int64_t fileRow = topDown ? y : height - 1 - y;
    DecodeRow(data.get() + fileRow * rowBytes, header, static_cast<int32_t>(width), palette,
              colourKey, image.pixels + y * width * 4);
  }
  image.hasAlpha = 0;  // also for 32-bit files: their fourth byte is not alpha
  return true;
}

// --- writing ---

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  PutU16(at, value & 0xFFFF);
  PutU16(at + 2, value >> 16);
}

}  // namespace

bool LoadBmpImage(RgbaImage& image, const char* fileName, int32_t colourKey) {
  ArchiveSource source;
  if (!OpenImageSource(source, fileName) || !DecodeBmp(source, image, colourKey)) {
    image.Clear();
    return false;
  }
  return true;
}

bool WriteBmpFile(const char* fileName, const RgbaImage& image) {
  if (fileName == nullptr || fileName[0] == '\0' || IsMemoryName(fileName)) return false;
  if (image.width < 0 || image.height < 0 || (image.pixels == nullptr && image.width * int64_t{image.height} > 0)) {
    return false;
  }
  const int64_t width = image.width;
  const int64_t height = image.height;
  const int64_t rowBytes = (3 * width + 3) & ~int64_t{3};
  const int64_t dataBytes = rowBytes * height;
  if (54 + dataBytes > UINT32_MAX) return false;

  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header + 2, static_cast<uint32_t>(54 + dataBytes));
  PutU32(header + 10, 54);
  PutU32(header + 14, 40);
  PutU32(header + 18, static_cast<uint32_t>(width));
  PutU32(header + 22, static_cast<uint32_t>(height));
  PutU16(header + 26, 1);
  PutU16(header + 28, 24);
  PutU32(header + 38, 10000);
  PutU32(header + 42, 10000);

  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(dataBytes) + 1]);
  if (!data) return false;
  std::memset(data.get(), 0, static_cast<size_t>(dataBytes));
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* in = image.pixels + (height - 1 - r) * width * 4;
    uint8_t* out = data.get() + r * rowBytes;
    for (int64_t x = 0; x < width; ++x, in += 4, out += 3) {
      // anything not fully opaque is stored in the transparent key colour 0x8000FF
      if (in[3] == 255) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      } else {
        out[0] = 0x80;
        out[1] = 0x00;
        out[2] = 0xFF;
      }
    }
  }

  std::string path = platform::NormalizeSeparators(fileName);
  std::remove(path.c_str());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                 std::fwrite(data.get(), 1, static_cast<size_t>(dataBytes), file) == static_cast<size_t>(dataBytes);
  return (std::fclose(file) == 0) && written;
}
