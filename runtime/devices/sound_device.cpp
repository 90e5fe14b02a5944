// The sound device (the audio output with the mixer in its callback) and the
// sound entries: buffer creation and filling, the WAV load built on them,
// channel choice, play, stop and free.
#include "runtime/devices/sound_device.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/devices/wave_reader.h"
#include "runtime/platform/audio.h"

namespace {

// A load goes from Load through ReadWaveFile to CreateBuffer, which registers a silent voice as
// channel 0, then to FillBuffer, which converts the bytes read to the output's format and hands
// them to the voices; Load then adds the further channels. Play, Stop and SetVolume change fields
// that the mixer reads inside the output's callback, so they hold AudioLock while doing so. The
// device must be open before a sound is loaded, and a voice has to leave the mixer before it is
// deleted.
constexpr int kOutputChannels = 2;
constexpr int kOutputBits = 16;

// Takes no lock of its own; Play, through PickChannel, and Stop hold AudioLock around it.
void Rewind(SoundVoice* voice) {
  voice->playing = false;
  voice->frame = 0;
}

}  // namespace

AudioLock::AudioLock() { platform::LockAudioOutput(); }
AudioLock::~AudioLock() { platform::UnlockAudioOutput(); }

// 50 percent gives 2000 * log10(0.5) = -602.06, cut to -602. 200 percent gives +602, which Play
// and SetVolume cap at 0.
int32_t VolumeAttenuation(int32_t volumePercent) {
  if (volumePercent <= 0) return kSilentAttenuation;
  const double attenuation = 2000.0 * std::log10(volumePercent / 100.0);
  return static_cast<int32_t>(std::max(attenuation, static_cast<double>(kSilentAttenuation)));
}

// --- device ---

int32_t SoundDevice::Init(uintptr_t window) {
  // A second Init closes the open output first. Release leaves the mixer's list alone, so
  // registered voices are still there when the output opens again.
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

bool Sound::CreateBuffer(int32_t bytes, int32_t sampleRate, int32_t bitsPerSample, int32_t blockAlign, bool stereo,
                         bool isFloat) {
  if (!device || !device->HasInterface()) return false;
  const int channelCount = stereo ? 2 : 1;
  const bool bitsPlayable = isFloat ? bitsPerSample == 32
                                    : bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 32;
  std::unique_ptr<uint8_t[]> buffer;
  // For 16-bit stereo the block must be 2 * 16 / 8 = 4 bytes, and the buffer must hold at least
  // one. A failed allocation leaves buffer null and so ends in the same refusal as a bad format.
  if (bitsPlayable && sampleRate > 0 && blockAlign == channelCount * bitsPerSample / 8 && bytes >= blockAlign)
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
  if (!buffer) {
    // Free must come first: it needs device to take the voices out of the mixer.
    Free();
    device = nullptr;  // the sound cannot be given to the output at all
    return false;
  }
  // silence until filled: 8-bit samples are unsigned around 128
  std::memset(buffer.get(), bitsPerSample == 8 ? 0x80 : 0, static_cast<size_t>(bytes));
  platform::PcmFormat format;
  format.channels = channelCount;
  format.rate = sampleRate;
  format.bitsPerSample = bitsPerSample;
  format.isFloat = isFloat;
  // The voice has no samples yet, so Mix skips it until FillBuffer succeeds.
  auto* voice = new SoundVoice();
  SetVoiceLevel(*voice, 0, 0);
  AudioLock lock;
  // The mixer keeps plain pointers; deleting the voice while it is listed would leave Mix reading
  // freed memory.
  if (channel[0]) {
    device->Mixer().Remove(channel[0]);
    delete channel[0];
  }
  channel[0] = voice;
  device->Mixer().Add(voice);
  buffer_ = std::move(buffer);
  bufferBytes_ = static_cast<uint32_t>(bytes);
  bufferFormat_ = format;
  if (channels == 0) channels = 1;  // made on its own, the entry plays as one channel
  return true;
}

// The converted samples are built before the lock is taken, and a failure on the way leaves the
// voices with the samples they had.
bool Sound::FillBuffer(WaveReader* reader, int32_t bytes, int32_t offset) {
  if (!reader || !buffer_ || !channel[0] || !device || bytes < 0 || static_cast<uint32_t>(bytes) > bufferBytes_)
    return false;
  if (offset >= 0 && !reader->Seek(static_cast<uint64_t>(offset))) return false;
  if (!reader->Read(buffer_.get(), static_cast<uint64_t>(bytes))) return false;
  // The whole buffer is converted, not just the bytes read now, less a partial block at its end:
  // 10 bytes in 4-byte blocks give 8.
  const size_t wholeBlocks = bufferBytes_ - bufferBytes_ % static_cast<uint32_t>(bufferFormat_.channels *
                                                                                 bufferFormat_.bitsPerSample / 8);
  auto samples = std::make_shared<SoundSamples>();
  if (!platform::ConvertToStereo16(buffer_.get(), wholeBlocks, bufferFormat_, kSoundOutputRate, samples.get()) ||
      samples->empty()) {
    return false;
  }
  AudioLock lock;
  // A playing voice keeps its frame. If that lies past the end of the new samples, the next Mix
  // stops and rewinds it.
  for (SoundVoice* voice : channel)
    if (voice) voice->samples = samples;
  return true;
}

bool Sound::ReadWaveFile() {
  WaveReader reader;
  if (!reader.Open(fileName)) return false;
  const WaveHeader& header = reader.Header();
  // CreateBuffer takes a signed 32-bit size, so larger data is refused before the cast.
  if (header.dataBytes > INT32_MAX) return false;
  const int32_t bytes = static_cast<int32_t>(header.dataBytes);
  // Offset -1 reads on from where Open left the reader, at the first sample byte.
  return CreateBuffer(bytes, header.format.rate, header.format.bitsPerSample, header.blockAlign,
                      header.format.channels > 1, header.format.isFloat) &&
         FillBuffer(&reader, bytes, -1);
}

bool Sound::Load(SoundDevice* soundDevice, const char* name, int32_t channelCount) {
  // Runs before device is replaced, since the old voices must be removed from the old device's
  // mixer.
  Free();
  current = 0;
  device = soundDevice;
  const int32_t clamped = std::clamp(channelCount, 1, kMaxSoundChannels);
  if (!device || !device->HasInterface()) {
    channels = 0;
    fileName = nullptr;
    return false;
  }
  // Set before the file is read, so that CreateBuffer keeps this count instead of making it 1.
  channels = clamped;
  fileName = name;
  if (!ReadWaveFile()) {
    Free();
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
  // With three channels and channel 2 busy, (2 + 1) % 3 picks channel 0, even if channel 1 is
  // idle.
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
  // The frame needs no reset: Rewind and the end of the samples in Mix both leave it at 0.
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
  // A missing channel ends the loop with false, with those before it already stopped.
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
  // Passing the stored pan back keeps each channel's balance while its gains are recomputed.
  for (int i = 0; i < channels; ++i)
    if (channel[i]) SetVoiceLevel(*channel[i], attenuation, channel[i]->pan);
}

void Sound::Free() {
  AudioLock lock;
  // Goes over the whole array, whatever channels says, and by reference so that the entries
  // themselves become null.
  for (SoundVoice*& voice : channel) {
    if (!voice) continue;
    if (device) device->Mixer().Remove(voice);
    delete voice;
    voice = nullptr;
  }
  buffer_.reset();
  bufferBytes_ = 0;
  current = channels = 0;
}

void Sound::Reset() {
  // Device is cleared only after this, because Free still uses it.
  Free();
  channels = current = 0;
  fileName = nullptr;
  device = nullptr;
}
