// The mixer of our own behind the sound device: voices playing shared 16-bit
// stereo samples at a gain per side, summed into the output with saturation.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

using SoundSamples = std::vector<int16_t>;  // interleaved stereo at the output rate

// One playing copy of a sound (a "channel" of a sound entry). Its fields change
// only under the audio lock while the output runs.
struct SoundVoice {
  std::shared_ptr<const SoundSamples> samples;
  size_t frame = 0;  // the next frame to play
  bool playing = false;
  bool looping = false;
  int32_t attenuation = 0;  // hundredths of a decibel, as last set
  int32_t pan = 0;
  int32_t gainLeft = 0;  // Q16: 65536 = full level
  int32_t gainRight = 0;
};

// Gains of an attenuation in hundredths of a decibel (-10000 = silent, 0 = full)
// and a pan in the same unit (-10000 = left only, +10000 = right only): the side
// away from the pan is attenuated by its amount.
void SetVoiceLevel(SoundVoice& voice, int32_t attenuation, int32_t pan);
// The gain of an attenuation in hundredths of a decibel, 1.0 = full, 0 at -10000.
double AttenuationGain(int32_t attenuation);

class SoundMixer {
 public:
  void Add(SoundVoice* voice);
  void Remove(SoundVoice* voice);
  // Fills frames stereo frames of out with the sum of the playing voices; a voice
  // that reaches its end stops (or starts over when looping).
  void Mix(int16_t* out, int frames);
  size_t VoiceCount() const { return voices_.size(); }

 private:
  std::vector<SoundVoice*> voices_;
  std::vector<int32_t> sum_;
};
