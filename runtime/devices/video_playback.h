// The background video: one video at a time, drawn into the program's window at
// every frame while the program's own loop runs, restarted when its loop time
// comes, with its sound as one voice of the sound device. The commands are in
// commands.h; this is their state and the frame's and the movie's entries.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/devices/sound_mixer.h"

class OpenGLPrismel;
class SoundDevice;
namespace platform {
class VideoPlayer;
}

// The sound track of an open video as a voice of SoundDeviceObject; silent (and
// harmless) without a sound device or a track.
class VideoSoundVoice {
 public:
  VideoSoundVoice() = default;
  ~VideoSoundVoice() { Detach(); }
  VideoSoundVoice(const VideoSoundVoice&) = delete;
  VideoSoundVoice& operator=(const VideoSoundVoice&) = delete;

  // Decodes player's sound and plays it from the start at gain (1.0 = as recorded).
  void Attach(platform::VideoPlayer& player, double gain);
  void Restart();
  // Resuming goes on at the picture's position.
  void SetPlaying(bool playing, double positionMs);
  void SetGain(double gain);
  void Detach();
  const SoundVoice& Voice() const { return voice_; }

 private:
  SoundVoice voice_;
  SoundDevice* device_ = nullptr;  // the device the voice was added to
};

struct VideoStateRecord {
  std::unique_ptr<platform::VideoPlayer> window;  // the open video; null = none
  double loopTime = 0.0;    // ElapsedMs of the next restart; 0 no loop; negative = a paused loop
  double volume = -1.0;     // the volume last sent; -1.0 = none yet
  double pauseTime = 0.0;   // ElapsedMs of the last pause
  double lengthMs = 0.0;    // the open video's length
  int width = 0;            // its picture, drawn at this size at the window's top left
  int height = 0;
  uint32_t volumeSends = 0;  // volume changes sent to the sound so far
  VideoSoundVoice sound;
};
extern VideoStateRecord VideoState;

// The frame's upkeep: a looping video started over once its loop time is reached.
void UpkeepVideoLoop();
// The picture due now over the frame, before the swap.
void DrawVideo(OpenGLPrismel* screen);

// The movie command's sound, one voice at a time.
void StartMovieSound(platform::VideoPlayer* player);
void RestartMovieSound();
void StopMovieSound();
