// The sound commands over the sound table and the sound device: sound numbers,
// handles of number and channel, and the clamps of pan and volume.
#include <cstring>

#include "runtime/devices/commands.h"
#include "runtime/devices/sound_device.h"
#include "runtime/files/media_archive.h"
#include "runtime/values/error_state.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kChannelBits = 8;
constexpr int kChannelMask = 0xFF;

bool ValidSoundNumber(int n) { return static_cast<unsigned>(n) < static_cast<unsigned>(kSoundTableSize); }

}  // namespace

int FreeSoundSlot() {
  ClearErrorCode();
  if (SoundTable)
    for (int n = kSoundTableSize - 1; n >= 0; --n)
      if (SoundTable[n].channels == 0) return n;
  SetErrorCode(kErrorOutOfMemory);
  return -1;
}

void LoadSound(const RtString& name, int n, int channels) {
  ClearErrorCode();
  if (!ValidSoundNumber(n) || !SoundTable) {
    SetErrorCode(kErrorOutOfMemory);
    return;
  }
  // the resolver writes the disk path or the "mem://" name; when it fails the
  // name is tried as it was given
  char resolved[kMediaNameCapacity];
  std::strncpy(resolved, name.c_str(), sizeof resolved - 1);
  resolved[sizeof resolved - 1] = '\0';
  if (!ResolveMediaFile(MainMediaArchive, name.c_str(), resolved, true)) {
    std::strncpy(resolved, name.c_str(), sizeof resolved - 1);
    resolved[sizeof resolved - 1] = '\0';
  }
  if (!SoundTable[n].Load(SoundDeviceObject, resolved, channels)) SetErrorCode(kErrorNoSuchFile);
}

int PlaySoundNumber(int n, double pan, double volume) {
  if (!ValidSoundNumber(n) || !SoundTable) {
    SetErrorCode(kErrorOutOfMemory);
    return 0;
  }
  const int panUnits = static_cast<int>(kPanRange * MaxDouble(-1.0, MinDouble(pan, 1.0)));
  const int percent = MaxIntDouble(0, MinDouble(100.0 * volume, 100.0));
  const int c = SoundTable[n].Play(panUnits, percent, 0);
  return c >= 0 ? n * 256 + c : c;
}

int SoundPlaying(int handle) {
  const int n = handle >> kChannelBits;
  if (!ValidSoundNumber(n) || !SoundTable) {
    SetErrorCode(kErrorOutOfMemory);
    return 0;
  }
  return SoundTable[n].IsPlaying(handle & kChannelMask);
}

void StopSound(int handle) {
  // handles past the table come from no PlaySoundNumber: ignored like negative ones
  if (handle < 0 || !ValidSoundNumber(handle / 256) || !SoundTable) return;
  SoundTable[handle / 256].Stop(handle & kChannelMask);
}

void StopAllSounds() {
  if (!SoundTable) return;
  for (int n = 0; n < kSoundTableSize; ++n) SoundTable[n].Stop(-1);
}
