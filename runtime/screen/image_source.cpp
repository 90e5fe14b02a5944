// Byte source of the image readers over stdio files and the "mem://" registry.
#include "runtime/screen/image_source.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"

FILE* OpenImageFileForReading(const char* name, uint64_t* size) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  std::string path = platform::NormalizeSeparators(name);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  // fopen happily opens a directory; only plain files hold images
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  return file;
}

bool ImageSource::Open(const char* name) {
  Close();
  if (name == nullptr || name[0] == '\0') return false;
  if (IsMemoryName(name)) {
    const uint8_t* data = nullptr;
    uint32_t blockSize = 0;
    if (!LookupMemoryBlock(name, &data, &blockSize)) return false;
    memData = data;
    size = blockSize;
    return memData != nullptr;
  }
  file = OpenImageFileForReading(name, &size);
  return file != nullptr;
}

void ImageSource::Close() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  memData = nullptr;
  size = 0;
  pos = 0;
}

bool ImageSource::Read(void* destination, size_t count) {
  if (count == 0) return IsOpen();
  if (pos > size || count > size - pos) return false;
  if (memData != nullptr) {
    std::memcpy(destination, memData + pos, count);
  } else if (file == nullptr || std::fread(destination, 1, count, file) != count) {
    return false;
  }
  pos += count;
  return true;
}

bool ImageSource::Seek(uint64_t offset) {
  if (!IsOpen() || offset > size) return false;
  if (file != nullptr) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  }
  pos = offset;
  return true;
}
