// The packed media archive's layout, shared by the resolver and the archive tools:
// a reader over a file or a memory block that never reads outside it, the "sbX"
// trailer and the directory walk. Every offset read here is checked against the size.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr char kMediaArchiveMagic[3] = {'s', 'b', 'X'};
constexpr int kMediaArchiveTrailerSize = 7;  // magic, then the i32 directory offset

// Reads a whole file or memory block; a read succeeds only when the full count is there.
class ArchiveSource {
 public:
  ArchiveSource() = default;
  ~ArchiveSource() { Close(); }
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  // A file path, or the "mem://" name of a live block.
  bool Open(const std::string& name);
  bool OpenFile(const std::string& path);
  void OpenMemory(const uint8_t* data, uint64_t size);
  void Close();

  uint64_t Size() const { return size; }
  uint64_t Position() const { return position; }
  // Reads stop at limit (the archive's size until the trailer has been read).
  void SetLimit(uint64_t newLimit) { limit = newLimit < size ? newLimit : size; }
  bool Seek(uint64_t newPosition);
  bool Read(void* destination, uint64_t count);

 private:
  std::FILE* file = nullptr;
  const uint8_t* memory = nullptr;
  uint64_t size = 0;
  uint64_t limit = 0;
  uint64_t position = 0;
};

enum class ArchiveTrailer { kValid, kUnreadable, kWrongMagic };

// Where the directory lies and on which base the archive's offsets count.
struct ArchiveLayout {
  uint64_t directoryPosition = 0;
  bool fromEnd = false;  // offsets count back from the end of the whole file
};

// Reads the trailer; on success positions the source at the directory and
// limits further reads to the bytes before the trailer.
ArchiveTrailer ReadArchiveTrailer(ArchiveSource& source, ArchiveLayout* layout);

struct MediaArchiveEntry {
  std::string name;
  int32_t dataOffset = 0;
  int32_t packedSize = 0;
  uint64_t dataPosition = 0;  // absolute, valid only when dataInRange
  bool dataInRange = false;   // the packed data lies wholly before the trailer
};

enum class DirectoryStep { kEntry, kEnd, kDamaged };

// Reads the next directory record at the source's position.
DirectoryStep ReadArchiveEntry(ArchiveSource& source, const ArchiveLayout& layout,
                               MediaArchiveEntry* entry);
