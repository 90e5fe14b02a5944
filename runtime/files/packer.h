// Packer: packs and unpacks byte buffers in two stream formats. Method 1 is a
// u32 unpacked size followed by an LZO1X-1 stream (liblzo2); any other method is
// the runtime's own LZ77 format with a 2 KB history window and flag-byte groups.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Grows or makes the packer's output block (std::realloc); tests replace it to
// run out of memory.
extern void* (*packerReallocate)(void* block, size_t bytes);

class Packer {
 public:
  static constexpr int kHashBuckets = 4096;  // (a & 63) * 64 + (b & 63)
  static constexpr int kHashSlots = 16;      // most recent position first
  static constexpr int kRingSize = 2048;

  Packer();
  ~Packer();
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  // Frees the output; the history ring and hash chains stay as they are.
  void Reset();
  // Appends one byte to the output and to the history ring; false, with
  // outOfMemory set and nothing appended, when the output cannot grow.
  bool PutByte(uint8_t value);
  // Replaces the output by the unpacked contents of input; returns outLength.
  // A damaged stream gives 0 with unpackFailed set, which tells it apart from an
  // entry that really is empty; so does a lack of memory, which also sets
  // outOfMemory.
  int32_t Unpack(const uint8_t* input, int32_t inputLength);
  // Replaces the output by the packed form of input; returns outLength, 0 with
  // outOfMemory set when the memory ran out.
  int32_t Pack(const uint8_t* input, int32_t inputLength);
  // Records position in the bucket of the byte pair (a, b).
  void InsertHash(uint8_t a, uint8_t b, uint32_t position);

  // The output block (malloc'ed). An owner may take it over by reading out and
  // setting out to null and outLength to 0; it then frees it with free().
  uint8_t* out = nullptr;
  int32_t outLength = 0;
  int32_t method = 0;         // 1 = LZO1X, anything else = own LZ77
  bool unpackFailed = false;  // set by Unpack when the stream was damaged
  bool outOfMemory = false;   // set by the last Pack or Unpack when the output could not be held

 private:
  int32_t UnpackLzo(const uint8_t* input, int32_t inputLength);
  int32_t UnpackOwn(const uint8_t* input, int32_t inputLength);
  int32_t PackLzo(const uint8_t* input, int32_t inputLength);
  int32_t PackOwn(const uint8_t* input, int32_t inputLength);
  int32_t FindMatch(const uint8_t* input, int32_t inputLength, int32_t p,
                    int32_t* matchPosition) const;
  uint32_t* Bucket(uint8_t a, uint8_t b) const;

  // Allocated on first use: 256 KB of hash chains, the LZO work memory.
  std::unique_ptr<uint32_t[]> hashChains;
  // For each position (modulo the window), the previous position of its bucket.
  uint32_t chainLinks[kRingSize] = {};
  std::unique_ptr<uint8_t[]> lzoWorkMemory;
  uint8_t ring[kRingSize] = {};
  uint16_t ringPos = 0;
};
