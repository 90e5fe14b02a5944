// The movie command: resolves the file through the video archive, plays it with
// the platform's video player over the whole window (black around the fitted
// picture) and its sound through the sound device, pumping messages, presenting
// and sleeping until the next picture.
#include "runtime/screen/movie_playback.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "runtime/files/media_archive.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/platform/video_player.h"
#include "runtime/platform/window.h"
#include "runtime/screen/commands.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/frame_present.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/values/error_state.h"
#include "runtime/values/rt_string.h"

namespace {

// The longest sleep of a playback pass, so that a slow movie still answers
// keys, clicks and the window within a frame of a 60 Hz screen.
constexpr double kLongestPassMs = 16.0;
// Pass length while waiting for a held mouse button to be released.
constexpr uint32_t kReleaseWaitMs = 10;

// Black around the picture, the picture in its rectangle, then on screen. The
// clear goes past the game's clip rectangle and colour mask and leaves both as
// they were.
void PresentMoviePicture(OpenGLPrismel& screen, platform::VideoPlayer& player, const MovieRect& fit) {
  FlushSpriteQuads();
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
  player.DrawFrame(screen.display.window, fit.x, fit.y, fit.width, fit.height);
  platform::SwapGlWindow(screen.display.window);
}

// Until the next picture is due, at least 1 ms and at most one pass.
uint32_t MsToNextPicture(double positionMs, double frameIntervalMs) {
  double wait = kLongestPassMs;
  if (frameIntervalMs > 0.0) wait = frameIntervalMs - std::fmod(std::max(positionMs, 0.0), frameIntervalMs);
  return static_cast<uint32_t>(std::ceil(std::clamp(wait, 1.0, kLongestPassMs)));
}

}  // namespace

MovieRect FitMovieRect(int sourceWidth, int sourceHeight, int clientWidth, int clientHeight) {
  MovieRect fit;
  clientWidth = std::max(clientWidth, 0);
  clientHeight = std::max(clientHeight, 0);
  // a source without a picture would divide by zero: it gets no area
  if (sourceWidth > 0 && sourceHeight > 0) {
    double scale = std::min(static_cast<double>(clientWidth) / sourceWidth,
                            static_cast<double>(clientHeight) / sourceHeight);
    fit.width = static_cast<int>(sourceWidth * scale);
    fit.height = static_cast<int>(sourceHeight * scale);
  }
  fit.x = (clientWidth - fit.width) / 2;
  fit.y = (clientHeight - fit.height) / 2;
  return fit;
}

int PlayMovie(const RtString& file, int loop) {
  char resolved[kMediaNameCapacity];
  if (!ResolveMediaFile(VideoMediaArchive, file.c_str(), resolved, false) || resolved[0] == '\0') return kErrorNoSuchFile;
  if (!ScreenObject || !platform::WindowExists(ScreenObject->display.window)) return kErrorNoSuchFile;
  OpenGLPrismel& screen = *ScreenObject;
  std::unique_ptr<platform::VideoPlayer> player = platform::CreateVideoPlayer();
  platform::VideoInfo info;
  if (!player || !player->Open(resolved, &info)) return kErrorNoSuchFile;

  // the movie goes to the window, not into an unfinished off-screen buffer
  screen.EndScreenBuffer();
  int clientWidth = 0, clientHeight = 0;
  platform::GetDrawableSize(screen.display.window, &clientWidth, &clientHeight);
  const MovieRect fit = FitMovieRect(info.width, info.height, clientWidth, clientHeight);
  const double end = info.lengthMs;

  // What was typed before the call is dropped, and a button held at the call
  // must be let go first; the window is pumped meanwhile so that the release
  // can be seen at all.
  for (;;) {
    PumpMainWindow();
    while (DropTypedChar()) {
    }
    if (!AnyMouseButton()) break;
    SleepMs(kReleaseWaitMs);
  }

  const MovieSoundHooks& sound = movieSoundHooks;
  if (player->Play()) {
    if (sound.start) sound.start(player.get());
    double position = 0.0;
    while (position < end) {
      position = player->PositionMs();
      if (DropTypedChar() || AnyMouseButton()) break;
      PumpMainWindow();
      if (loop && position >= end) {
        player->SeekToStart();
        player->Play();
        if (sound.restart) sound.restart();
        position = -1.0;
      }
      PresentMoviePicture(screen, *player, fit);
      if (position < end) SleepMs(MsToNextPicture(position, info.frameIntervalMs));
    }
  }
  if (sound.stop) sound.stop();
  player->Stop();
  player->Close();
  // the player bound and deleted a texture of its own
  ForgetTextureBindings();
  // nothing read the keys and buttons while the movie played: a press struck
  // then, the one that ended the movie among them, is no press of the game's
  DropPendingInput();
  return 0;
}

void PlayMovieLooped(const RtString& file) { PlayMovie(file, 1); }

void PlayMovieOnce(const RtString& file) { PlayMovie(file, 0); }
