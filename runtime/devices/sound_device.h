// The sound device over the platform's audio output and our mixer, and the
// sound entries of the sound table: a WAV sound in one to four channels (voices
// sharing one converted copy of the samples) so that a sound can overlap itself.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/devices/sound_mixer.h"
#include "runtime/platform/audio.h"
#include "runtime/screen/runtime_objects.h"

constexpr int kSoundOutputRate = 22050;  // 16-bit stereo
constexpr int kSoundTableSize = 4096;
constexpr int kMaxSoundChannels = 4;
constexpr int32_t kSilentAttenuation = -10000;  // hundredths of a decibel
constexpr int32_t kPanRange = 10000;
constexpr uint32_t kPlayLooping = 1;  // play flag: start over at the end

class WaveReader;

struct SoundDeviceCaps {
  uint32_t size = 0;  // set before filling
  uint32_t outputRate = 0;
  uint32_t outputChannels = 0;
  uint32_t outputBits = 0;
  uint32_t mixedVoices = 0;  // voices of loaded sounds
};

// Changes of voices and the mixer's list happen while the callback waits.
class AudioLock {
 public:
  AudioLock();
  ~AudioLock();
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;
};

class SoundDevice {
 public:
  SoundDevice() = default;
  ~SoundDevice() { Release(); }
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // 1 when the output is open; 0 when there is none (every load fails then).
  int32_t Init(uintptr_t window);
  // The output plays whatever window has the focus; kept for the window changes.
  void SetWindow(uintptr_t window) {}
  bool GetCaps();
  void Release();
  bool HasInterface() const { return open_; }

  SoundMixer& Mixer() { return mixer_; }

  SoundDeviceCaps caps;

 private:
  static void MixCallback(void* user, int16_t* out, int frames);
  bool open_ = false;
  SoundMixer mixer_;
};

class Sound {
 public:
  Sound() = default;
  ~Sound() { Free(); }
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  bool Load(SoundDevice* soundDevice, const char* name, int32_t channelCount);
  // The channel started, or -1 (a busy one-channel sound, nothing loaded).
  int32_t Play(int32_t pan, int32_t volumePercent, uint32_t playFlags);
  int32_t IsPlaying(int32_t c);
  // c outside the channels stops them all.
  bool Stop(int32_t c);
  // Volume as a percentage 0..100, by the same law as Play.
  void SetVolume(int32_t volumePercent);
  void Free();
  void Reset();
  // Channel 0 for bytes bytes of samples in the given format, silent until
  // filled (an empty entry becomes a one-channel sound). False when there is no
  // device or the format cannot be played; the entry is then emptied and keeps
  // no device, as after a failed load.
  bool CreateBuffer(int32_t bytes, int32_t sampleRate, int32_t bitsPerSample, int32_t blockAlign, bool stereo,
                    bool isFloat = false);
  // The first bytes bytes of the buffer read from reader at offset (counted from
  // the start of its file; -1 = where it stands). Every channel plays the new
  // samples. False when the buffer is smaller or the reader has fewer bytes.
  bool FillBuffer(WaveReader* reader, int32_t bytes, int32_t offset);
  // The channel to start next, or null: the current one when idle; else, with
  // more than one, the next in turn, stopped and rewound when it still plays.
  SoundVoice* PickChannel();

  int32_t channels = 0;  // 0 = empty entry
  int32_t current = 0;
  const char* fileName = nullptr;  // only while Load runs
  SoundDevice* device = nullptr;
  SoundVoice* channel[kMaxSoundChannels] = {};

 private:
  bool ReadWaveFile();
  bool Ready() const { return device && channels != 0 && device->HasInterface(); }
  // Channel 0's buffer in its own format; the voices play a converted copy.
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t bufferBytes_ = 0;
  platform::PcmFormat bufferFormat_;
};

// Attenuation in hundredths of a decibel of a volume percentage: 2000 x
// log10(percent / 100) toward zero, -10000 for 0 or less.
int32_t VolumeAttenuation(int32_t volumePercent);

// SoundDeviceObject and SoundTable (kSoundTableSize entries) are the globals of
// runtime_objects.h.
