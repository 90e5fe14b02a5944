// The .ddd byte stream over the files layer's bounded source.
#include "runtime/engine3d/ddd_stream.h"

#include <cstring>
#include <string>

#include "runtime/files/error_log.h"

// Two ways of reading share one position. NextByte hands out bytes from a buffer that Refill
// loads, while Read and the typed readers drain what is still buffered and then go straight to the
// source. Calls of both kinds can therefore be mixed without losing or repeating a byte. Open
// closes the previous source first, so nothing buffered from an earlier file survives.
bool DddStream::Open(const char* name) {
  Close();
  if (name == nullptr || name[0] == '\0') return false;
  return source_.Open(std::string(name));
}

void DddStream::Close() {
  source_.Close();
  bufferFill_ = bufferPosition_ = 0;
}

uint64_t DddStream::Remaining() const {
  // The source already stands behind the buffered bytes, so the unread ones are added back: 100
  // bytes all buffered with 60 taken gives 0 + 40.
  return source_.Size() - source_.Position() + (bufferFill_ - bufferPosition_);
}

bool DddStream::Read(void* destination, uint64_t count) {
  // bytes already buffered by the text reader come first
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint32_t buffered = bufferFill_ - bufferPosition_;
  const uint64_t fromBuffer = count < buffered ? count : buffered;
  if (fromBuffer > 0) {
    std::memcpy(out, buffer_ + bufferPosition_, static_cast<size_t>(fromBuffer));
    bufferPosition_ += static_cast<uint32_t>(fromBuffer);
  }
  return count == fromBuffer || source_.Read(out + fromBuffer, count - fromBuffer);
}

bool DddStream::ReadU32(uint32_t* value) {
  uint8_t bytes[4];
  if (!Read(bytes, 4)) return false;
  *value = LoadU32(bytes);
  return true;
}

float LoadF32(const uint8_t* p) {
  const uint32_t bits = LoadU32(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

bool DddStream::ReadF32(float* value) {
  uint8_t bytes[4];
  if (!Read(bytes, 4)) return false;
  *value = LoadF32(bytes);
  return true;
}

bool DddStream::ReadF64(double* value) {
  uint8_t bytes[8];
  if (!Read(bytes, 8)) return false;
  // The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  const uint64_t bits = LoadU32(bytes) | static_cast<uint64_t>(LoadU32(bytes + 4)) << 32;
  std::memcpy(value, &bits, 8);
  return true;
}

bool DddStream::Refill() {
  const uint64_t left = source_.Size() - source_.Position();
  if (left == 0) return false;
  // A 40000-byte file fills the buffer with 32768 bytes, then with 7232.
  const uint32_t chunk = left < sizeof(buffer_) ? static_cast<uint32_t>(left) : sizeof(buffer_);
  if (!source_.Read(buffer_, chunk)) return false;
  bufferFill_ = chunk;
  bufferPosition_ = 0;
  return true;
}

void LogDddReadError(const char* name, bool outOfMemory) {
  AppendErrorLog(outOfMemory ? "# malloc error\n" : "# read error\n");
  AppendErrorLog((std::string(name) + "\n").c_str());
}
