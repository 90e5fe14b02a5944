// WAV files for the sound tests, the WAV fuzz seeds and the mixer benchmark,
// built in memory chunk by chunk so that each test shows the layout it needs.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace wavetest {

inline void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct WaveLayout {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  uint32_t formatBytes = 16;  // size of the "fmt " chunk (extra bytes are zeros)
  // With tag 0xFFFE and at least 40 format bytes: the extension naming subFormat.
  uint16_t subFormat = 1;
  uint16_t validBits = 0;        // 0: the sample size
  bool foreignSubFormat = false;  // a sub-format that is not one of the tag family
  bool listBeforeFormat = false;
  bool listAfterFormat = false;
  uint32_t listBytes = 4;             // odd sizes are followed by a pad byte
  int64_t declaredDataBytes = -1;     // -1: the real size
  std::vector<uint8_t> samples = {0, 0, 0, 0};
};

inline void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body, uint32_t size) {
  out.insert(out.end(), id, id + 4);
  Put(out, size, 4);
  out.insert(out.end(), body.begin(), body.end());
  if (size & 1) out.push_back(0);
}

inline std::vector<uint8_t> MakeWave(const WaveLayout& layout) {
  std::vector<uint8_t> format;
  const uint16_t blockAlign = static_cast<uint16_t>(layout.channels * layout.bits / 8);
  Put(format, layout.tag, 2);
  Put(format, layout.channels, 2);
  Put(format, layout.rate, 4);
  Put(format, layout.rate * blockAlign, 4);
  Put(format, blockAlign, 2);
  Put(format, layout.bits, 2);
  if (layout.tag == 0xFFFE && layout.formatBytes >= 40) {
    Put(format, 22, 2);
    Put(format, layout.validBits ? layout.validBits : layout.bits, 2);
    Put(format, 3, 4);  // front left and right
    Put(format, layout.subFormat, 2);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    format.insert(format.end(), tail, tail + 14);
    if (layout.foreignSubFormat) format.back() ^= 0xFF;
  }
  format.resize(layout.formatBytes, 0);
  const std::vector<uint8_t> list(layout.listBytes, 'x');

  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  if (layout.listBeforeFormat) PutChunk(body, "LIST", list, layout.listBytes);
  PutChunk(body, "fmt ", format, layout.formatBytes);
  if (layout.listAfterFormat) PutChunk(body, "LIST", list, layout.listBytes);
  const uint32_t dataBytes =
      layout.declaredDataBytes < 0 ? static_cast<uint32_t>(layout.samples.size()) : static_cast<uint32_t>(layout.declaredDataBytes);
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  Put(body, dataBytes, 4);
  body.insert(body.end(), layout.samples.begin(), layout.samples.end());
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  Put(out, static_cast<uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// frames of a 16-bit stereo square wave of amplitude at 22050 Hz (period 50 frames).
inline std::vector<uint8_t> SquareWave(int frames, int16_t amplitude) {
  std::vector<uint8_t> samples;
  for (int f = 0; f < frames; ++f) {
    const int16_t value = (f / 25) % 2 ? amplitude : static_cast<int16_t>(-amplitude);
    Put(samples, static_cast<uint16_t>(value), 2);
    Put(samples, static_cast<uint16_t>(value), 2);
  }
  return samples;
}

}  // namespace wavetest
