// The RgbaImage block and its resize rule, and the pixel passes over whole
// images: the transparent-colour bleed and the size doubling.
#include "runtime/screen/rgba_image.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

// --- the block ---

RgbaImage::~RgbaImage() { delete[] pixels; }

RgbaImage::RgbaImage(RgbaImage&& other) noexcept
    : hasAlpha(other.hasAlpha), width(other.width), height(other.height),
      pixels(other.pixels), capacity(other.capacity) {
  // The block now belongs to this image; without the null, Clear would free it under the new
  // owner.
  other.pixels = nullptr;
  other.Clear();
}

RgbaImage& RgbaImage::operator=(RgbaImage&& other) noexcept {
  if (this != &other) {
    // Emptying this image first means the swaps hand the other one the empty state, and the old
    // block is freed now instead of living on in the source.
    Clear();
    std::swap(hasAlpha, other.hasAlpha);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(pixels, other.pixels);
    std::swap(capacity, other.capacity);
  }
  return *this;
}

void RgbaImage::Clear() {
  delete[] pixels;
  pixels = nullptr;
  hasAlpha = 1;
  width = 0;
  height = 0;
  capacity = 0;
}

bool RgbaImage::Resize(int32_t w, int32_t h) {
  if (w < 0 || h < 0 || w > kMaxImageSide || h > kMaxImageSide) {
    Clear();
    return false;
  }
  // Computed in 64 bits, since sides that pass the first test can still be too much together:
  // 16384 x 16384 x 4 is 2^30 bytes and is refused, while 8192 x 8192 x 4 is exactly 2^28 and
  // passes.
  int64_t n = int64_t{w} * h * 4;
  if (n > kMaxImageBytes) {
    Clear();
    return false;
  }
  // A block never shrinks here: going from 100 x 100 to 10 x 10 keeps the 40000 bytes, so capacity
  // may exceed width * height * 4.
  if (capacity < n) {
    Clear();
    pixels = new (std::nothrow) uint8_t[static_cast<size_t>(n)];
    if (pixels == nullptr) return false;
    capacity = static_cast<int32_t>(n);
  }
  width = w;
  height = h;
  // A reused block still holds the old picture. For n = 0 pixels may be null, so memset is
  // skipped.
  if (n > 0) std::memset(pixels, 0, static_cast<size_t>(n));
  return true;
}

// --- pixel passes ---

void BleedTransparentColours(RgbaImage& image) {
  const int32_t w = image.width;
  const int32_t h = image.height;
  if (image.pixels == nullptr) return;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* pixel = image.pixels + (int64_t{y} * w + x) * 4;
      // Only the colour of such a pixel is rewritten and its alpha stays 0, so a filled pixel
      // never counts as a neighbour later and the scan order does not affect the result.
      if (pixel[3] != 0) continue;
      uint32_t red = 0, green = 0, blue = 0, count = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          int32_t nx = x + dx;
          int32_t ny = y + dy;
          // only neighbours strictly inside the border count
          if (nx <= 0 || nx >= w - 1 || ny <= 0 || ny >= h - 1) continue;
          const uint8_t* neighbour = image.pixels + (int64_t{ny} * w + nx) * 4;
          // Any alpha above 0 counts, with equal weight.
          if (neighbour[3] == 0) continue;
          red += neighbour[0];
          green += neighbour[1];
          blue += neighbour[2];
          ++count;
        }
      }
      // The division rounds down: reds of 200 and 101 give 301 / 2 = 150. Without a counted
      // neighbour the pixel turns black.
      pixel[0] = static_cast<uint8_t>(count ? red / count : 0);
      pixel[1] = static_cast<uint8_t>(count ? green / count : 0);
      pixel[2] = static_cast<uint8_t>(count ? blue / count : 0);
    }
  }
}

bool DoubleImageSize(RgbaImage& image) {
  const int64_t w = image.width;
  const int64_t h = image.height;
  const int64_t doubledBytes = (2 * w) * (2 * h) * 4;
  if (2 * w > kMaxImageSide || 2 * h > kMaxImageSide || doubledBytes > kMaxImageBytes) return false;
  if (doubledBytes == 0) return image.Resize(static_cast<int32_t>(2 * w), static_cast<int32_t>(2 * h));
  // A separate block is needed because Resize zeroes or frees the source pixels.
  std::unique_ptr<uint8_t[]> doubled(new (std::nothrow) uint8_t[static_cast<size_t>(doubledBytes)]);
  if (!doubled) return false;
  const int64_t doubledRow = 2 * w * 4;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* source = image.pixels + y * w * 4;
    // For w = 3 a doubled row is 24 bytes: source row 1 starts at byte 48, its pixel 1 fills bytes
    // 8 to 15 of that row, and the finished row is copied to byte 72.
    uint8_t* upper = doubled.get() + 2 * y * doubledRow;
    for (int64_t x = 0; x < w; ++x) {
      std::memcpy(upper + 2 * x * 4, source + x * 4, 4);
      std::memcpy(upper + (2 * x + 1) * 4, source + x * 4, 4);
    }
    std::memcpy(upper + doubledRow, upper, static_cast<size_t>(doubledRow));
  }
  if (!image.Resize(static_cast<int32_t>(2 * w), static_cast<int32_t>(2 * h))) return false;
  std::memcpy(image.pixels, doubled.get(), static_cast<size_t>(doubledBytes));
  return true;
}
