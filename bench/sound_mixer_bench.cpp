// The mixer: how many seconds of 22050 Hz stereo output it mixes per second with
// n voices playing at once ("realtime" counter = multiples of real time), and so
// how many voices fit in real time. Beside it, the same voices added with SDL's own
// mixing routine (volume only, no pan) as the bare reference.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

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

// Each voice's next frames added into the cleared output by SDL_MixAudioFormat,
// split where a looping voice wraps, as a plain SDL program mixes.
void BM_MixVoicesSdl(benchmark::State& state) {
  const int voiceCount = static_cast<int>(state.range(0));
  std::vector<int16_t> samples(static_cast<size_t>(kSoundOutputRate) * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  const size_t sampleFrames = samples.size() / 2;
  std::vector<size_t> frames(static_cast<size_t>(voiceCount));
  std::vector<int> volumes(static_cast<size_t>(voiceCount));
  for (int v = 0; v < voiceCount; ++v) {
    frames[static_cast<size_t>(v)] = static_cast<size_t>(v) * 97 % sampleFrames;
    volumes[static_cast<size_t>(v)] = SDL_MIX_MAXVOLUME - (v % 7) * 12;
  }
  std::vector<int16_t> out(kCallbackFrames * 2);
  for (auto _ : state) {
    std::memset(out.data(), 0, out.size() * sizeof(int16_t));
    for (int v = 0; v < voiceCount; ++v) {
      size_t& frame = frames[static_cast<size_t>(v)];
      size_t done = 0;
      while (done < static_cast<size_t>(kCallbackFrames)) {
        const size_t run = std::min(static_cast<size_t>(kCallbackFrames) - done, sampleFrames - frame);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data() + done * 2),
                           reinterpret_cast<const Uint8*>(samples.data() + frame * 2), AUDIO_S16SYS,
                           static_cast<Uint32>(run * 2 * sizeof(int16_t)), volumes[static_cast<size_t>(v)]);
        done += run;
        frame = (frame + run) % sampleFrames;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  const double audioSeconds = static_cast<double>(state.iterations()) * kCallbackFrames / kSoundOutputRate;
  state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixVoicesSdl)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

}  // namespace
