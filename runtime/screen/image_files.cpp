// The PNG and JPEG readers that turn what the codec glue decodes into an
// RgbaImage, LoadImageFile, which tries every reader, and SaveImageFile, which
// picks the writer by the name's ending.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "runtime/files/error_log.h"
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
  if (rowBytes <= 0 || height <= 0 || blockBytes > kMaxImageBytes + kPngBlockMargin) return false;
  std::unique_ptr<uint8_t*[]> rows(new (std::nothrow) uint8_t*[static_cast<size_t>(height)]);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(blockBytes)]);
  if (!rows || !block || !PngReadAllRows(block.get(), rows.get())) return false;
  if (!image.Resize(width, height)) return false;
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
    char message[64];
    std::snprintf(message, sizeof message, "JPEG: Channels: %d not supported!\n", components);
    AppendErrorLog(message);
    return false;
  }
  if (!image.Resize(width, height)) return false;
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

bool LoadImageFile(RgbaImage& image, const char* fileName, int32_t colourKey) {
  // a failed BMP read empties the image; the PNG and JPEG reads keep it so
  return LoadBmpImage(image, fileName, colourKey) || LoadPngImage(image, fileName, colourKey) ||
         LoadJpegImage(image, fileName);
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
