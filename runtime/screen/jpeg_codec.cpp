// JPEG decode and encode over libjpeg-turbo. Its error manager ends the process
// by default; ours keeps the message as the reason of the failure and jumps back
// to the operation, which releases what it holds and fails. The jump lands in a
// function that holds no C++ object.
#include "runtime/screen/jpeg_codec.h"

// jpeglib.h needs size_t and FILE declared first
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <new>
#include <string>

#include "runtime/files/error_log.h"
#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/image_source.h"
#include "runtime/screen/rgba_image.h"

namespace {

constexpr int kJpegQuality = 80;
constexpr int64_t kJpegWorkMemory = 2 * kMaxImageBytes;
constexpr JDIMENSION kRowsPerRead = 16;

struct JpegErrorManager {
  jpeg_error_mgr standard;
  jmp_buf jump;
  char warning[JMSG_LENGTH_MAX];  // the first warning; empty when there was none
};

// libjpeg shows its first warning (a file cut short, for one) through here: it
// is kept for the log line of a load that succeeds anyway. A load that fails
// logs its error instead, so a damaged file gets one line.
void KeepFirstWarning(j_common_ptr info) {
  JpegErrorManager* error = reinterpret_cast<JpegErrorManager*>(info->err);
  if (error->warning[0] == '\0') (*info->err->format_message)(info, error->warning);
}

// Warnings go to the error log with the file's name, not to the standard error
// of a program that has no console.
void LogWarning(const JpegErrorManager& error, const char* name) {
  if (error.warning[0] == '\0') return;
  AppendErrorLog(("JPEG: " + std::string(name) + ": " + error.warning + "\n").c_str());
}

// A fatal error's message is the reason the loader logs; it is not logged here.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  FailImageRead(text);
  longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void InstallErrorManager(JpegErrorManager& error) {
  jpeg_std_error(&error.standard);
  error.standard.error_exit = JpegErrorExit;
  error.standard.output_message = KeepFirstWarning;
  error.warning[0] = '\0';
}

// --- decoding ---

struct JpegDecodeJob {
  FILE* file = nullptr;
  const uint8_t* memData = nullptr;
  uint32_t memSize = 0;
  jpeg_decompress_struct info{};
  JpegErrorManager error{};
  uint8_t* pixels = nullptr;
};

bool DecodeJpeg(JpegDecodeJob& job) {
  InstallErrorManager(job.error);
  job.info.err = &job.error.standard;
  if (setjmp(job.error.jump)) return false;
  jpeg_create_decompress(&job.info);
  if (job.file != nullptr) {
    jpeg_stdio_src(&job.info, job.file);
  } else {
    jpeg_mem_src(&job.info, job.memData, job.memSize);
  }
  jpeg_read_header(&job.info, TRUE);
  job.info.do_fancy_upsampling = FALSE;
  // sizes are checked before libjpeg allocates anything for the picture
  jpeg_calc_output_dimensions(&job.info);
  if (job.info.output_width > static_cast<JDIMENSION>(kMaxImageSide) ||
      job.info.output_height > static_cast<JDIMENSION>(kMaxImageSide)) {
    return FailImageRead("the picture is too large");
  }
  const uint64_t stride = uint64_t{job.info.output_width} * static_cast<uint64_t>(job.info.output_components);
  const uint64_t total = stride * job.info.output_height;
  if (total == 0) return FailImageRead("the picture is empty");
  if (total > static_cast<uint64_t>(kMaxImageBytes)) return FailImageRead("the picture is too large");
  // whole-picture buffers (progressive files) beyond this fail instead of growing
  job.info.mem->max_memory_to_use = static_cast<long>(kJpegWorkMemory);
  jpeg_start_decompress(&job.info);
  job.pixels = new (std::nothrow) uint8_t[total];
  if (job.pixels == nullptr) return FailImageRead("out of memory");
  // several rows a call: asked for one row at a time, the merged upsampler
  // decodes two and copies the second through a spare row
  JSAMPROW rows[kRowsPerRead];
  while (job.info.output_scanline < job.info.output_height) {
    const JDIMENSION first = job.info.output_scanline;
    JDIMENSION count = job.info.output_height - first;
    if (count > kRowsPerRead) count = kRowsPerRead;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = job.pixels + (first + i) * stride;
    jpeg_read_scanlines(&job.info, rows, count);
  }
  jpeg_finish_decompress(&job.info);
  return true;
}

// --- encoding ---

struct JpegEncodeJob {
  FILE* file = nullptr;
  jpeg_compress_struct info{};
  JpegErrorManager error{};
  uint8_t* rgb = nullptr;  // the picture as R, G, B rows
};

bool EncodeJpeg(JpegEncodeJob& job, int32_t width, int32_t height) {
  InstallErrorManager(job.error);
  job.info.err = &job.error.standard;
  if (setjmp(job.error.jump)) return false;
  jpeg_create_compress(&job.info);
  jpeg_stdio_dest(&job.info, job.file);
  job.info.image_width = static_cast<JDIMENSION>(width);
  job.info.image_height = static_cast<JDIMENSION>(height);
  job.info.input_components = 3;
  job.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&job.info);
  jpeg_set_quality(&job.info, kJpegQuality, TRUE);
  jpeg_start_compress(&job.info, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (job.info.next_scanline < job.info.image_height) {
    JSAMPROW row = job.rgb + job.info.next_scanline * stride;
    jpeg_write_scanlines(&job.info, &row, 1);
  }
  // flushes the destination; a failed write ends in the error path
  jpeg_finish_compress(&job.info);
  return true;
}

}  // namespace

bool LoadJpegFile(const char* name, int32_t* width, int32_t* height, int32_t* components,
                  uint8_t** pixels) {
  *pixels = nullptr;
  if (name == nullptr || name[0] == '\0') return false;
  JpegDecodeJob job;
  if (IsMemoryName(name)) {
    if (!LookupMemoryBlock(name, &job.memData, &job.memSize)) return FailImageRead("no such block in memory");
  } else {
    job.file = OpenImageFileForReading(name);
    if (job.file == nullptr) return false;
  }
  bool ok = DecodeJpeg(job);
  jpeg_destroy_decompress(&job.info);
  if (job.file != nullptr) std::fclose(job.file);
  if (!ok) {
    delete[] job.pixels;
    return false;
  }
  LogWarning(job.error, name);
  *width = static_cast<int32_t>(job.info.output_width);
  *height = static_cast<int32_t>(job.info.output_height);
  *components = job.info.output_components;
  *pixels = job.pixels;
  return true;
}

bool SaveJpegFile(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (name == nullptr || name[0] == '\0' || IsMemoryName(name)) return false;
  if (pixels == nullptr || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION ||
      height > JPEG_MAX_DIMENSION) {
    return false;
  }
  const uint64_t rgbBytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 3;
  JpegEncodeJob job;
  job.rgb = static_cast<uint8_t*>(std::malloc(rgbBytes));
  if (job.rgb == nullptr) return false;
  for (uint64_t i = 0; i < rgbBytes / 3; ++i) {
    job.rgb[3 * i] = pixels[4 * i + 2];
    job.rgb[3 * i + 1] = pixels[4 * i + 1];
    job.rgb[3 * i + 2] = pixels[4 * i];
  }
  std::string path = platform::NormalizeSeparators(name);
  job.file = std::fopen(path.c_str(), "wb");
  bool ok = job.file != nullptr && EncodeJpeg(job, width, height);
  jpeg_destroy_compress(&job.info);
  if (job.file != nullptr && std::fclose(job.file) != 0) ok = false;
  std::free(job.rgb);
  if (ok) LogWarning(job.error, name);
  return ok;
}
