// The WAV reader: a RIFF "WAVE" file or "mem://" block read chunk by chunk into
// its PCM format and sample bytes. Every size is checked against the bytes there.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/platform/audio.h"

class ArchiveSource;

// Format tags of the "fmt " chunk that can be read.
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;

struct WaveSound {
  platform::PcmFormat format;
  uint16_t blockAlign = 0;
  std::vector<uint8_t> samples;  // whole blocks only
};

// Reads the sound of name (a path or a "mem://" name). False for an unreadable
// or malformed file, a format tag other than PCM or float, more than two
// channels, an odd sample size, or no sample data.
bool ReadWaveSound(const char* name, WaveSound* sound);
// The same from an open source.
bool ReadWaveSound(ArchiveSource& source, WaveSound* sound);
