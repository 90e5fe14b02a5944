// Reading the packed media archive's trailer and directory from a file or a
// memory block, with every offset and size checked against the archive's size.
#include "runtime/files/media_archive_format.h"

#include <climits>
#include <cstring>

#include "runtime/files/memory_names.h"
#include "runtime/platform/files.h"
#include "runtime/platform/paths.h"

namespace {

// Finds an archive from its tail and then walks its directory forward. ReadArchiveTrailer reads
// the last seven bytes, learns from the sign of the directory offset which end offsets count from,
// and leaves the source at the first record. Repeated ReadArchiveEntry calls then consume one
// record each until kEnd or kDamaged. The source's position is the only cursor of that walk, so a
// caller that seeks away to an entry's data must seek back before asking for the next record.
int32_t LoadI32(const uint8_t* at) {
  uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                   static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  return static_cast<int32_t>(value);
}

// base + offset as an absolute position, false when it falls outside [0, limit].
bool Locate(const ArchiveLayout& layout, uint64_t size, int32_t offset, uint64_t limit,
            uint64_t* position) {
  // The sum is made in 64 bits so that no offset can overflow it. With size 1000 and offset -200
  // counted from the end, the result is 800.
  int64_t base = layout.fromEnd ? static_cast<int64_t>(size) : 0;
  int64_t absolute = base + offset;
  // A position equal to limit passes, which lets an empty range sit at the very end.
  if (absolute < 0 || static_cast<uint64_t>(absolute) > limit) return false;
  *position = static_cast<uint64_t>(absolute);
  return true;
}

}  // namespace

// --- source ---

bool ArchiveSource::Open(const std::string& name) {
  if (!IsMemoryName(name.c_str())) return OpenFile(name);
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  if (!LookupMemoryBlock(name.c_str(), &data, &dataSize)) return false;
  OpenMemory(data, dataSize);
  return true;
}

bool ArchiveSource::OpenFile(const std::string& path) {
  Close();
  file = std::fopen(platform::NormalizeSeparators(path).c_str(), "rbe");
  if (file == nullptr) return false;
  // Asking the open stream, not the path, ties the size to the very file that will be read.
  const platform::FileInfo info = platform::InfoOfStream(file);
  if (info.kind != platform::FileKind::kRegular || info.size > static_cast<uint64_t>(LONG_MAX)) {
    Close();
    return false;
  }
  size = info.size;
  limit = size;
  position = 0;
  return true;
}

// The bytes are borrowed, not copied: the block must stay alive until Close or the next open.
void ArchiveSource::OpenMemory(const uint8_t* data, uint64_t dataSize) {
  Close();
  memory = data;
  size = dataSize;
  limit = dataSize;
  position = 0;
}

// Resets every field, so a second call does nothing and a closed source refuses any read of one
// byte or more.
void ArchiveSource::Close() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  memory = nullptr;
  size = limit = position = 0;
}

bool ArchiveSource::Seek(uint64_t newPosition) {
  if (newPosition > limit) return false;
  // sizes above what fseek takes were refused when the file was opened
  if (file != nullptr && std::fseek(file, static_cast<long>(newPosition), SEEK_SET) != 0) return false;
  position = newPosition;
  return true;
}

bool ArchiveSource::Read(void* destination, uint64_t count) {
  // The first test must come first: SetLimit can drop the limit below the current position, and
  // the unsigned subtraction would then wrap to a huge count.
  if (position > limit || count > limit - position) return false;
  if (count == 0) return true;
  if (file != nullptr) {
    if (std::fread(destination, 1, count, file) != count) return false;
  } else if (memory != nullptr) {
    std::memcpy(destination, memory + position, count);
  } else {
    return false;
  }
  position += count;
  return true;
}

// --- trailer and directory ---

ArchiveTrailer ReadArchiveTrailer(ArchiveSource& source, ArchiveLayout* layout) {
  uint64_t size = source.Size();
  uint8_t trailer[kMediaArchiveTrailerSize];
  if (size < kMediaArchiveTrailerSize || !source.Seek(size - kMediaArchiveTrailerSize) ||
      !source.Read(trailer, sizeof trailer)) {
    return ArchiveTrailer::kUnreadable;
  }
  if (std::memcmp(trailer, kMediaArchiveMagic, sizeof kMediaArchiveMagic) != 0) {
    return ArchiveTrailer::kWrongMagic;
  }
  // A negative offset marks an archive whose offsets count back from the end of the file; zero or
  // more counts from its first byte.
  int32_t directoryOffset = LoadI32(trailer + 3);
  uint64_t body = size - kMediaArchiveTrailerSize;
  layout->fromEnd = directoryOffset < 0;
  if (!Locate(*layout, size, directoryOffset, body, &layout->directoryPosition)) {
    return ArchiveTrailer::kUnreadable;
  }
  // From here on the trailer is out of reach, so a directory without an end marker runs into
  // kDamaged and never takes the trailer for a record.
  source.SetLimit(body);
  if (!source.Seek(layout->directoryPosition)) return ArchiveTrailer::kUnreadable;
  return ArchiveTrailer::kValid;
}

DirectoryStep ReadArchiveEntry(ArchiveSource& source, const ArchiveLayout& layout,
                               MediaArchiveEntry* entry) {
  uint8_t nameLength = 0;
  if (!source.Read(&nameLength, 1)) return DirectoryStep::kDamaged;
  if (nameLength == 0) return DirectoryStep::kEnd;
  char name[255];
  uint8_t numbers[8];
  if (!source.Read(name, nameLength) || !source.Read(numbers, sizeof numbers)) {
    return DirectoryStep::kDamaged;
  }
  entry->name.assign(name, nameLength);
  entry->dataOffset = LoadI32(numbers);
  entry->packedSize = LoadI32(numbers + 4);
  uint64_t body = source.Size() - kMediaArchiveTrailerSize;
  // The order matters: the sign test guards the cast, and Locate ensures dataPosition is at most
  // body, so the subtraction cannot wrap. With body 100 and data at 90, a size of 10 passes and 11
  // fails. An entry out of range is still returned as kEntry, so the walk can go on to the next
  // record.
  entry->dataInRange = entry->packedSize >= 0 &&
                       Locate(layout, source.Size(), entry->dataOffset, body, &entry->dataPosition) &&
                       static_cast<uint64_t>(entry->packedSize) <= body - entry->dataPosition;
  return DirectoryStep::kEntry;
}
