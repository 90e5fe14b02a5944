// DddStream: the byte stream both .ddd readers use, over a disk file or a live
// "mem://" block. Every read delivers all bytes asked for or fails; numbers are
// taken little-endian byte by byte, whatever the host.
#pragma once
#include <cstdint>

#include "runtime/files/media_archive_format.h"

class DddStream {
 public:
  // A "mem://" name of a live block, or a file name ('\\' taken as '/'); false
  // for an empty name and anything that does not open as a plain file.
  bool Open(const char* name);
  void Close();

  uint64_t Remaining() const;
  bool Read(void* destination, uint64_t count);
  bool ReadU32(uint32_t* value);
  bool ReadF32(float* value);
  bool ReadF64(double* value);
  // The next byte for the text reader; false at the end of the data.
  bool NextByte(uint8_t* value) {
    if (bufferPosition_ == bufferFill_ && !Refill()) return false;
    *value = buffer_[bufferPosition_++];
    return true;
  }

 private:
  // The buffer filled with the next bytes of the source; false at its end.
  bool Refill();

  ArchiveSource source_;
  uint8_t buffer_[32768];
  uint32_t bufferFill_ = 0;
  uint32_t bufferPosition_ = 0;
};

// Appends "# read error\n" (or "# malloc error\n") and the name to the error
// log: the line both readers leave for a file they refuse.
void LogDddReadError(const char* name, bool outOfMemory);

// Little-endian values out of bytes already read.
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float LoadF32(const uint8_t* p);
