// Loading a 640 x 480 PNG and JPEG from a "mem://" block through the runtime's
// readers, next to the bare library decode of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/rgba_image.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A screen-like picture: smooth gradients with some texture, fully opaque.
RgbaImage MakePicture() {
  RgbaImage image;
  image.Resize(kWidth, kHeight);
  uint32_t seed = 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245 + 12345;
      uint8_t* p = image.pixels + (y * kWidth + x) * 4;
      p[0] = static_cast<uint8_t>(x * 255 / kWidth + ((seed >> 16) & 7));
      p[1] = static_cast<uint8_t>(y * 255 / kHeight);
      p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
      p[3] = 255;
    }
  }
  return image;
}

// One encoded file of each kind, kept in memory and registered as a live block.
struct EncodedFile {
  std::vector<uint8_t> bytes;
  std::string memoryName;
};

EncodedFile EncodeAs(const char* ending) {
  static RgbaImage picture = MakePicture();
  const std::string path = platform::TempDir() + "valdremo_image_bench" + ending;
  EncodedFile file;
  if (!SaveImageFile(path.c_str(), picture)) return file;
  std::ifstream in(path, std::ios::binary);
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  RegisterMemoryBlock(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
  file.memoryName = MakeMemoryName(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
  return file;
}

const EncodedFile& PngFile() {
  static EncodedFile file = EncodeAs(".png");
  return file;
}

const EncodedFile& JpegFile() {
  static EncodedFile file = EncodeAs(".jpg");
  return file;
}

// The runtime's reader of the file, the image reused from one load to the next.
template <typename Load>
void RunLoads(benchmark::State& state, const EncodedFile& file, Load load) {
  RgbaImage image;
  for (auto _ : state) {
    if (!load(image, file.memoryName.c_str())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.pixels);
  }
}

void BM_LoadPngImage(benchmark::State& state) {
  RunLoads(state, PngFile(), [](RgbaImage& image, const char* name) {
    return LoadPngImage(image, name, kNoColourKey);
  });
}
BENCHMARK(BM_LoadPngImage)->Unit(benchmark::kMillisecond);

// libpng's simplified reader straight into RGBA.
void BM_BareLibpngDecode(benchmark::State& state) {
  const EncodedFile& file = PngFile();
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.bytes.data(), file.bytes.size())) {
      state.SkipWithError("begin read failed");
      break;
    }
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_BareLibpngDecode)->Unit(benchmark::kMillisecond);

void BM_LoadJpegImage(benchmark::State& state) { RunLoads(state, JpegFile(), LoadJpegImage); }
BENCHMARK(BM_LoadJpegImage)->Unit(benchmark::kMillisecond);

// libjpeg from memory into R, G, B rows with the library's default settings.
void BM_BareLibjpegDecode(benchmark::State& state) {
  const EncodedFile& file = JpegFile();
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.bytes.data(), static_cast<unsigned long>(file.bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + size_t{info.output_scanline} * info.output_width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_BareLibjpegDecode)->Unit(benchmark::kMillisecond);

}  // namespace
