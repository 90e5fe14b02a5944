// The background video: its loop, pause, volume and failures over a recording
// player on the virtual clock; then a generated clip with a picture and a tone
// played through the system's player inside a running frame loop, heard through
// SDL's disk audio driver, and stopped by the shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/devices/commands.h"
#include "runtime/devices/sound_device.h"
#include "runtime/devices/video_playback.h"
#include "runtime/files/media_archive.h"
#include "runtime/files/media_archive_writer.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/platform/fake/video_player_recorder.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/screen/commands.h"
#include "runtime/screen/frame_present.h"
#include "runtime/values/error_state.h"
#include "tests/platform/movie_test_files.h"
#include "tests/screen/gl_test_screen.h"

namespace {

std::string MakeTempDir() {
  char dirTemplate[] = "/tmp/valdremo-videoXXXXXX";
  return mkdtemp(dirTemplate) ? dirTemplate : "";
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// --- the commands over a recording player ---

class VideoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    clock.Install();
    RuntimeClock = RuntimeClockState{};
    InitTimer();
    FillDeviceHooks();
    recorder.openableSuffix = ".avi";
    clip = dir + "/clip.avi";
    std::ofstream(clip) << "a video";
    unplayable = dir + "/clip.bin";
    std::ofstream(unplayable) << "not a video";
  }
  void TearDown() override {
    StopVideo();
    VideoState.volumeSends = 0;
    clock.Uninstall();
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  void Play(double lengthMs, int loop) {
    recorder.info = platform::VideoInfo{lengthMs, 64, 48, 100.0};
    PlayVideo(RtString(clip.c_str()), loop);
    ASSERT_EQ(ErrorState.errorCode, 0);
  }

  // Frames of 10 ms for ms; the times (from now) at which the video started over.
  std::vector<double> RunFrames(double ms) {
    std::vector<double> restarts;
    const double start = clock.NowMs();
    for (double t = 0; t < ms; t += 10) {
      clock.Advance(10);
      const int seeks = recorder.Count("seek");
      RestartVideoLoopIfDue();
      if (recorder.Count("seek") > seeks) restarts.push_back(clock.NowMs() - start);
    }
    return restarts;
  }

  platform::VirtualClock clock;
  platform::VideoPlayerRecorder recorder;
  std::string dir, clip, unplayable;
};

TEST_F(VideoCommandTest, LoopRestartsAfterItsLengthButNoSoonerThan500Ms) {
  const struct {
    double lengthMs;
    std::vector<double> restarts;
  } cases[] = {
      {200, {500, 1000, 1500, 2000}},
      {499, {500, 1000, 1500, 2000}},
      {700, {700, 1400}},
  };
  for (const auto& c : cases) {
    Play(c.lengthMs, 1);
    EXPECT_EQ(RunFrames(2000), c.restarts) << c.lengthMs;
    // each restart rewinds and plays again
    EXPECT_EQ(recorder.Count("seek"), static_cast<int>(c.restarts.size()) + 1);
    StopVideo();
    recorder.log.clear();
  }
  // without the loop the video plays once
  Play(200, 0);
  EXPECT_TRUE(RunFrames(2000).empty());
}

TEST_F(VideoCommandTest, PauseMovesTheRestartByThePausedSpan) {
  Play(1000, 1);
  EXPECT_TRUE(RunFrames(400).empty());
  PauseVideo(1);
  EXPECT_EQ(recorder.log.back(), "stop");
  EXPECT_LT(VideoState.loopTime, 0.0);
  EXPECT_TRUE(RunFrames(3000).empty());
  PauseVideo(1);  // a second pause does not take the time again
  PauseVideo(0);
  EXPECT_EQ(recorder.log.back(), "play");
  // 600 ms of the video were left when it paused
  EXPECT_EQ(RunFrames(1000), std::vector<double>{600});
  // resuming an unpaused video leaves its loop alone
  const double loopTime = VideoState.loopTime;
  PauseVideo(0);
  EXPECT_EQ(VideoState.loopTime, loopTime);
}

TEST_F(VideoCommandTest, PlayingWhileArmedOrBeforeTheEnd) {
  EXPECT_EQ(VideoPlaying(), 0);
  PauseVideo(1);  // nothing to pause: nothing happens
  EXPECT_TRUE(recorder.log.empty());

  Play(1000, 1);
  clock.Advance(1000);  // the very end, the restart not yet run
  EXPECT_EQ(VideoPlaying(), 1);
  Play(1000, 1);
  clock.Advance(400);
  PauseVideo(1);
  clock.Advance(1000);
  EXPECT_EQ(VideoPlaying(), 1);  // paused before its end

  Play(1000, 0);
  clock.Advance(999);
  EXPECT_EQ(VideoPlaying(), 1);
  clock.Advance(1);
  EXPECT_EQ(VideoPlaying(), 0);
  RestartVideo();
  EXPECT_EQ(VideoPlaying(), 1);
  EXPECT_EQ(StopVideo(), 1);
  EXPECT_EQ(VideoPlaying(), 0);
  EXPECT_EQ(StopVideo(), 0);
}

TEST_F(VideoCommandTest, VolumeIsSentOnlyWhenItChanges) {
  Play(1000, 0);
  EXPECT_EQ(VideoState.volumeSends, 1u);  // the first video sends 1.0
  SetVideoVolume(1.0);
  EXPECT_EQ(VideoState.volumeSends, 1u);
  SetVideoVolume(0.5);
  SetVideoVolume(0.5);
  EXPECT_EQ(VideoState.volumeSends, 2u);
  StopVideo();
  EXPECT_EQ(VideoState.volume, -1.0);
  SetVideoVolume(0.5);  // remembered; there is no video to send it to
  EXPECT_EQ(VideoState.volumeSends, 2u);
  Play(1000, 0);
  EXPECT_EQ(VideoState.volumeSends, 3u);  // a new video starts at 1.0
  StopVideo();
  SetVideoVolume(1.0);  // the stop forgot the volume: this one counts again
  EXPECT_EQ(VideoState.volume, 1.0);
  Play(1000, 0);
  EXPECT_EQ(VideoState.volumeSends, 4u);
  SetVideoVolume(1.0);
  EXPECT_EQ(VideoState.volumeSends, 4u);
}

TEST_F(VideoCommandTest, FileThatCannotBePlayedGivesError3AndNoVideo) {
  Play(1000, 1);
  const std::string missing = dir + "/missing.avi";
  for (const std::string& name : {missing, unplayable}) {
    recorder.log.clear();
    PlayVideo(RtString(name.c_str()), 1);
    EXPECT_EQ(ErrorState.errorCode, kErrorNoSuchFile) << name;
    EXPECT_EQ(VideoPlaying(), 0) << name;
    EXPECT_EQ(VideoState.loopTime, 0.0) << name;
    EXPECT_TRUE(RunFrames(1000).empty()) << name;
  }
  // the missing file reached no player; the old video was closed first
  EXPECT_EQ(recorder.Count("open " + missing), 0);
  Play(1000, 0);
  EXPECT_EQ(ErrorState.errorCode, 0);
}

// --- a real clip in a running frame loop ---

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kYellow = 0x00FFFF;
constexpr int kClipWidth = 64, kClipHeight = 48, kClipFps = 10;

class VideoFrameLoopTest : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // 1 s: 5 pictures red over blue, then 5 green over yellow, with a 440 Hz tone
    std::vector<movietest::TwoToneFrame> frames(5, {kRed, kBlue});
    frames.resize(10, {kGreen, kYellow});
    const movietest::TestTone tone;
    const std::string clip = dir + "/clip.avi";
    ASSERT_TRUE(movietest::WriteTestAvi(clip, kClipWidth, kClipHeight, kClipFps, frames, &tone));
    std::ifstream in(clip, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(clip.c_str());
    // packed, so the resolver unpacks it into a temporary file
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(BuildMediaArchive({{"valdremo_video_test_clip.avi", bytes}}, false, &archive, &error)) << error;
    const std::string pack = dir + "/media.pack";
    ASSERT_TRUE(WriteWholeFile(pack, archive, &error)) << error;
    CreateMediaArchives();
    SetMediaArchivePaths(RtString(pack.c_str()), RtString(pack.c_str()));

    output = dir + "/output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    SoundDeviceObject = new SoundDevice();
    const int32_t opened = SoundDeviceObject->Init(0);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(opened, 1);

    FillDeviceHooks();
    savedHooks = upperLayerHooks;
    savedDraw = frameUpkeepHooks.drawVideo;
    // the picture is sampled over the finished frame, just before the swap
    active = this;
    frameUpkeepHooks.drawVideo = [](OpenGLPrismel* s) {
      active->savedDraw(s);
      active->topColour = gltest::BackColour(kClipWidth / 2, kClipHeight / 4);
      active->bottomColour = gltest::BackColour(kClipWidth / 2, kClipHeight * 3 / 4);
      active->outsideColour = gltest::BackColour(kClipWidth + 10, kClipHeight / 2);
    };
    gltest::RunFramesOnClock(clock, screen);
  }
  void TearDown() override {
    if (!screen) return;
    StopVideo();
    frameUpkeepHooks.drawVideo = savedDraw;
    upperLayerHooks = savedHooks;
    if (SoundDeviceObject) {
      SoundDeviceObject->Release();
      delete SoundDeviceObject;
      SoundDeviceObject = nullptr;
    }
    ReleaseMediaArchives();
    clock.Uninstall();
    active = nullptr;
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // One frame of the game: something drawn, then ShowScreen.
  void Frame() {
    DrawRect(0, 0, gltest::kScreenWidth, gltest::kScreenHeight, 0x404040);
    ShowScreen();
  }

  // The shutdown of the runtime with the screen, the window and the input
  // object left for the other tests.
  void ShutDown() {
    UpperLayerHooks hooks;
    hooks.stopVideo = savedHooks.stopVideo;
    hooks.releaseSoundDevice = savedHooks.releaseSoundDevice;
    hooks.releaseMediaArchives = ReleaseMediaArchives;
    upperLayerHooks = hooks;
    ReleaseRuntime();
  }

  static VideoFrameLoopTest* active;
  platform::VirtualClock clock;
  UpperLayerHooks savedHooks;
  void (*savedDraw)(OpenGLPrismel*) = nullptr;
  std::string dir, output;
  uint32_t topColour = 0, bottomColour = 0, outsideColour = 0;
};
VideoFrameLoopTest* VideoFrameLoopTest::active = nullptr;

// Root mean square of the left side over the frames that sound, and the
// number of those frames.
double ToneLevel(const std::vector<int16_t>& samples, size_t* sounding) {
  double sum = 0;
  *sounding = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (samples[i] == 0 && samples[i + 1] == 0) continue;
    sum += double(samples[i]) * samples[i];
    ++*sounding;
  }
  return *sounding ? std::sqrt(sum / *sounding) : 0.0;
}

// The test clip's tone, at its full level on both sides, in the first tenth of
// a second or more of the disk driver's output.
void ExpectToneInOutput(const std::string& output) {
  std::ifstream in(output, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  size_t sounding = 0;
  // a sine of amplitude 12000 has a root mean square of 12000 / sqrt(2)
  EXPECT_NEAR(ToneLevel(samples, &sounding), 12000 / std::sqrt(2.0), 800);
  EXPECT_GT(sounding, 22050u / 10);
}

TEST_F(VideoFrameLoopTest, ClipPlaysLoopsSoundsAndStopsAtShutdown) {
  PlayVideo(RtString("valdremo_video_test_clip.avi"), 1);
  ASSERT_EQ(ErrorState.errorCode, 0);
  const std::string temporary = VideoMediaArchive->lastTempFile;
  ASSERT_FALSE(temporary.empty());
  EXPECT_TRUE(FileExists(temporary));
  const double firstLoop = VideoState.loopTime;

  Frame();
  EXPECT_EQ(topColour, kRed);
  EXPECT_EQ(bottomColour, kBlue);
  EXPECT_EQ(outsideColour, 0x404040u);  // the game's frame around the picture

  // the second half of the clip, then the loop brings the first picture back
  bool sawSecondHalf = false;
  while (ElapsedMs() < firstLoop - 50) {
    Frame();
    sawSecondHalf = sawSecondHalf || (topColour == kGreen && bottomColour == kYellow);
  }
  EXPECT_TRUE(sawSecondHalf);
  while (ElapsedMs() < firstLoop + 50) Frame();
  EXPECT_GE(VideoState.loopTime, firstLoop + 1000 - 1);
  EXPECT_EQ(topColour, kRed);
  EXPECT_EQ(VideoPlaying(), 1);

  // the tone meanwhile went through the sound device in real time
  usleep(300 * 1000);
  ShutDown();
  EXPECT_EQ(SoundDeviceObject, nullptr);
  EXPECT_FALSE(VideoState.window);
  EXPECT_EQ(VideoState.loopTime, 0.0);
  EXPECT_FALSE(FileExists(temporary));

  ExpectToneInOutput(output);
}

TEST_F(VideoFrameLoopTest, MoviePlaysItsSound) {
  // the movie waits for its pictures in real time
  clock.Uninstall();
  EXPECT_EQ(PlayMovie(RtString("valdremo_video_test_clip.avi"), 0), 0);
  usleep(100 * 1000);
  SoundDeviceObject->Release();
  ExpectToneInOutput(output);
}

}  // namespace
