// WAV parsing over the files layer's bounded source: chunks skipped with their
// pad byte, the "fmt " fields checked, the data clamped to the bytes present.
#include "runtime/devices/wave_reader.h"

#include <cstring>

#include "runtime/files/media_archive_format.h"

namespace {

constexpr uint32_t kFormatFieldBytes = 16;
constexpr uint32_t kMaxRate = 384000;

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

bool ReadWaveSound(ArchiveSource& source, WaveSound* sound) {
  *sound = WaveSound{};
  uint8_t riff[12];
  if (!source.Read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;

  ChunkHeader header;
  if (!FindChunk(source, "fmt ", &header) || header.size < kFormatFieldBytes) return false;
  uint8_t fields[kFormatFieldBytes];
  if (!source.Read(fields, sizeof fields)) return false;
  const uint16_t tag = Le16(fields);
  platform::PcmFormat format;
  format.channels = Le16(fields + 2);
  format.rate = static_cast<int>(Le32(fields + 4) > kMaxRate ? 0 : Le32(fields + 4));
  const uint16_t blockAlign = Le16(fields + 12);
  format.bitsPerSample = Le16(fields + 14);
  format.isFloat = tag == kWaveFormatFloat;
  if (!SupportedFormat(tag, format, blockAlign)) return false;
  if (!SkipChunkRest(source, header.size, kFormatFieldBytes)) return false;

  if (!FindChunk(source, "data", &header)) return false;
  // a data chunk longer than the file holds what is there, in whole blocks
  uint64_t bytes = header.size;
  const uint64_t present = source.Size() - source.Position();
  if (bytes > present) bytes = present;
  bytes -= bytes % blockAlign;
  if (bytes == 0) return false;
  sound->samples.resize(static_cast<size_t>(bytes));
  if (!source.Read(sound->samples.data(), bytes)) {
    sound->samples.clear();
    return false;
  }
  sound->format = format;
  sound->blockAlign = blockAlign;
  return true;
}

bool ReadWaveSound(const char* name, WaveSound* sound) {
  *sound = WaveSound{};
  if (name == nullptr || name[0] == '\0') return false;
  ArchiveSource source;
  return source.Open(name) && ReadWaveSound(source, sound);
}
