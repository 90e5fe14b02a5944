// Fuzz target: the WAV reader on a hostile file held in a "mem://" block (chunk
// sizes, pad bytes, format fields, truncation), then the conversion of what it
// accepted into the output format.
// fuzz-link: valdremo_devices
#include <string>

#include "runtime/devices/sound_device.h"
#include "runtime/devices/wave_reader.h"
#include "tests/devices/wave_test_files.h"
#include "tests/support/live_memory_block.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  LiveMemoryBlock file(data, size);
  WaveSound sound;
  if (!ReadWaveSound(file.Name(), &sound)) {
    if (!sound.samples.empty()) __builtin_trap();  // a failed read keeps nothing
    return 0;
  }
  if (sound.samples.empty() || sound.blockAlign == 0 || sound.samples.size() % sound.blockAlign != 0 ||
      sound.samples.size() > size || sound.format.channels < 1 || sound.format.channels > 2)
    __builtin_trap();
  std::vector<int16_t> converted;
  if (platform::ConvertToStereo16(sound.samples.data(), sound.samples.size(), sound.format, kSoundOutputRate,
                                  &converted) &&
      converted.size() % 2 != 0)
    __builtin_trap();
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  using wavetest::WaveLayout;
  std::vector<std::vector<uint8_t>> seeds;
  WaveLayout plain;
  plain.samples = wavetest::SquareWave(16, 3000);
  seeds.push_back(wavetest::MakeWave(plain));
  WaveLayout lists = plain;
  lists.listBeforeFormat = lists.listAfterFormat = true;
  lists.listBytes = 5;
  lists.formatBytes = 18;
  seeds.push_back(wavetest::MakeWave(lists));
  WaveLayout mono8;
  mono8.channels = 1;
  mono8.bits = 8;
  mono8.rate = 8000;
  mono8.samples.assign(40, 0x90);
  seeds.push_back(wavetest::MakeWave(mono8));
  WaveLayout floats;
  floats.tag = kWaveFormatFloat;
  floats.bits = 32;
  floats.rate = 44100;
  floats.samples.assign(64, 0x3F);
  seeds.push_back(wavetest::MakeWave(floats));
  return seeds;
}
