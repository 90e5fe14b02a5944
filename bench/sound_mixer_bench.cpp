// The mixer: how many seconds of 22050 Hz stereo output it mixes per second with
// n voices playing at once ("realtime" counter = multiples of real time), and so
// how many voices fit in real time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runtime/devices/sound_device.h"
#include "runtime/devices/sound_mixer.h"

namespace {

constexpr int kCallbackFrames = 1024;  // what the output asks for at a time

void BM_MixVoices(benchmark::State& state) {
  const int voiceCount = static_cast<int>(state.range(0));
  auto samples = std::make_shared<SoundSamples>(static_cast<size_t>(kSoundOutputRate) * 2);
  for (size_t i = 0; i < samples->size(); ++i) (*samples)[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  std::vector<SoundVoice> voices(static_cast<size_t>(voiceCount));
  SoundMixer mixer;
  for (int v = 0; v < voiceCount; ++v) {
    SoundVoice& voice = voices[static_cast<size_t>(v)];
    voice.samples = samples;
    voice.looping = true;
    voice.playing = true;
    voice.frame = static_cast<size_t>(v) * 97 % (samples->size() / 2);
    SetVoiceLevel(voice, -(v % 7) * 300, (v % 5 - 2) * 2000);
    mixer.Add(&voice);
  }
  std::vector<int16_t> out(kCallbackFrames * 2);
  for (auto _ : state) {
    mixer.Mix(out.data(), kCallbackFrames);
    benchmark::DoNotOptimize(out.data());
  }
  const double audioSeconds = static_cast<double>(state.iterations()) * kCallbackFrames / kSoundOutputRate;
  state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  state.counters["voices_x_realtime"] = benchmark::Counter(audioSeconds * voiceCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixVoices)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

}  // namespace
