// Fuzz target: the BMP reader on a hostile file held in a "mem://" block
// (headers, palettes, depths, row order, sizes), then the colour bleed that
// sprite loading runs on its result.
// fuzz-link: valdremo_screen
#include <string>

#include "runtime/screen/rgba_image.h"
#include "tests/support/live_memory_block.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  LiveMemoryBlock file(data, size);
  RgbaImage image;
  if (LoadBmpImage(image, file.Name(), 0x8000FF)) {
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) __builtin_trap();
    BleedTransparentColours(image);
  } else if (image.pixels != nullptr || image.width != 0) {
    __builtin_trap();  // a failed read empties the image
  }
  return 0;
}

namespace {

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 5 x 3 file of the given form with a two-entry palette for indexed depths.
std::vector<uint8_t> SeedBmp(int bitsPerPixel, bool coreHeader, bool topDown) {
  const uint32_t headerSize = coreHeader ? 12 : 40;
  const uint32_t entrySize = coreHeader ? 3 : 4;
  const uint32_t entries = bitsPerPixel <= 8 ? (coreHeader ? 1u << bitsPerPixel : 2u) : 0u;
  const uint32_t dataOffset = 14 + headerSize + entries * entrySize;
  const uint32_t rowBytes = (5 * bitsPerPixel + 31) / 32 * 4;
  std::vector<uint8_t> out = {'B', 'M'};
  Put(out, dataOffset + rowBytes * 3, 4);
  Put(out, 0, 4);
  Put(out, dataOffset, 4);
  Put(out, headerSize, 4);
  if (coreHeader) {
    Put(out, 5, 2);
    Put(out, 3, 2);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(bitsPerPixel), 2);
  } else {
    Put(out, 5, 4);
    Put(out, topDown ? static_cast<uint32_t>(-3) : 3u, 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(bitsPerPixel), 2);
    for (int i = 0; i < 6; ++i) Put(out, i == 4 ? entries : 0, 4);
  }
  for (uint32_t i = 0; i < entries; ++i) Put(out, i == 0 ? 0x8000FF : 0x123456, entrySize);
  for (uint32_t i = 0; i < rowBytes * 3; ++i) out.push_back(static_cast<uint8_t>(i * 29 + 3));
  return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (int bitsPerPixel : {1, 4, 8, 16, 24, 32}) {
    seeds.push_back(SeedBmp(bitsPerPixel, true, false));
    seeds.push_back(SeedBmp(bitsPerPixel, false, bitsPerPixel % 3 == 0));
  }
  return seeds;
}
