// PNG read and write over libpng 1.6. libpng reports errors by longjmp to the
// jump buffer of its structure: each operation sets it in a function that holds
// no C++ object, so the jump skips no destructor; the caller then cleans up.
#include "runtime/screen/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/image_source.h"
#include "runtime/screen/rgba_image.h"

// --- read state ---

// One PNG read at a time, from ReadPngFile to PngCloseReader.
namespace {
png_structp pngRead = nullptr;
png_infop pngInfo = nullptr;
ArchiveSource pngSource;
bool pngHeaderRead = false;  // ReadPngFile succeeded: rows may be read
}  // namespace

// --- libpng callbacks ---

namespace {

// libpng's message is kept as the reason of the failed read.
[[noreturn]] void PngErrorCallback(png_structp png, png_const_charp message) {
  FailImageRead(message ? message : "");
  png_longjmp(png, 1);
}

void PngWarningCallback(png_structp png, png_const_charp message) {}

// A source that cannot deliver every byte asked for is a damaged file.
void PngReadCallback(png_structp png, png_bytep destination, size_t length) {
  ArchiveSource* source = static_cast<ArchiveSource*>(png_get_io_ptr(png));
  if (length == 0 || source == nullptr) return;
  if (!source->Read(destination, length)) png_error(png, "the file is cut short");
}

void PngWriteCallback(png_structp png, png_bytep data, size_t length) {
  FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
  if (length == 0 || file == nullptr) return;
  if (std::fwrite(data, 1, length, file) != length) png_error(png, "Write Error");
}

// The file is closed at the end of the write; nothing to flush before.
void PngFlushCallback(png_structp png) {}

struct PngHeader {
  int32_t width, height, rowBytes, channels;
};

// png_read_info, the transformations to 8-bit grey, RGB or RGBA, and the checks.
bool ReadPngHeader(const char* name, PngHeader* out) {
  if (setjmp(png_jmpbuf(pngRead))) return false;
  png_read_info(pngRead, pngInfo);
  const int colourType = png_get_color_type(pngRead, pngInfo);
  const int sourceDepth = png_get_bit_depth(pngRead, pngInfo);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(pngRead);
  if (colourType == PNG_COLOR_TYPE_GRAY && sourceDepth < 8) png_set_expand(pngRead);
  if (png_get_valid(pngRead, pngInfo, PNG_INFO_tRNS)) png_set_expand(pngRead);
  if (sourceDepth == 16) png_set_strip_16(pngRead);
  if (sourceDepth < 8) png_set_packing(pngRead);
  png_set_interlace_handling(pngRead);
  png_read_update_info(pngRead, pngInfo);

  const int channels = png_get_channels(pngRead, pngInfo);
  const int depth = png_get_bit_depth(pngRead, pngInfo);
  const int type = png_get_color_type(pngRead, pngInfo);
  if (channels != 1 && channels != 3 && channels != 4) {
    return FailImageRead(std::to_string(channels) + " channels (grey with alpha) are not supported");
  }
  if (depth != 8) {
    std::printf("File %s has bit depth %d.\n", name, depth);
    std::puts("Only bit depth of 8 is supported.");
    return FailImageRead("bit depth " + std::to_string(depth) + " is not supported");
  }
  if (type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA) {
    std::printf("File %s has unsupported color type.\n", name);
    std::puts("Types GRAY, RGB and RGB_ALPHA are supported.");
    return FailImageRead("colour type " + std::to_string(type) + " is not supported");
  }
  const png_uint_32 height = png_get_image_height(pngRead, pngInfo);
  if (height == 0) return FailImageRead("the picture has no rows");
  // the user limits keep both sides within kMaxImageSide, so these fit
  out->width = static_cast<int32_t>(png_get_image_width(pngRead, pngInfo));
  out->height = static_cast<int32_t>(height);
  out->rowBytes = static_cast<int32_t>(png_get_rowbytes(pngRead, pngInfo));
  out->channels = channels;
  return true;
}

bool ReadRows(png_bytepp rowPointers) {
  if (setjmp(png_jmpbuf(pngRead))) return false;
  png_read_image(pngRead, rowPointers);
  png_read_end(pngRead, nullptr);
  return true;
}

}  // namespace

// --- reading ---

void PngCloseReader() {
  if (pngRead != nullptr) png_destroy_read_struct(&pngRead, pngInfo ? &pngInfo : nullptr, nullptr);
  pngRead = nullptr;
  pngInfo = nullptr;
  pngSource.Close();
  pngHeaderRead = false;
}

bool ReadPngFile(const char* name, int32_t* width, int32_t* height, int32_t* rowBytes,
                 int32_t* channels) {
  PngCloseReader();
  if (!OpenImageSource(pngSource, name)) return false;

  // byte 0 is not looked at; a file that is plainly no PNG leaves nothing open
  uint8_t signature[4];
  if (!pngSource.Read(signature, 4) || std::memcmp(signature + 1, "PNG", 3) != 0) {
    PngCloseReader();
    return FailImageRead("not a PNG file");
  }
  if (!pngSource.Seek(0)) return FailImageRead("the file can't be read");

  pngRead = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorCallback, PngWarningCallback);
  if (pngRead == nullptr) return FailImageRead("out of memory");
  pngInfo = png_create_info_struct(pngRead);
  if (pngInfo == nullptr) return FailImageRead("out of memory");
  png_set_read_fn(pngRead, &pngSource, PngReadCallback);
  // larger pictures are refused before anything is allocated for them
  png_set_user_limits(pngRead, kMaxImageSide, kMaxImageSide);

  PngHeader header;
  if (!ReadPngHeader(name, &header)) return false;
  *width = header.width;
  *height = header.height;
  *rowBytes = header.rowBytes;
  *channels = header.channels;
  pngHeaderRead = true;
  return true;
}

bool PngReadAllRows(uint8_t* block, uint8_t** rowPointers) {
  if (!pngHeaderRead || block == nullptr || rowPointers == nullptr) return false;
  const size_t height = png_get_image_height(pngRead, pngInfo);
  const size_t rowBytes = png_get_rowbytes(pngRead, pngInfo);
  for (size_t i = 0; i < height; ++i) rowPointers[i] = block + i * rowBytes;
  // every libpng error jumps back into ReadRows, which then fails
  return ReadRows(rowPointers);
}

// --- writing ---

namespace {

struct PngWriteJob {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytepp rows = nullptr;
};

bool WritePngRows(PngWriteJob& job, const uint8_t* pixels, int32_t width, int32_t height) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_set_write_fn(job.png, job.file, PngWriteCallback, PngFlushCallback);
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job.png, job.info);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int32_t i = 0; i < height; ++i) {
    job.rows[i] = const_cast<png_bytep>(pixels) + static_cast<size_t>(i) * rowBytes;
  }
  png_write_image(job.png, job.rows);
  png_write_end(job.png, nullptr);
  return true;
}

}  // namespace

bool WritePngFile(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (name == nullptr || name[0] == '\0' || IsMemoryName(name)) return false;
  if (pixels == nullptr || width <= 0 || height <= 0) return false;

  PngWriteJob job;
  job.rows = static_cast<png_bytepp>(std::malloc(static_cast<size_t>(height) * sizeof(png_bytep)));
  if (job.rows == nullptr) return false;
  std::string path = platform::NormalizeSeparators(name);
  std::remove(path.c_str());
  job.file = std::fopen(path.c_str(), "wb");
  bool ok = job.file != nullptr;
  if (ok) {
    // libpng's default error handler prints the message and jumps back here
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (job.png != nullptr) job.info = png_create_info_struct(job.png);
    ok = job.info != nullptr && WritePngRows(job, pixels, width, height);
  }
  if (job.png != nullptr) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
  if (job.file != nullptr && std::fclose(job.file) != 0) ok = false;
  std::free(job.rows);
  return ok;
}
