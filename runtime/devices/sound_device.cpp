// The sound device (the audio output with the mixer in its callback) and the
// sound entries: WAV load and conversion, channel choice, play, stop and free.
#include "runtime/devices/sound_device.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/devices/wave_reader.h"
#include "runtime/platform/audio.h"

namespace {

constexpr int kOutputChannels = 2;
constexpr int kOutputBits = 16;

void Rewind(SoundVoice* voice) {
  voice->playing = false;
  voice->frame = 0;
}

}  // namespace

AudioLock::AudioLock() { platform::LockAudioOutput(); }
AudioLock::~AudioLock() { platform::UnlockAudioOutput(); }

int32_t VolumeAttenuation(int32_t volumePercent) {
  if (volumePercent <= 0) return kSilentAttenuation;
  const double attenuation = 2000.0 * std::log10(volumePercent / 100.0);
  return static_cast<int32_t>(std::max(attenuation, static_cast<double>(kSilentAttenuation)));
}

// --- device ---

int32_t SoundDevice::Init(uintptr_t window) {
  Release();
  if (!platform::OpenAudioOutput(kSoundOutputRate, MixCallback, this)) return 0;
  open_ = true;
  GetCaps();
  return 1;
}

void SoundDevice::MixCallback(void* user, int16_t* out, int frames) {
  static_cast<SoundDevice*>(user)->mixer_.Mix(out, frames);
}

bool SoundDevice::GetCaps() {
  if (!open_) return false;
  caps.size = sizeof caps;
  caps.outputRate = kSoundOutputRate;
  caps.outputChannels = kOutputChannels;
  caps.outputBits = kOutputBits;
  caps.mixedVoices = static_cast<uint32_t>(mixer_.VoiceCount());
  return true;
}

void SoundDevice::Release() {
  if (!open_) return;
  platform::CloseAudioOutput();
  open_ = false;
}

// --- sound entries ---

bool Sound::ReadWaveFile() {
  WaveSound wave;
  if (!ReadWaveSound(fileName, &wave)) return false;
  auto samples = std::make_shared<SoundSamples>();
  if (!platform::ConvertToStereo16(wave.samples.data(), wave.samples.size(), wave.format, kSoundOutputRate,
                                   samples.get()) ||
      samples->empty()) {
    device = nullptr;  // the sound cannot be given to the output at all
    return false;
  }
  auto* voice = new SoundVoice();
  voice->samples = std::move(samples);
  SetVoiceLevel(*voice, 0, 0);
  AudioLock lock;
  channel[0] = voice;
  device->Mixer().Add(voice);
  return true;
}

bool Sound::Load(SoundDevice* soundDevice, const char* name, int32_t channelCount) {
  Free();
  current = 0;
  device = soundDevice;
  const int32_t clamped = std::clamp(channelCount, 1, kMaxSoundChannels);
  if (!device || !device->HasInterface()) {
    channels = 0;
    fileName = nullptr;
    return false;
  }
  channels = clamped;
  fileName = name;
  if (!ReadWaveFile()) {
    channels = 0;
    fileName = nullptr;
    return false;
  }
  AudioLock lock;
  for (int c = 1; c < channels; ++c) {
    auto* copy = new SoundVoice();
    copy->samples = channel[0]->samples;
    SetVoiceLevel(*copy, 0, 0);
    channel[c] = copy;
    device->Mixer().Add(copy);
  }
  return true;
}

SoundVoice* Sound::PickChannel() {
  SoundVoice* voice = channel[current];
  if (!voice || !voice->playing) return voice;
  if (channels < 2) return nullptr;
  current = (current + 1) % channels;
  voice = channel[current];
  if (voice && voice->playing) Rewind(voice);
  return voice;
}

int32_t Sound::Play(int32_t pan, int32_t volumePercent, uint32_t playFlags) {
  if (!Ready()) return -1;
  AudioLock lock;
  SoundVoice* voice = PickChannel();
  if (!voice) return -1;
  SetVoiceLevel(*voice, std::min(VolumeAttenuation(volumePercent), 0), std::clamp(pan, -kPanRange, kPanRange));
  voice->looping = (playFlags & kPlayLooping) != 0;
  voice->playing = true;
  return current;
}

int32_t Sound::IsPlaying(int32_t c) {
  if (c < 0 || c >= channels || !channel[c]) return 0;
  AudioLock lock;
  return channel[c]->playing ? 1 : 0;
}

bool Sound::Stop(int32_t c) {
  if (!Ready()) return false;
  AudioLock lock;
  if (c >= 0 && c < channels) {
    if (!channel[c]) return false;
    Rewind(channel[c]);
    return true;
  }
  for (int i = 0; i < channels; ++i) {
    if (!channel[i]) return false;
    Rewind(channel[i]);
  }
  return true;
}

void Sound::SetVolume(int32_t volumePercent) {
  if (!Ready()) return;
  AudioLock lock;
  const int32_t attenuation = std::min(VolumeAttenuation(volumePercent), 0);
  for (int i = 0; i < channels; ++i)
    if (channel[i]) SetVoiceLevel(*channel[i], attenuation, channel[i]->pan);
}

void Sound::Free() {
  AudioLock lock;
  for (SoundVoice*& voice : channel) {
    if (!voice) continue;
    if (device) device->Mixer().Remove(voice);
    delete voice;
    voice = nullptr;
  }
  current = channels = 0;
}

void Sound::Reset() {
  Free();
  channels = current = 0;
  fileName = nullptr;
  device = nullptr;
}
