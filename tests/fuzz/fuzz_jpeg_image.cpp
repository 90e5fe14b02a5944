// Fuzz target: the JPEG glue and LoadJpegImage on a hostile file held in a
// "mem://" block (markers, tables, scans, progressive data, sizes).
// fuzz-link: valdremo_screen
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include "runtime/screen/rgba_image.h"
#include "tests/fuzz/fuzz_memory_file.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  FuzzMemoryFile file(data, size);
  RgbaImage image;
  if (LoadJpegImage(image, file.Name().c_str())) {
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) __builtin_trap();
  }
  return 0;
}

namespace {

std::vector<uint8_t> EncodeSeed(int components, J_COLOR_SPACE space, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = 19;
  info.image_height = 11;
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(19 * components));
  while (info.next_scanline < info.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 13 + info.next_scanline * 7);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {EncodeSeed(3, JCS_RGB, false), EncodeSeed(3, JCS_RGB, true), EncodeSeed(1, JCS_GRAYSCALE, false),
          EncodeSeed(4, JCS_CMYK, true), EncodeSeed(2, JCS_UNKNOWN, false)};
}
