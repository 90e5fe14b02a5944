// Packer: LZO1X-1 through liblzo2 (method 1) and the runtime's own LZ77 format.
// Every length read from a stream is checked before it allocates or copies.
#include "runtime/files/packer.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr int32_t kMaxMatchLength = 17;
constexpr int32_t kMaxDistance = 2047;
constexpr int32_t kGrowthStep = 1024;
// Room kept below INT32_MAX so that no item can push outLength over it.
constexpr int32_t kOutputHeadroom = 4096;
// Largest output accepted from method 1: the stored size is hostile input.
constexpr uint64_t kMaxLzoUnpackedSize = 1u << 30;
// LZO1X makes at most 255 output bytes from one input byte (a zero length
// byte adds 255); a stored size above that ratio cannot be genuine.
constexpr uint64_t kMaxLzoRatio = 256;

bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

void StoreU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t LoadU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

void* (*packerReallocate)(void* block, size_t bytes) = std::realloc;

Packer::Packer() = default;

Packer::~Packer() { std::free(out); }

void Packer::Reset() {
  std::free(out);
  out = nullptr;
  outLength = 0;
  ringPos = 0;
}

bool Packer::PutByte(uint8_t value) {
  if (outOfMemory) return false;  // a byte lost in the middle would corrupt the stream
  if (outLength % kGrowthStep == 0) {
    void* grown = packerReallocate(out, static_cast<size_t>(outLength) + kGrowthStep + 8);
    if (grown == nullptr) {
      outOfMemory = true;
      return false;
    }
    out = static_cast<uint8_t*>(grown);
  }
  out[outLength++] = value;
  ring[ringPos] = value;
  ringPos = static_cast<uint16_t>((ringPos + 1) & (kRingSize - 1));
  return true;
}

// --- unpacking ---

int32_t Packer::Unpack(const uint8_t* input, int32_t inputLength) {
  Reset();
  unpackFailed = false;
  outOfMemory = false;
  if (input == nullptr || inputLength < 0) inputLength = 0;
  int32_t result = method == 1 ? UnpackLzo(input, inputLength) : UnpackOwn(input, inputLength);
  if (outOfMemory) unpackFailed = true;
  if (unpackFailed) {
    Reset();
    result = 0;
  }
  return result;
}

int32_t Packer::UnpackLzo(const uint8_t* input, int32_t inputLength) {
  if (inputLength < 4 || !LzoReady()) {
    unpackFailed = true;
    return 0;
  }
  uint64_t unpackedSize = LoadU32(input);
  uint64_t streamLength = static_cast<uint64_t>(inputLength) - 4;
  if (unpackedSize > kMaxLzoUnpackedSize || unpackedSize > streamLength * kMaxLzoRatio) {
    unpackFailed = true;
    return 0;
  }
  // One byte more than asked keeps an empty entry's block a real, distinct block.
  out = static_cast<uint8_t*>(packerReallocate(nullptr, unpackedSize + 1));
  if (out == nullptr) {
    outOfMemory = true;
    return 0;
  }
  lzo_uint produced = static_cast<lzo_uint>(unpackedSize);
  int status = lzo1x_decompress_safe(input + 4, static_cast<lzo_uint>(streamLength), out,
                                     &produced, nullptr);
  if (status != LZO_E_OK || produced != unpackedSize) {
    unpackFailed = true;
    return 0;
  }
  outLength = static_cast<int32_t>(produced);
  return outLength;
}

int32_t Packer::UnpackOwn(const uint8_t* input, int32_t inputLength) {
  int32_t pos = 0;
  for (;;) {
    if (pos >= inputLength) break;  // no end marker before the input ran out
    uint8_t flags = input[pos++];
    for (int bit = 0x80; bit != 0; bit >>= 1) {
      if (outLength > INT32_MAX - kOutputHeadroom) {
        unpackFailed = true;
        return 0;
      }
      if ((flags & bit) == 0) {
        if (pos >= inputLength) {
          unpackFailed = true;
          return 0;
        }
        if (!PutByte(input[pos++])) return 0;
        continue;
      }
      if (pos >= inputLength) {
        unpackFailed = true;
        return 0;
      }
      uint8_t b0 = input[pos++];
      if (b0 == 0) return outLength;
      if (pos >= inputLength) {
        unpackFailed = true;
        return 0;
      }
      uint8_t b1 = input[pos++];
      int32_t length = (b0 & 15) + 2;
      int32_t distance = ((b0 >> 4) << 7) + b1;
      // The packer never writes these: a copy from before the first byte or
      // from outside the window would only repeat stale history.
      if (distance == 0 || distance > kMaxDistance || distance > outLength) {
        unpackFailed = true;
        return 0;
      }
      for (int32_t k = 0; k < length; ++k) {
        if (!PutByte(ring[(ringPos + kRingSize - distance) & (kRingSize - 1)])) return 0;
      }
    }
  }
  unpackFailed = true;
  return 0;
}

// --- packing ---

int32_t Packer::Pack(const uint8_t* input, int32_t inputLength) {
  Reset();
  outOfMemory = false;
  if (input == nullptr || inputLength < 0) inputLength = 0;
  const int32_t length = method == 1 ? PackLzo(input, inputLength) : PackOwn(input, inputLength);
  if (outOfMemory) {
    Reset();
    return 0;
  }
  return length;
}

int32_t Packer::PackLzo(const uint8_t* input, int32_t inputLength) {
  if (!LzoReady()) return 0;
  // Worst case of the installed library's LZO1X-1, plus the stored size.
  uint64_t capacity = static_cast<uint64_t>(inputLength) + inputLength / 16 + 64 + 3 + 4;
  if (capacity > static_cast<uint64_t>(INT32_MAX)) return 0;
  if (!lzoWorkMemory) lzoWorkMemory.reset(new uint8_t[LZO1X_1_MEM_COMPRESS]);
  out = static_cast<uint8_t*>(packerReallocate(nullptr, capacity));
  if (out == nullptr) {
    outOfMemory = true;
    return 0;
  }
  lzo_uint packedLength = 0;
  static const uint8_t kNothing = 0;
  int status = lzo1x_1_compress(inputLength > 0 ? input : &kNothing,
                                static_cast<lzo_uint>(inputLength), out + 4, &packedLength,
                                lzoWorkMemory.get());
  if (status != LZO_E_OK) {
    Reset();
    return 0;
  }
  StoreU32(out, static_cast<uint32_t>(inputLength));
  outLength = static_cast<int32_t>(packedLength + 4);
  return outLength;
}

uint32_t* Packer::Bucket(uint8_t a, uint8_t b) const {
  return &hashChains[((a & 63) * 64 + (b & 63)) * kHashSlots];
}

void Packer::InsertHash(uint8_t a, uint8_t b, uint32_t position) {
  if (!hashChains) {
    hashChains.reset(new uint32_t[kHashBuckets * kHashSlots]);
    std::fill_n(hashChains.get(), kHashBuckets * kHashSlots, kEmptySlot);
    std::fill_n(chainLinks, kRingSize, kEmptySlot);
  }
  uint32_t* bucket = Bucket(a, b);
  chainLinks[position & (kRingSize - 1)] = bucket[0];
  std::memmove(bucket + 1, bucket, (kHashSlots - 1) * sizeof(uint32_t));
  bucket[0] = position;
}

// Longest earlier match at p, most recent first among equal lengths. The bucket
// holds the 16 most recent positions of the byte pair; below the 16th, the
// search continues through older positions of the same bucket (chainLinks). Only
// those can give a match of 3 or more, so this finds what a scan of every
// position down to the window start would find, without visiting the others.
int32_t Packer::FindMatch(const uint8_t* input, int32_t inputLength, int32_t p,
                          int32_t* matchPosition) const {
  int32_t limit = std::min(kMaxMatchLength, inputLength - p);
  if (limit < 3) return 0;
  int64_t windowStart = std::max(p - kMaxDistance, 0);
  int32_t best = 0;
  auto tryCandidate = [&](uint32_t candidate) {
    const uint8_t* a = input + candidate;
    const uint8_t* b = input + p;
    int32_t length = 0;
    while (length < limit && a[length] == b[length]) ++length;
    if (length > best) {
      best = length;
      *matchPosition = static_cast<int32_t>(candidate);
    }
    return best >= limit;
  };
  const uint32_t* bucket = Bucket(input[p], input[p + 1]);
  for (int slot = 0; slot < kHashSlots; ++slot) {
    uint32_t candidate = bucket[slot];
    if (candidate == kEmptySlot || candidate < windowStart) return best;
    if (tryCandidate(candidate)) return best;
  }
  uint32_t candidate = chainLinks[bucket[kHashSlots - 1] & (kRingSize - 1)];
  while (candidate != kEmptySlot && candidate >= windowStart) {
    if (tryCandidate(candidate)) return best;
    candidate = chainLinks[candidate & (kRingSize - 1)];
  }
  return best;
}

int32_t Packer::PackOwn(const uint8_t* input, int32_t inputLength) {
  if (!hashChains) hashChains.reset(new uint32_t[kHashBuckets * kHashSlots]);
  std::fill_n(hashChains.get(), kHashBuckets * kHashSlots, kEmptySlot);
  std::fill_n(chainLinks, kRingSize, kEmptySlot);

  // A group: flag byte, then up to eight items of one or two bytes.
  uint8_t group[1 + 2 * 8];
  int groupLength = 1;
  int items = 0;
  uint8_t flags = 0;
  auto flushGroup = [&]() {
    group[0] = flags;
    for (int i = 0; i < groupLength; ++i) PutByte(group[i]);
    groupLength = 1;
    items = 0;
    flags = 0;
  };
  // The pair after the last byte has no second byte; 0 stands in for it.
  auto nextByte = [&](int32_t p) -> uint8_t { return p + 1 < inputLength ? input[p + 1] : 0; };

  if (inputLength > 0) {
    InsertHash(input[0], nextByte(0), 0);
    group[groupLength++] = input[0];
    items = 1;
    int32_t p = 1;
    int32_t remaining = inputLength - 1;
    while (remaining >= 1) {
      uint8_t bit = static_cast<uint8_t>(0x80 >> items);
      int32_t matchPosition = 0;
      int32_t length = FindMatch(input, inputLength, p, &matchPosition);
      if (length >= 3) {
        int32_t distance = p - matchPosition;
        flags |= bit;
        group[groupLength++] = static_cast<uint8_t>(((distance >> 7) << 4) | (length - 2));
        group[groupLength++] = static_cast<uint8_t>(distance & 127);
        for (int32_t q = p; q < p + length; ++q) {
          InsertHash(input[q], nextByte(q), static_cast<uint32_t>(q));
        }
        p += length;
        remaining -= length;
      } else {
        group[groupLength++] = input[p];
        InsertHash(input[p], nextByte(p), static_cast<uint32_t>(p));
        ++p;
        --remaining;
      }
      if (++items == 8) flushGroup();
    }
  }
  // End marker: a set flag bit and a 0 byte, in a group of its own when the
  // last group is full.
  if (items == 0) {
    PutByte(0xFF);
    PutByte(0);
  } else {
    flags |= static_cast<uint8_t>(0x80 >> items);
    group[groupLength++] = 0;
    flushGroup();
  }
  return outLength;
}
