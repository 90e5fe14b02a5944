// Mixing in 32-bit sums, limited to the 16-bit range at the end: loud voices
// together clip at full scale instead of wrapping round to the other sign.
#include "runtime/devices/sound_mixer.h"

#include <algorithm>
#include <cmath>

namespace {

// Levels are turned into Q16 gains when they are set, so Mix needs just a multiplication and a
// shift per sample. The mixer does not own its voices and takes no lock: callers hold off the
// callback while they change the list or a voice.
constexpr int32_t kSilent = -10000;
constexpr double kFullGain = 65536.0;

int32_t GainQ16(int32_t attenuation) { return static_cast<int32_t>(std::lround(AttenuationGain(attenuation) * kFullGain)); }

}  // namespace

double AttenuationGain(int32_t attenuation) {
  if (attenuation <= kSilent) return 0.0;
  if (attenuation >= 0) return 1.0;
  // For example, -602 gives 10^-0.301, about 0.5, which GainQ16 turns into 32770.
  return std::pow(10.0, attenuation / 2000.0);
}

void SetVoiceLevel(SoundVoice& voice, int32_t attenuation, int32_t pan) {
  pan = std::clamp(pan, kSilent, -kSilent);
  voice.attenuation = attenuation;
  voice.pan = pan;
  // With attenuation 0 and pan 602, left gets -602 and right stays at 0, full level.
  voice.gainLeft = GainQ16(attenuation + std::min(0, -pan));
  voice.gainRight = GainQ16(attenuation + std::min(0, pan));
}

void SoundMixer::Add(SoundVoice* voice) {
  // A voice listed twice would be mixed twice, each pass moving the same frame on.
  if (voice && std::find(voices_.begin(), voices_.end(), voice) == voices_.end()) voices_.push_back(voice);
}

void SoundMixer::Remove(SoundVoice* voice) { voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end()); }

void SoundMixer::Mix(int16_t* out, int frames) {
  if (frames <= 0) return;
  sum_.assign(static_cast<size_t>(frames) * 2, 0);
  for (SoundVoice* voice : voices_) {
    if (!voice->playing || !voice->samples) continue;
    const SoundSamples& samples = *voice->samples;
    const size_t total = samples.size() / 2;
    // Video sound can have a gain of 131072, and 32767 * 131072 exceeds 32 bits, hence the 64-bit
    // product.
    const int64_t left = voice->gainLeft, right = voice->gainRight;
    // Also keeps total - frame below from wrapping, and an empty looping voice from running
    // forever.
    if (total == 0 || voice->frame >= total) {
      voice->playing = false;
      voice->frame = 0;
      continue;
    }
    int done = 0;
    while (done < frames) {
      // A looping voice of 3 frames fills 8 in runs of 3, 3 and 2, and stands at frame 2 for the
      // next call.
      const size_t run = std::min<size_t>(static_cast<size_t>(frames - done), total - voice->frame);
      const int16_t* in = samples.data() + voice->frame * 2;
      int32_t* to = sum_.data() + static_cast<size_t>(done) * 2;
      for (size_t i = 0; i < run; ++i) {
        to[2 * i] += static_cast<int32_t>((in[2 * i] * left) >> 16);
        to[2 * i + 1] += static_cast<int32_t>((in[2 * i + 1] * right) >> 16);
      }
      voice->frame += run;
      done += static_cast<int>(run);
      if (voice->frame < total) continue;
      voice->frame = 0;
      if (!voice->looping) {
        voice->playing = false;
        break;
      }
    }
  }
  for (size_t i = 0; i < sum_.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(sum_[i], -32768, 32767));
}
