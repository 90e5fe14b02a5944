// The movie command on the test window with the virtual clock: the fit of the
// picture, a looping clip that a key ends, a clip played once with black beside
// its picture, input from before the call ignored, a held button waited out,
// files that cannot be played, and a sound-only file.
#include "runtime/screen/commands.h"
#include "runtime/screen/movie_playback.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/runtime_clock.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/events.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/platform/video_player.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/rt_string.h"
#include "tests/platform/movie_test_files.h"
#include "tests/screen/gl_test_screen.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;  // 0xBBGGRR

// What a playback pass drew, read from the back buffer before the swap.
struct Sample {
  double atMs;  // on the virtual clock, from the call
  MovieRect rect;
  uint32_t upper, lower, left;
  uint32_t rowAcross[4];  // at y 240: x 79, 81, 558, 561
};

// Where the next drawn picture is saved, for looking at it; cleared after.
std::string savePicturePath;

// The system's player, with every drawn picture sampled right after the draw.
class SamplingPlayer final : public platform::VideoPlayer {
 public:
  explicit SamplingPlayer(std::vector<Sample>* samples, double startMs)
      : inner_(platform::CreateSystemVideoPlayer()), samples_(samples), startMs_(startMs) {}
  bool Open(const std::string& path, platform::VideoInfo* info) override { return inner_->Open(path, info); }
  bool Play() override { return inner_->Play(); }
  void Stop() override { inner_->Stop(); }
  void SeekToStart() override { inner_->SeekToStart(); }
  double PositionMs() override { return inner_->PositionMs(); }
  void Close() override { inner_->Close(); }
  void DrawFrame(platform::WindowHandle window, int x, int y, int width, int height) override {
    inner_->DrawFrame(window, x, y, width, height);
    if (!savePicturePath.empty()) gltest::SaveBackBuffer(savePicturePath);
    savePicturePath.clear();
    using gltest::BackColour;
    samples_->push_back({platform::MonotonicNowMs() - startMs_,
                         {x, y, width, height},
                         BackColour(320, 120),
                         BackColour(320, 360),
                         BackColour(40, 120),
                         {BackColour(79, 240), BackColour(81, 240), BackColour(558, 240), BackColour(561, 240)}});
  }

 private:
  std::unique_ptr<platform::VideoPlayer> inner_;
  std::vector<Sample>* samples_;
  double startMs_;
};

class MovieTest : public gltest::GlScreenTest {
 public:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    active = this;
    clock.Install();
    RuntimeClock = RuntimeClockState{};
    InitTimer();
    startMs = clock.NowMs();
    screen->PumpMessages(nullptr);  // nothing left over from earlier tests
    typedCharQueue.count = 0;
    clock.onSleep = [](unsigned) { active->OnSleep(); };
    platform::SetVideoPlayerMaker([]() -> std::unique_ptr<platform::VideoPlayer> {
      return std::make_unique<SamplingPlayer>(&active->samples, active->startMs);
    });
  }
  void TearDown() override {
    platform::SetVideoPlayerMaker(nullptr);
    clock.onSleep = nullptr;
    clock.Uninstall();
    active = nullptr;
    for (const std::string& path : written) std::remove(path.c_str());
  }

  std::string Avi(const char* name, int width, int height, const std::vector<movietest::TwoToneFrame>& frames) {
    std::string path = ::testing::TempDir() + "movie_playback_test_" + name;
    EXPECT_TRUE(movietest::WriteTestAvi(path, width, height, 10, frames));
    written.push_back(path);
    return path;
  }

  double Now() const { return clock.NowMs() - startMs; }
  platform::WindowHandle Window() const { return screen->display.window; }

  void OnSleep() {
    if (act) act(*this);
    // a movie that never ends fails the test instead of hanging it
    if (samples.size() > 2000) platform::InjectText(screen->display.window, "q");
  }

  static MovieTest* active;
  platform::VirtualClock clock;
  double startMs = 0.0;
  std::vector<Sample> samples;
  void (*act)(MovieTest& test) = nullptr;  // runs at every sleep
  std::vector<std::string> written;
};
MovieTest* MovieTest::active = nullptr;

TEST(MovieFitTest, PictureFillsWhatFitsAndIsCentred) {
  struct Case {
    int sourceWidth, sourceHeight, clientWidth, clientHeight;
    MovieRect expected;
  } cases[] = {
      {320, 240, 640, 480, {0, 0, 640, 480}},
      {320, 240, 800, 480, {80, 0, 640, 480}},
      {320, 240, 640, 600, {0, 60, 640, 480}},
      {100, 100, 641, 480, {80, 0, 480, 480}},  // halves rounded down
      {1920, 1080, 640, 480, {0, 60, 640, 360}},
      // no picture (sound only, unreadable header): empty, at the centre
      {0, 240, 640, 480, {320, 240, 0, 0}},
      {320, 0, 640, 480, {320, 240, 0, 0}},
      {-4, -3, 640, 480, {320, 240, 0, 0}},
      {320, 240, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " in " << c.clientWidth << "x"
                                    << c.clientHeight);
    MovieRect fit = FitMovieRect(c.sourceWidth, c.sourceHeight, c.clientWidth, c.clientHeight);
    EXPECT_EQ(fit.x, c.expected.x);
    EXPECT_EQ(fit.y, c.expected.y);
    EXPECT_EQ(fit.width, c.expected.width);
    EXPECT_EQ(fit.height, c.expected.height);
  }
}

TEST_F(MovieTest, LoopedClipRepeatsUntilAKeyIsTyped) {
  std::string path = Avi("loop.avi", 32, 24, {{kRed, kBlue}, {kGreen, kWhite}});
  // Return pressed 0.65 s in: three and a half rounds of the 0.2 s clip
  act = [](MovieTest& test) {
    if (test.Now() >= 650 && test.Now() < 650 + 16) {
      platform::InjectKey(test.Window(), 0x1C, true);
      platform::InjectKey(test.Window(), 0x1C, false);
    }
  };
  EXPECT_EQ(PlayMovie(RtString(path.c_str()), 1), 0);
  EXPECT_GE(Now(), 650);
  EXPECT_LT(Now(), 650 + 40);  // ended within a pass or two of the key
  ASSERT_FALSE(samples.empty());

  // the picture fills the 640 x 480 window (32 x 24 fits exactly), upright,
  // and shows the picture due at each moment, round after round
  int rounds = 0;
  uint32_t previousUpper = 0;
  for (const Sample& s : samples) {
    if (s.atMs >= 650) break;
    SCOPED_TRACE(s.atMs);
    double inRound = s.atMs - 200.0 * static_cast<int>(s.atMs / 200.0);
    // a sample taken on a picture's due time may still show the one before
    if (inRound < 99.0) {
      EXPECT_EQ(s.upper, kRed);
      EXPECT_EQ(s.lower, kBlue);
    } else if (inRound > 101.0 && inRound < 199.0) {
      EXPECT_EQ(s.upper, kGreen);
      EXPECT_EQ(s.lower, kWhite);
    }
    EXPECT_EQ(s.left, s.upper);  // no black bars for a picture of the window's shape
    if (s.upper == kRed && previousUpper == kGreen) ++rounds;
    previousUpper = s.upper;
  }
  EXPECT_EQ(rounds, 3);
}

TEST_F(MovieTest, ClipPlayedOnceEndsByItselfAndIgnoresEarlierTyping) {
  // a square picture: 480 x 480 in the middle, black on both sides
  std::string path = Avi("once.avi", 16, 16, {{kGreen, kGreen}, {kRed, kRed}});
  platform::InjectText(screen->display.window, "ab");  // typed before the call
  savePicturePath = ::testing::TempDir() + "movie_playback_once.png";
  PlayMovieOnce(RtString(path.c_str()));
  EXPECT_GE(Now(), 200);
  EXPECT_LT(Now(), 200 + 20);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front().upper, kGreen);
  EXPECT_EQ(samples.back().upper, kRed);
  for (const Sample& s : samples) EXPECT_EQ(s.left, 0u) << "at " << s.atMs;
  const Sample& last = samples.back();
  EXPECT_EQ(last.rect.x, 80);
  EXPECT_EQ(last.rect.y, 0);
  EXPECT_EQ(last.rect.width, 480);
  EXPECT_EQ(last.rect.height, 480);
  EXPECT_EQ(last.rowAcross[0], 0u);
  EXPECT_EQ(last.rowAcross[1], kRed);
  EXPECT_EQ(last.rowAcross[2], kRed);
  EXPECT_EQ(last.rowAcross[3], 0u);
  EXPECT_EQ(typedCharQueue.count, 0);
  // sleeps wait for the next picture: about one pass per 16 ms, not a spin
  EXPECT_LE(clock.sleepCalls, 20);
  EXPECT_GE(clock.sleepCalls, 10);
}

// A mouse of a scripted input object: button 1 held until 100 ms, pressed again
// from 400 ms.
MovieTest* mouseTest = nullptr;
bool ScriptedButton(InputState*) {
  double t = mouseTest->Now();
  return t < 100 || t >= 400;
}

TEST_F(MovieTest, HeldButtonIsWaitedOutAndTheNextClickEnds) {
  std::string path = Avi("click.avi", 32, 24, {{kRed, kRed}, {kGreen, kGreen}});
  int fakeInput = 0;
  mouseTest = this;
  FrameInputHooks savedHooks = frameInputHooks;
  frameInputHooks.anyMouseButton = ScriptedButton;
  InputObject = reinterpret_cast<InputState*>(&fakeInput);
  int result = PlayMovie(RtString(path.c_str()), 1);
  InputObject = nullptr;
  frameInputHooks = savedHooks;

  EXPECT_EQ(result, 0);
  EXPECT_GE(Now(), 400);
  EXPECT_LT(Now(), 400 + 20);
  // nothing shown while the button was held; the clip starts on its release
  ASSERT_FALSE(samples.empty());
  size_t first = 0;
  while (first < samples.size() && samples[first].atMs <= 100) ++first;
  ASSERT_LT(first, samples.size());
  EXPECT_EQ(samples[first].upper, kRed);
  for (size_t i = first; i < samples.size(); ++i) {
    if (samples[i].atMs < 195) {
      EXPECT_NE(samples[i].upper, kGreen) << samples[i].atMs;
    }
  }
}

TEST_F(MovieTest, FilesThatCannotBePlayedGiveThreeAndShowNothing) {
  std::string garbage = ::testing::TempDir() + "movie_playback_test_garbage.avi";
  ASSERT_TRUE(movietest::WriteBytes(garbage, std::vector<uint8_t>(100, 0x5A)));
  written.push_back(garbage);
  for (const std::string& name : {std::string("no_such_movie.avi"), std::string(), garbage}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PlayMovie(RtString(name.c_str()), 0), 3);
    EXPECT_EQ(PlayMovie(RtString(name.c_str()), 1), 3);
  }
  EXPECT_TRUE(samples.empty());
  EXPECT_EQ(Now(), 0.0);
}

TEST_F(MovieTest, SoundOnlyFilePlaysItsLengthWithNothingDrawn) {
  std::string wav = ::testing::TempDir() + "movie_playback_test_sound.wav";
  ASSERT_TRUE(movietest::WriteSilentWav(wav, 150));
  written.push_back(wav);
  EXPECT_EQ(PlayMovie(RtString(wav.c_str()), 0), 0);
  EXPECT_GE(Now(), 150);
  EXPECT_LT(Now(), 150 + 20);
  ASSERT_FALSE(samples.empty());
  for (const Sample& s : samples) {
    EXPECT_EQ(s.upper, 0u);
    EXPECT_EQ(s.lower, 0u);
  }
}

}  // namespace
