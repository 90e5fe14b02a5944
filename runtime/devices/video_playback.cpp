// The video commands over the platform's video player: the state of the one
// background video, its loop restart and picture for the frame, its sound and
// the movie command's sound as voices of the sound device.
#include "runtime/devices/video_playback.h"

#include <algorithm>
#include <cmath>

#include "runtime/devices/commands.h"
#include "runtime/devices/input_state.h"
#include "runtime/devices/sound_device.h"
#include "runtime/files/media_archive.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/platform/video_player.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/error_state.h"

VideoStateRecord VideoState;

namespace {

// A shorter video is still restarted no more often than this.
constexpr double kShortestLoopMs = 500.0;
// The loudest volume, twice the recorded level.
constexpr int32_t kLoudestVolume = 2000;

VideoSoundVoice movieSound;

int32_t GainQ16(double gain) { return static_cast<int32_t>(std::clamp(gain, 0.0, 2.0) * 65536.0); }

void SendVolume(double volume) {
  ++VideoState.volumeSends;
  // thousandths, truncated toward zero as the level is handed over
  const int32_t level = std::clamp(static_cast<int32_t>(std::trunc(volume * 1000.0)), 0, kLoudestVolume);
  VideoState.sound.SetGain(level / 1000.0);
}

double LoopLength() { return std::max(VideoState.lengthMs, kShortestLoopMs); }

void SeekAndPlay(VideoStateRecord& video) {
  video.window->SeekToStart();
  video.window->Play();
  video.sound.Restart();
}

}  // namespace

// --- the sound voice ---

void VideoSoundVoice::Attach(platform::VideoPlayer& player, double gain) {
  Detach();
  SoundDevice* device = SoundDeviceObject;
  if (!device || !device->HasInterface()) return;
  auto samples = std::make_shared<SoundSamples>();
  if (!player.DecodeSound(kSoundOutputRate, samples.get())) return;
  AudioLock lock;
  voice_.samples = std::move(samples);
  voice_.frame = 0;
  voice_.looping = false;
  voice_.gainLeft = voice_.gainRight = GainQ16(gain);
  voice_.playing = true;
  device->Mixer().Add(&voice_);
  device_ = device;
}

void VideoSoundVoice::Restart() {
  if (!device_) return;
  AudioLock lock;
  voice_.frame = 0;
  voice_.playing = true;
}

void VideoSoundVoice::SetPlaying(bool playing, double positionMs) {
  if (!device_) return;
  AudioLock lock;
  if (playing) {
    // on from where the picture stands; past the track's end it stays silent
    const size_t frame = static_cast<size_t>(std::max(positionMs, 0.0) / 1000.0 * kSoundOutputRate);
    playing = frame < voice_.samples->size() / 2;
    voice_.frame = playing ? frame : 0;
  }
  voice_.playing = playing;
}

void VideoSoundVoice::SetGain(double gain) {
  if (!device_) return;
  AudioLock lock;
  voice_.gainLeft = voice_.gainRight = GainQ16(gain);
}

void VideoSoundVoice::Detach() {
  if (device_) {
    AudioLock lock;
    // the device may have been released and made again meanwhile
    if (device_ == SoundDeviceObject) device_->Mixer().Remove(&voice_);
    voice_.playing = false;
  }
  device_ = nullptr;
  voice_.samples.reset();
  voice_.frame = 0;
}

// --- commands ---

void PlayVideo(const RtString& name, int loop) {
  SetErrorCode(0);
  StopVideo();
  // made on first use, kept to the end of the program
  static RtString VideoFileName;
  VideoFileName = name;
  VideoFileName.Reserve(kMediaNameCapacity, true);
  if (!ResolveMediaFile(VideoMediaArchive, name, VideoFileName, false)) {
    SetErrorCode(kErrorNoSuchFile);
    return;
  }
  std::unique_ptr<platform::VideoPlayer> player = platform::CreateVideoPlayer();
  platform::VideoInfo info;
  if (!player || !player->Open(VideoFileName.c_str(), &info)) {
    SetErrorCode(kErrorNoSuchFile);
    return;
  }

  // The cursor is hidden while the video starts and comes back as it was; with
  // the cursor hidden, the pointer is placed on the reference point once.
  InputState* input = InputObject;
  const bool cursorWasShown = input && input->cursorVisible != 0;
  if (input) ApplyMouseMode(input, false);

  VideoStateRecord& video = VideoState;
  video.window = std::move(player);
  video.lengthMs = info.lengthMs;
  video.width = info.width;
  video.height = info.height;
  video.loopTime = loop != 0 ? ElapsedMs() + LoopLength() : 0.0;
  video.window->SeekToStart();
  video.window->Play();
  video.sound.Attach(*video.window, 1.0);

  if (input) ApplyMouseMode(input, cursorWasShown);
  if (video.volume != 1.0) {
    video.volume = 1.0;
    SendVolume(1.0);
  }
  SetPausedState(0);
  if (input && !cursorWasShown) {
    ApplyMouseMode(input, true);
    ApplyMouseMode(input, false);
  }
}

int StopVideo() {
  VideoStateRecord& video = VideoState;
  video.loopTime = 0.0;
  video.volume = -1.0;
  video.sound.Detach();
  if (!video.window) return 0;
  video.window->Stop();
  video.window->Close();
  video.window.reset();
  // the player deleted a texture of its own
  ForgetTextureBindings();
  return 1;
}

void RestartVideo() {
  if (VideoState.window) SeekAndPlay(VideoState);
}

void SetVideoVolume(double volume) {
  if (volume == VideoState.volume) return;
  VideoState.volume = volume;
  if (VideoState.window) SendVolume(volume);
}

int VideoPlaying() {
  const VideoStateRecord& video = VideoState;
  if (!video.window) return 0;
  if (video.loopTime > 0.0) return 1;
  return video.lengthMs > video.window->PositionMs() ? 1 : 0;
}

void PauseVideo(int flag) {
  VideoStateRecord& video = VideoState;
  if (!video.window) return;
  if (flag != 0) {
    if (video.loopTime > 0.0) {
      video.pauseTime = ElapsedMs();
      video.loopTime = -video.loopTime;
    }
    video.window->Stop();
    video.sound.SetPlaying(false, 0.0);
  } else {
    if (video.loopTime < 0.0) video.loopTime = -video.loopTime + (ElapsedMs() - video.pauseTime);
    video.window->Play();
    video.sound.SetPlaying(true, video.window->PositionMs());
  }
}

// --- the frame ---

void UpkeepVideoLoop() {
  VideoStateRecord& video = VideoState;
  if (!video.window || video.loopTime <= 0.0) return;
  const double now = ElapsedMs();
  if (now < video.loopTime) return;
  video.loopTime = now + LoopLength();
  SeekAndPlay(video);
}

void DrawVideo(OpenGLPrismel* screen) {
  if (!screen || !VideoState.window) return;
  VideoState.window->DrawFrame(screen->display.window, 0, 0, VideoState.width, VideoState.height);
}

// --- the movie command ---

void StartMovieSound(platform::VideoPlayer* player) {
  if (player) movieSound.Attach(*player, 1.0);
}

void RestartMovieSound() { movieSound.Restart(); }

void StopMovieSound() { movieSound.Detach(); }
