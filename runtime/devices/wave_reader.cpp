// WAV parsing over the files layer's bounded source: chunks skipped with their
// pad byte, the "fmt " fields checked (the extensible form read as its
// sub-format), the data clamped to the whole blocks present.
#include "runtime/devices/wave_reader.h"

#include <cstring>

namespace {

constexpr uint32_t kFormatFieldBytes = 16;
// cbSize, valid bits, channel mask and the sub-format's 16 bytes
constexpr uint32_t kExtensibleFieldBytes = 24;
constexpr uint16_t kExtensibleExtraBytes = 22;
constexpr uint32_t kMaxRate = 384000;
// The sub-format is the base tag in the first two bytes followed by these.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct ChunkHeader {
  char id[4];
  uint32_t size;
};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool ReadChunkHeader(ArchiveSource& source, ChunkHeader* header) {
  uint8_t bytes[8];
  if (!source.Read(bytes, sizeof bytes)) return false;
  std::memcpy(header->id, bytes, 4);
  header->size = Le32(bytes + 4);
  return true;
}

// Past the rest of a chunk of size bytes whose first used bytes were read,
// with the pad byte that follows an odd-sized chunk. A chunk cut short by the
// end of the file ends the file.
bool SkipChunkRest(ArchiveSource& source, uint32_t size, uint32_t used) {
  const uint64_t next = source.Position() + (uint64_t{size} - used) + (size & 1);
  return next <= source.Size() && source.Seek(next);
}

// Moves to the body of the next chunk called id, skipping the others.
bool FindChunk(ArchiveSource& source, const char* id, ChunkHeader* header) {
  for (;;) {
    if (!ReadChunkHeader(source, header)) return false;
    if (std::memcmp(header->id, id, 4) == 0) return true;
    if (!SkipChunkRest(source, header->size, 0)) return false;
  }
}

// The base tag of an extensible "fmt " chunk whose first 16 bytes were read;
// 0 when its extension is missing, malformed or names another format.
uint16_t ExtensibleBaseTag(ArchiveSource& source, uint32_t chunkSize, uint16_t bitsPerSample) {
  if (chunkSize < kFormatFieldBytes + kExtensibleFieldBytes) return 0;
  uint8_t extension[kExtensibleFieldBytes];
  if (!source.Read(extension, sizeof extension)) return 0;
  const uint16_t extraBytes = Le16(extension);
  const uint16_t validBits = Le16(extension + 2);
  if (extraBytes < kExtensibleExtraBytes || validBits > bitsPerSample) return 0;
  if (std::memcmp(extension + 10, kSubFormatTail, sizeof kSubFormatTail) != 0) return 0;
  const uint16_t base = Le16(extension + 8);
  return base == kWaveFormatPcm || base == kWaveFormatFloat ? base : 0;
}

bool SupportedFormat(uint16_t tag, const platform::PcmFormat& format, uint16_t blockAlign) {
  if (format.channels < 1 || format.channels > 2) return false;
  if (format.rate < 1 || static_cast<uint32_t>(format.rate) > kMaxRate) return false;
  if (tag == kWaveFormatFloat) {
    if (format.bitsPerSample != 32) return false;
  } else if (tag != kWaveFormatPcm || (format.bitsPerSample != 8 && format.bitsPerSample != 16 &&
                                        format.bitsPerSample != 32)) {
    return false;
  }
  return blockAlign == format.channels * format.bitsPerSample / 8;
}

}  // namespace

bool ReadWaveHeader(ArchiveSource& source, WaveHeader* header) {
  *header = WaveHeader{};
  uint8_t riff[12];
  if (!source.Read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;

  ChunkHeader chunk;
  if (!FindChunk(source, "fmt ", &chunk) || chunk.size < kFormatFieldBytes) return false;
  uint8_t fields[kFormatFieldBytes];
  if (!source.Read(fields, sizeof fields)) return false;
  uint16_t tag = Le16(fields);
  platform::PcmFormat format;
  format.channels = Le16(fields + 2);
  format.rate = static_cast<int>(Le32(fields + 4) > kMaxRate ? 0 : Le32(fields + 4));
  const uint16_t blockAlign = Le16(fields + 12);
  format.bitsPerSample = Le16(fields + 14);
  uint32_t used = kFormatFieldBytes;
  if (tag == kWaveFormatExtensible) {
    tag = ExtensibleBaseTag(source, chunk.size, static_cast<uint16_t>(format.bitsPerSample));
    used += kExtensibleFieldBytes;
  }
  format.isFloat = tag == kWaveFormatFloat;
  if (!SupportedFormat(tag, format, blockAlign)) return false;
  if (!SkipChunkRest(source, chunk.size, used)) return false;

  if (!FindChunk(source, "data", &chunk)) return false;
  // a data chunk longer than the file holds what is there, in whole blocks
  uint64_t bytes = chunk.size;
  const uint64_t present = source.Size() - source.Position();
  if (bytes > present) bytes = present;
  bytes -= bytes % blockAlign;
  if (bytes == 0) return false;
  header->format = format;
  header->blockAlign = blockAlign;
  header->dataBytes = static_cast<uint32_t>(bytes);
  return true;
}

bool WaveReader::Open(const char* name) {
  header_ = WaveHeader{};
  if (name == nullptr || name[0] == '\0') return false;
  return source_.Open(name) && ReadWaveHeader(source_, &header_);
}

bool WaveReader::OpenMemory(const uint8_t* data, uint64_t size) {
  source_.OpenMemory(data, size);
  return ReadWaveHeader(source_, &header_);
}

bool ReadWaveSound(ArchiveSource& source, WaveSound* sound) {
  *sound = WaveSound{};
  WaveHeader header;
  if (!ReadWaveHeader(source, &header)) return false;
  sound->samples.resize(header.dataBytes);
  if (!source.Read(sound->samples.data(), header.dataBytes)) {
    sound->samples.clear();
    return false;
  }
  sound->format = header.format;
  sound->blockAlign = header.blockAlign;
  return true;
}

bool ReadWaveSound(const char* name, WaveSound* sound) {
  *sound = WaveSound{};
  if (name == nullptr || name[0] == '\0') return false;
  ArchiveSource source;
  return source.Open(name) && ReadWaveSound(source, sound);
}
