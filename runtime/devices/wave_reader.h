// The WAV reader: a RIFF "WAVE" file or "mem://" block read chunk by chunk up
// to its samples, which the sound entries then read into their buffer. Every
// size is checked against the bytes there.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/files/media_archive_format.h"
#include "runtime/platform/audio.h"

// Format tags of the "fmt " chunk that can be read; the extensible tag names
// one of the other two in its sub-format.
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

struct WaveHeader {
  platform::PcmFormat format;
  uint16_t blockAlign = 0;
  uint32_t dataBytes = 0;  // whole blocks, no more than the file holds
};

// Reads the RIFF header and the chunks up to the samples; on success the source
// stands at the first sample byte. False for a malformed file, a format other
// than PCM or float (also inside the extensible tag), more than two channels, a
// sample size other than 8, 16 or 32 bits (32 only for float), a block size
// that does not fit channels and bits, or no whole block of samples.
bool ReadWaveHeader(ArchiveSource& source, WaveHeader* header);

// The source of one sound load, standing in its samples once open.
class WaveReader {
 public:
  // A path or "mem://" name; false as ReadWaveHeader, or when it cannot be opened.
  bool Open(const char* name);
  bool OpenMemory(const uint8_t* data, uint64_t size);
  const WaveHeader& Header() const { return header_; }
  // Positions count from the start of the file.
  uint64_t Position() const { return source_.Position(); }
  bool Seek(uint64_t position) { return source_.Seek(position); }
  // Exactly bytes bytes, or false when fewer are left.
  bool Read(void* into, uint64_t bytes) { return source_.Read(into, bytes); }

 private:
  ArchiveSource source_;
  WaveHeader header_;
};

struct WaveSound {
  platform::PcmFormat format;
  uint16_t blockAlign = 0;
  std::vector<uint8_t> samples;  // whole blocks only
};

// The header and all samples of name (a path or a "mem://" name), or of an open
// source; false as ReadWaveHeader.
bool ReadWaveSound(const char* name, WaveSound* sound);
bool ReadWaveSound(ArchiveSource& source, WaveSound* sound);
