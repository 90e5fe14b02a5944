// Sound output: one device playing 16-bit stereo that a mixing callback fills on
// the audio thread, and the converter that brings PCM of any rate and layout
// into that format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Fills frames stereo frames (2 * frames samples) of out; runs on the audio thread.
using AudioMixCallback = void (*)(void* user, int16_t* out, int frames);

// Opens the default output at rate Hz, 16-bit stereo, and starts the callback.
// False (with the reason in LastAudioError) when there is no output.
bool OpenAudioOutput(int rate, AudioMixCallback mix, void* user);
void CloseAudioOutput();
bool AudioOutputOpen();
std::string LastAudioError();
// While locked the callback does not run: the mixer's state may change.
void LockAudioOutput();
void UnlockAudioOutput();

struct PcmFormat {
  int channels = 0;       // 1 or 2
  int rate = 0;           // frames per second
  int bitsPerSample = 0;  // 8 (unsigned), 16 or 32 (signed), 32 float
  bool isFloat = false;
};
// Converts bytes of PCM in format to interleaved 16-bit stereo at outRate into
// out. False when the format cannot be converted.
bool ConvertToStereo16(const uint8_t* data, size_t bytes, const PcmFormat& format, int outRate,
                       std::vector<int16_t>* out);

}  // namespace platform
