// Small media files for the video tests, written byte by byte: an uncompressed
// AVI of solid pictures (each a top and a bottom colour), optionally with a PCM
// tone as its sound, and a sound-only WAV.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace movietest {

// A picture of the test AVI: the upper half one colour, the lower half another,
// both 0xBBGGRR like the runtime's colours.
struct TwoToneFrame {
  uint32_t top;
  uint32_t bottom;
};

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(v & 0xFF);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Tag(const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); }
  // Starts a chunk (or a LIST/RIFF with its form type); returns where its size goes.
  size_t Open(const char* fourcc, const char* form = nullptr) {
    Tag(fourcc);
    size_t at = bytes.size();
    U32(0);
    if (form) Tag(form);
    return at;
  }
  void Close(size_t sizeAt) {
    uint32_t size = static_cast<uint32_t>(bytes.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i) bytes[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
    if (bytes.size() & 1) U8(0);
  }
  std::vector<uint8_t> bytes;
};

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// A sine tone as the sound of a test AVI: 16-bit mono PCM.
struct TestTone {
  int rate = 22050;
  double hz = 440.0;
  int16_t amplitude = 12000;
};

// The tone's samples for the pictures first .. first + count - 1.
inline std::vector<int16_t> ToneSamples(const TestTone& tone, int framesPerSecond, uint32_t first, uint32_t count) {
  const uint32_t from = first * static_cast<uint32_t>(tone.rate) / static_cast<uint32_t>(framesPerSecond);
  const uint32_t to = (first + count) * static_cast<uint32_t>(tone.rate) / static_cast<uint32_t>(framesPerSecond);
  std::vector<int16_t> samples;
  for (uint32_t i = from; i < to; ++i)
    samples.push_back(static_cast<int16_t>(tone.amplitude * std::sin(2.0 * M_PI * tone.hz * i / tone.rate)));
  return samples;
}

// An AVI of uncompressed 24-bit pictures (bottom-up rows, as the format keeps
// them) at framesPerSecond, with an index; with a tone, a second stream of its
// samples, interleaved picture by picture.
inline bool WriteTestAvi(const std::string& path, int width, int height, int framesPerSecond,
                         const std::vector<TwoToneFrame>& frames, const TestTone* tone = nullptr) {
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t frameBytes = rowBytes * static_cast<uint32_t>(height);
  const uint32_t frameCount = static_cast<uint32_t>(frames.size());
  const uint32_t toneSamples = tone ? static_cast<uint32_t>(ToneSamples(*tone, framesPerSecond, 0, frameCount).size()) : 0;
  ByteWriter w;
  size_t riff = w.Open("RIFF", "AVI ");
  size_t hdrl = w.Open("LIST", "hdrl");
  size_t avih = w.Open("avih");
  w.U32(1000000 / framesPerSecond);  // microseconds per frame
  w.U32(frameBytes * framesPerSecond);
  w.U32(0);
  w.U32(0x10);  // has an index
  w.U32(frameCount);
  w.U32(0);
  w.U32(tone ? 2 : 1);  // streams
  w.U32(frameBytes);
  w.U32(width);
  w.U32(height);
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.Close(avih);
  size_t strl = w.Open("LIST", "strl");
  size_t strh = w.Open("strh");
  w.Tag("vids");
  w.Tag("DIB ");
  w.U32(0);  // flags
  w.U16(0);  // priority
  w.U16(0);  // language
  w.U32(0);  // initial frames
  w.U32(1);  // scale
  w.U32(framesPerSecond);  // rate
  w.U32(0);  // start
  w.U32(frameCount);
  w.U32(frameBytes);
  w.U32(0xFFFFFFFFu);  // quality
  w.U32(0);            // sample size
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<uint16_t>(width));
  w.U16(static_cast<uint16_t>(height));
  w.Close(strh);
  size_t strf = w.Open("strf");
  w.U32(40);
  w.U32(width);
  w.U32(height);  // positive: rows stored bottom-up
  w.U16(1);
  w.U16(24);
  w.U32(0);  // uncompressed
  w.U32(frameBytes);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.Close(strf);
  w.Close(strl);
  if (tone) {
    size_t audioList = w.Open("LIST", "strl");
    size_t audioHeader = w.Open("strh");
    w.Tag("auds");
    w.U32(0);  // no handler
    w.U32(0);  // flags
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(2);  // scale: one block of 2 bytes ...
    w.U32(static_cast<uint32_t>(tone->rate) * 2);  // ... rate bytes per second
    w.U32(0);
    w.U32(toneSamples);
    w.U32(static_cast<uint32_t>(tone->rate) * 2);
    w.U32(0xFFFFFFFFu);
    w.U32(2);  // sample size
    for (int i = 0; i < 4; ++i) w.U16(0);
    w.Close(audioHeader);
    size_t audioFormat = w.Open("strf");
    w.U16(1);  // PCM
    w.U16(1);  // mono
    w.U32(static_cast<uint32_t>(tone->rate));
    w.U32(static_cast<uint32_t>(tone->rate) * 2);
    w.U16(2);
    w.U16(16);
    w.Close(audioFormat);
    w.Close(audioList);
  }
  w.Close(hdrl);

  size_t movi = w.Open("LIST", "movi");
  const size_t moviTag = movi + 4;  // index offsets count from the "movi" form type
  struct IndexEntry {
    const char* tag;
    uint32_t offset, bytes;
  };
  std::vector<IndexEntry> index;
  for (uint32_t n = 0; n < frameCount; ++n) {
    const TwoToneFrame& frame = frames[n];
    if (tone) {
      const std::vector<int16_t> samples = ToneSamples(*tone, framesPerSecond, n, 1);
      index.push_back({"01wb", static_cast<uint32_t>(w.bytes.size() - moviTag), static_cast<uint32_t>(samples.size() * 2)});
      size_t chunk = w.Open("01wb");
      for (int16_t sample : samples) w.U16(static_cast<uint16_t>(sample));
      w.Close(chunk);
    }
    index.push_back({"00db", static_cast<uint32_t>(w.bytes.size() - moviTag), frameBytes});
    size_t chunk = w.Open("00db");
    for (int row = 0; row < height; ++row) {
      // the file's first row is the picture's bottom row
      uint32_t colour = row < height / 2 ? frame.bottom : frame.top;
      for (int x = 0; x < width; ++x) {
        w.U8((colour >> 16) & 0xFF);  // stored blue, green, red
        w.U8((colour >> 8) & 0xFF);
        w.U8(colour & 0xFF);
      }
      for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) w.U8(0);
    }
    w.Close(chunk);
  }
  w.Close(movi);
  size_t idx1 = w.Open("idx1");
  for (const IndexEntry& entry : index) {
    w.Tag(entry.tag);
    w.U32(0x10);  // key frame
    w.U32(entry.offset);
    w.U32(entry.bytes);
  }
  w.Close(idx1);
  w.Close(riff);
  return WriteBytes(path, w.bytes);
}

// A mono 8-bit WAV of silence, lengthMs long at 8000 samples per second.
inline bool WriteSilentWav(const std::string& path, int lengthMs) {
  const uint32_t samples = static_cast<uint32_t>(lengthMs) * 8;
  ByteWriter w;
  size_t riff = w.Open("RIFF", "WAVE");
  size_t fmt = w.Open("fmt ");
  w.U16(1);
  w.U16(1);
  w.U32(8000);
  w.U32(8000);
  w.U16(1);
  w.U16(8);
  w.Close(fmt);
  size_t data = w.Open("data");
  for (uint32_t i = 0; i < samples; ++i) w.U8(128);
  w.Close(data);
  w.Close(riff);
  return WriteBytes(path, w.bytes);
}

}  // namespace movietest
