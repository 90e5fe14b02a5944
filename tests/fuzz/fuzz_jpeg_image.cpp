// Fuzz target: the JPEG glue and LoadJpegImage on a hostile file held in a
// "mem://" block (markers, tables, scans, progressive data, sizes).
// fuzz-link: valdremo_screen
#include <string>

#include "runtime/screen/rgba_image.h"
#include "tests/support/live_memory_block.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/screen/jpeg_test_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  LiveMemoryBlock file(data, size);
  RgbaImage image;
  if (LoadJpegImage(image, file.Name())) {
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) __builtin_trap();
  }
  return 0;
}

namespace {

std::vector<uint8_t> EncodeSeed(int components, J_COLOR_SPACE space, bool progressive) {
  return jpegtest::EncodeJpeg(19, 11, components, space, progressive,
                              [](size_t i, JDIMENSION y) { return static_cast<uint8_t>(i * 13 + y * 7); });
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {EncodeSeed(3, JCS_RGB, false), EncodeSeed(3, JCS_RGB, true), EncodeSeed(1, JCS_GRAYSCALE, false),
          EncodeSeed(4, JCS_CMYK, true), EncodeSeed(2, JCS_UNKNOWN, false)};
}
