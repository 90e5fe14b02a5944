// The PNG and JPEG readers that turn what the codec glue decodes into an
// RgbaImage, LoadImageFile, which hands a file to the reader its first bytes
// ask for and logs why a load failed, and SaveImageFile, which picks the writer
// by the name's ending.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "runtime/files/error_log.h"
#include "runtime/screen/image_source.h"
#include "runtime/screen/jpeg_codec.h"
#include "runtime/screen/png_codec.h"
#include "runtime/screen/rgba_image.h"

namespace {

// A small margin behind the last row of the PNG block; the rows never reach into it.
constexpr int64_t kPngBlockMargin = 72;

bool MatchesKey(const uint8_t* rgb, int32_t colourKey) {
  return colourKey != kNoColourKey && (rgb[0] | rgb[1] << 8 | rgb[2] << 16) == colourKey;
}

bool EndsWithLetters(const char* name, size_t length, const char* letters) {
  size_t n = std::strlen(letters);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[length - n + i])) != letters[i]) return false;
  }
  return true;
}

void SwapRedAndBlue(RgbaImage& image) {
  if (image.pixels == nullptr) return;
  const int64_t count = int64_t{image.width} * image.height;
  for (int64_t i = 0; i < count; ++i) std::swap(image.pixels[i * 4], image.pixels[i * 4 + 2]);
}

bool ReadPngPixels(RgbaImage& image, int32_t colourKey, int32_t width, int32_t height, int32_t rowBytes,
                   int32_t channels) {
  const int64_t blockBytes = int64_t{rowBytes} * height + kPngBlockMargin;
  if (rowBytes <= 0 || height <= 0 || blockBytes > kMaxImageBytes + kPngBlockMargin) {
    return FailImageRead("the picture is too large");
  }
  std::unique_ptr<uint8_t*[]> rows(new (std::nothrow) uint8_t*[static_cast<size_t>(height)]);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(blockBytes)]);
  if (!rows || !block) return FailImageRead("out of memory");
  // a failed row read has noted libpng's reason
  if (!PngReadAllRows(block.get(), rows.get())) return false;
  if (!image.Resize(width, height)) return FailImageRead("out of memory");
  image.hasAlpha = channels == 4 ? 1 : 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = rows[y];
    uint8_t* out = image.pixels + int64_t{y} * width * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      if (channels == 4) {
        std::memcpy(out, in, 4);  // real alpha: the key is not applied
        in += 4;
      } else if (channels == 3) {
        if (!MatchesKey(in, colourKey)) {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
          out[3] = 255;
        }
        in += 3;
      } else {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
        in += 1;
      }
    }
  }
  return true;
}

enum class ImageFormat { kUnknown, kBmp, kPng, kJpeg };

// The format a file's first bytes give; kUnknown, with the reason noted, when
// it cannot be opened or is none of the three.
ImageFormat FormatOfFile(const char* fileName) {
  ArchiveSource source;
  if (!OpenImageSource(source, fileName)) return ImageFormat::kUnknown;
  uint8_t first[4] = {};
  const uint64_t count = source.Size() < sizeof first ? source.Size() : sizeof first;
  if (!source.Read(first, count)) {
    FailImageRead("the file can't be read");
    return ImageFormat::kUnknown;
  }
  if (count >= 2 && first[0] == 'B' && first[1] == 'M') return ImageFormat::kBmp;
  // byte 0 of a PNG signature is not looked at, as the PNG reader does
  if (count >= 4 && std::memcmp(first + 1, "PNG", 3) == 0) return ImageFormat::kPng;
  if (count >= 2 && first[0] == 0xFF && first[1] == 0xD8) return ImageFormat::kJpeg;
  if (count == 0) {
    FailImageRead("the file is empty");
    return ImageFormat::kUnknown;
  }
  std::string reason = "not a BMP, PNG or JPEG picture: it starts with";
  for (uint64_t i = 0; i < count; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02x", first[i]);
    reason += hex;
  }
  FailImageRead(reason);
  return ImageFormat::kUnknown;
}

}  // namespace

// --- readers ---

bool LoadPngImage(RgbaImage& image, const char* fileName, int32_t colourKey) {
  int32_t width = 0, height = 0, rowBytes = 0, channels = 0;
  bool ok = ReadPngFile(fileName, &width, &height, &rowBytes, &channels) &&
            ReadPngPixels(image, colourKey, width, height, rowBytes, channels);
  PngCloseReader();
  return ok;
}

bool LoadJpegImage(RgbaImage& image, const char* fileName) {
  int32_t width = 0, height = 0, components = 0;
  uint8_t* decodedBlock = nullptr;
  if (!LoadJpegFile(fileName, &width, &height, &components, &decodedBlock)) return false;
  std::unique_ptr<uint8_t[]> decoded(decodedBlock);
  if (components != 1 && components != 3 && components != 4) {
    return FailImageRead("Channels: " + std::to_string(components) + " not supported!");
  }
  if (!image.Resize(width, height)) return FailImageRead("out of memory");
  image.hasAlpha = components == 4 ? 1 : 0;
  const uint8_t* in = decoded.get();
  uint8_t* out = image.pixels;
  const int64_t count = int64_t{width} * height;
  if (components == 4) {
    std::memcpy(out, in, static_cast<size_t>(count * 4));
  } else if (components == 3) {
    for (int64_t i = 0; i < count; ++i, out += 4, in += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  } else {
    for (int64_t i = 0; i < count; ++i, out += 4, ++in) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = 255;
    }
  }
  return true;
}

bool LoadImageFile(RgbaImage& image, const char* fileName, int32_t colourKey, ImageReaders readers) {
  if (fileName == nullptr || fileName[0] == '\0') {
    image.Clear();
    return false;
  }
  // Each format's reader refuses every file of the other formats, so the
  // first bytes choose the one reader that can take it: its reason is the one
  // worth reading when it fails, not the complaint of a reader tried after it.
  FailImageRead("");
  const ImageFormat format = FormatOfFile(fileName);
  bool loaded = false;
  const char* reader = "";
  switch (format) {
    case ImageFormat::kBmp:
      reader = "BMP: ";
      loaded = LoadBmpImage(image, fileName, colourKey);
      break;
    case ImageFormat::kPng:
      reader = "PNG: ";
      loaded = LoadPngImage(image, fileName, colourKey);
      break;
    case ImageFormat::kJpeg:
      reader = "JPEG: ";
      loaded = readers == ImageReaders::kAny ? LoadJpegImage(image, fileName)
                                            : FailImageRead("a JPEG picture is not read here");
      break;
    case ImageFormat::kUnknown:
      break;
  }
  if (loaded) return true;
  image.Clear();
  std::string reason = LastImageError();
  if (reason.empty()) reason = "the file is damaged";
  AppendErrorLog(("can't read the picture " + std::string(fileName) + ": " + reader + reason + "\n").c_str());
  return false;
}

// --- saving ---

bool SaveImageFile(const char* fileName, RgbaImage& image) {
  if (fileName == nullptr) return false;
  const size_t length = std::strlen(fileName);
  if (length > 4 && fileName[length - 4] == '.' && EndsWithLetters(fileName, length, "png")) {
    return WritePngFile(fileName, image.pixels, image.width, image.height);
  }
  // no dot needed: "xjpg" is a JPEG name too
  if (EndsWithLetters(fileName, length, "jpg")) {
    // the JPEG writer takes B, G, R, A; the image is given back as it came
    SwapRedAndBlue(image);
    bool saved = SaveJpegFile(fileName, image.pixels, image.width, image.height);
    SwapRedAndBlue(image);
    return saved;
  }
  return WriteBmpFile(fileName, image);
}
