// RgbaImage: the one in-memory picture form of the 2D layer (bytes R, G, B, A per
// pixel, row 0 at the top), the readers that fill it from BMP, PNG and JPEG files
// or "mem://" blocks, and the saver that writes it by the name's ending.
#pragma once
#include <cstdint>
#include <string>

// Limits on any picture taken from input: a side a texture can hold, and a block
// of at most 256 MiB (8192 x 8192 pixels), so sizes fit the i32 capacity.
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImageBytes = int64_t{1} << 28;

struct RgbaImage {
  uint8_t hasAlpha = 1;  // 0 when the source had no alpha channel
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;  // owned; pixel (x, y) at byte (y * width + x) * 4
  int32_t capacity = 0;       // bytes of the block

  RgbaImage() = default;
  ~RgbaImage();
  RgbaImage(RgbaImage&& other) noexcept;
  RgbaImage& operator=(RgbaImage&& other) noexcept;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;

  // Makes the image w x h with every byte zero. A block that is large enough is
  // reused (hasAlpha kept); a new block sets hasAlpha to 1. False for a negative
  // or oversized request or a failed allocation; the image is then empty.
  bool Resize(int32_t w, int32_t h);
  // Back to the empty image {1, 0, 0, null, 0}.
  void Clear();
};

// A pixel matches a colour key when R | G << 8 | B << 16 equals it; -1 is no key.
constexpr int32_t kNoColourKey = -1;

// Readers: true when the image holds the picture. A failed BMP read leaves the
// image empty; failed PNG and JPEG reads leave it as it was. A failed read says
// why in LastImageError and logs nothing.
bool LoadBmpImage(RgbaImage& image, const char* fileName, int32_t colourKey);
bool LoadPngImage(RgbaImage& image, const char* fileName, int32_t colourKey);
// JPEG pictures never carry the key colour exactly, so no key is applied.
bool LoadJpegImage(RgbaImage& image, const char* fileName);
// Why the last failed read failed, in a few words ("the file is cut short").
std::string LastImageError();

// The readers a load may use: fonts are read from BMP and PNG files only.
enum class ImageReaders { kAny, kBmpOrPng };
// Any picture file, read by the one reader its first bytes ask for ("BM" BMP,
// "PNG" at bytes 1 to 3 PNG, FF D8 JPEG). False (image empty) when that reader
// fails or none fits; the error log then gets one line naming the file and the
// reason. An empty name fails without a line.
bool LoadImageFile(RgbaImage& image, const char* fileName, int32_t colourKey,
                   ImageReaders readers = ImageReaders::kAny);

// Gives every fully transparent pixel the average colour of its opaque
// neighbours, so that filtering does not pull the key colour into sprite edges.
void BleedTransparentColours(RgbaImage& image);
// Makes the image twice as wide and twice as high, each pixel becoming 2 x 2.
// False (image unchanged) when the doubled image would exceed the limits.
bool DoubleImageSize(RgbaImage& image);

// Writes the image as PNG (name ends in ".png"), JPEG (ends in "jpg") or else as a
// 24-bit BMP, letters compared case-insensitively. "mem://" names are refused.
bool SaveImageFile(const char* fileName, RgbaImage& image);
// The 24-bit BMP writer: pixels with A other than 255 become the colour 0x8000FF.
bool WriteBmpFile(const char* fileName, const RgbaImage& image);
