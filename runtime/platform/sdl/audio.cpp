// Sound output over SDL2 audio: a device opened in exactly the asked format (SDL
// converts for the hardware), its callback, and SDL's converter for sounds.
#include "runtime/platform/audio.h"

#include <SDL.h>

#include <cstring>

#include "runtime/platform/dynamic_library.h"

namespace platform {
namespace {

SDL_AudioDeviceID device = 0;
AudioMixCallback mixCallback = nullptr;
void* mixUser = nullptr;
std::string lastError;
constexpr int kOutputChannels = 2;
constexpr Uint16 kCallbackFrames = 1024;

void Fill(void*, Uint8* stream, int bytes) {
  const int frames = bytes / static_cast<int>(kOutputChannels * sizeof(int16_t));
  if (mixCallback)
    mixCallback(mixUser, reinterpret_cast<int16_t*>(stream), frames);
  else
    std::memset(stream, 0, static_cast<size_t>(bytes));
}

SDL_AudioFormat SdlFormat(const PcmFormat& format) {
  if (format.isFloat) return format.bitsPerSample == 32 ? AUDIO_F32LSB : 0;
  switch (format.bitsPerSample) {
    case 8: return AUDIO_U8;
    case 16: return AUDIO_S16LSB;
    case 32: return AUDIO_S32LSB;
    default: return 0;
  }
}

// ALSA's library reports each device it could not open on standard error, some
// eight lines on a machine without a sound card. The reason that counts reaches
// the caller through LastAudioError.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  // kept loaded, so that SDL's own load finds the library with the quiet handler
  using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandlerFn = int (*)(AlsaErrorHandler);
  if (auto setHandler =
          reinterpret_cast<SetHandlerFn>(KeptLibrarySymbol("libasound.so.2", "snd_lib_error_set_handler")))
    setHandler(IgnoreAlsaMessage);
}

}  // namespace

bool OpenAudioOutput(int rate, AudioMixCallback mix, void* user) {
  CloseAudioOutput();
  QuietAlsaLibrary();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    lastError = SDL_GetError();
    return false;
  }
  mixCallback = mix;
  mixUser = user;
  SDL_AudioSpec want = {};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = kOutputChannels;
  want.samples = kCallbackFrames;
  want.callback = Fill;
  SDL_AudioSpec have = {};
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    lastError = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixCallback = nullptr;
    return false;
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void CloseAudioOutput() {
  if (device == 0) return;
  SDL_CloseAudioDevice(device);
  device = 0;
  mixCallback = nullptr;
  mixUser = nullptr;
  // the next open reads the driver choice afresh
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutputOpen() { return device != 0; }

std::string LastAudioError() { return lastError; }

void LockAudioOutput() {
  if (device) SDL_LockAudioDevice(device);
}

void UnlockAudioOutput() {
  if (device) SDL_UnlockAudioDevice(device);
}

bool ConvertToStereo16(const uint8_t* data, size_t bytes, const PcmFormat& format, int outRate,
                       std::vector<int16_t>* out) {
  out->clear();
  const SDL_AudioFormat from = SdlFormat(format);
  if (from == 0 || format.channels < 1 || format.channels > 2 || format.rate <= 0 || outRate <= 0) return false;
  if (bytes > static_cast<size_t>(INT32_MAX) / 64) return false;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, from, static_cast<Uint8>(format.channels), format.rate, AUDIO_S16SYS,
                        kOutputChannels, outRate) < 0)
    return false;
  cvt.len = static_cast<int>(bytes);
  std::vector<Uint8> buffer(bytes * static_cast<size_t>(cvt.len_mult));
  if (bytes > 0) std::memcpy(buffer.data(), data, bytes);
  cvt.buf = buffer.data();
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
  const int converted = cvt.needed ? cvt.len_cvt : cvt.len;
  out->resize(static_cast<size_t>(converted) / sizeof(int16_t) / kOutputChannels * kOutputChannels);
  if (!out->empty()) std::memcpy(out->data(), buffer.data(), out->size() * sizeof(int16_t));
  return true;
}

}  // namespace platform
