// Byte source of the image readers over stdio files and the "mem://" registry,
// and the reason of the last failed read.
#include "runtime/screen/image_source.h"

#include <string>

#include "runtime/files/memory_names.h"
#include "runtime/platform/files.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/rgba_image.h"

namespace {

std::string lastImageError;

constexpr char kCannotOpen[] = "the file can't be opened (missing, a folder or not readable)";

}  // namespace

bool FailImageRead(const std::string& reason) {
  lastImageError = reason;
  return false;
}

std::string LastImageError() { return lastImageError; }

FILE* OpenImageFileForReading(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  std::string path = platform::NormalizeSeparators(name);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    FailImageRead(kCannotOpen);
    return nullptr;
  }
  // fopen happily opens a directory; only plain files hold images
  if (platform::InfoOfStream(file).kind != platform::FileKind::kRegular) {
    std::fclose(file);
    FailImageRead(kCannotOpen);
    return nullptr;
  }
  return file;
}

bool OpenImageSource(ArchiveSource& source, const char* name) {
  source.Close();
  if (name == nullptr || name[0] == '\0') return FailImageRead("no file name");
  if (IsMemoryName(name)) {
    const uint8_t* data = nullptr;
    uint32_t blockSize = 0;
    if (!LookupMemoryBlock(name, &data, &blockSize) || data == nullptr) {
      return FailImageRead("no such block in memory");
    }
    source.OpenMemory(data, blockSize);
    return true;
  }
  // the source's own open refuses directories and other non-plain files
  return source.OpenFile(name) || FailImageRead(kCannotOpen);
}
