// Fuzz target: the PNG glue and LoadPngImage on a hostile file held in a
// "mem://" block (chunks, colour types, depths, interlacing, sizes). Odd inputs
// keep their chunk CRCs as mutated; even ones get them recomputed, so that
// mutations reach past libpng's CRC checks into the chunk contents.
// fuzz-link: valdremo_screen
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <string>

#include "runtime/screen/rgba_image.h"
#include "tests/support/live_memory_block.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

void FixChunkCrcs(uint8_t* bytes, size_t size) {
  size_t at = 8;  // after the signature
  while (at + 12 <= size) {
    const uint32_t length = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
                            uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length > size - at - 12) return;
    const uLong crc = crc32(0L, bytes + at + 4, static_cast<uInt>(length + 4));
    uint8_t* stored = bytes + at + 8 + length;
    for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += length + 12;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  LiveMemoryBlock file(data, size);
  if (size % 2 == 0) FixChunkCrcs(file.data(), size);
  RgbaImage image;
  if (LoadPngImage(image, file.Name(), 0x8000FF)) {
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) __builtin_trap();
    if (image.hasAlpha == 0) BleedTransparentColours(image);
  }
  return 0;
}

namespace {

void Append(png_structp png, png_bytep bytes, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + length);
}

// No C++ object lives in this frame, so libpng may jump out of it.
bool EncodeSeed(int colourType, int bitDepth, bool interlaced, png_bytepp rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, nullptr);
  png_set_IHDR(png, info, 6, 4, bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{255, 0, 128}, {1, 2, 3}, {200, 100, 50}, {9, 9, 9}};
    png_byte alpha[2] = {0, 128};
    png_set_PLTE(png, info, palette, 4);
    png_set_tRNS(png, info, alpha, 2, nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  struct Form {
    int colourType, bitDepth;
    bool interlaced;
  } forms[] = {{PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, {PNG_COLOR_TYPE_RGB, 16, true},
               {PNG_COLOR_TYPE_PALETTE, 2, false},   {PNG_COLOR_TYPE_GRAY, 4, true},
               {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {PNG_COLOR_TYPE_RGB, 8, false}};
  std::vector<std::vector<uint8_t>> seeds;
  for (const Form& form : forms) {
    std::vector<uint8_t> pixels(4 * 6 * 8);  // room for the widest row, 16-bit RGBA
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 % 4);
    png_bytep rows[4];
    for (int y = 0; y < 4; ++y) rows[y] = pixels.data() + y * 6 * 8;
    std::vector<uint8_t> out;
    if (EncodeSeed(form.colourType, form.bitDepth, form.interlaced, rows, &out)) seeds.push_back(out);
  }
  return seeds;
}
