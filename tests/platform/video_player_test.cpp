// The system's video player without a window: what opening tells, and the
// position as the clock, stop, play and the seek move it.
#include "runtime/platform/video_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/platform/fake/virtual_clock.h"
#include "tests/platform/movie_test_files.h"

namespace {

// Drives a real player over small media files written by each test, on a virtual clock installed
// before the player is created. Time then passes only through Advance, which lets positions be
// compared exactly instead of within a tolerance for a busy machine. Each test opens a file, moves
// the clock between calls to the player, and removes its files at the end.
class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.Install();
    dir = ::testing::TempDir();
  }
  std::string File(const char* name) { return dir + "video_player_test_" + name; }

  platform::VirtualClock clock;
  std::string dir;
};

TEST_F(VideoPlayerTest, OpeningTellsLengthSizeAndPictureInterval) {
  std::string avi = File("clip.avi");
  // Two pictures at 10 a second: 2 x 100 ms gives the expected length of 200 ms.
  ASSERT_TRUE(movietest::WriteTestAvi(avi, 32, 24, 10, {{0xFF0000, 0x0000FF}, {0x00FF00, 0xFFFFFF}}));
  std::string wav = File("sound.wav");
  ASSERT_TRUE(movietest::WriteSilentWav(wav, 300));

  auto player = platform::CreateVideoPlayer();
  platform::VideoInfo info;
  ASSERT_TRUE(player->Open(avi, &info));
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 24);
  EXPECT_NEAR(info.lengthMs, 200.0, 0.5);
  EXPECT_NEAR(info.frameIntervalMs, 100.0, 0.01);

  // sound only: a length but no picture
  ASSERT_TRUE(player->Open(wav, &info));
  // info still holds 32 and 24 from the AVI, so the zeros show that Open overwrites the size when
  // there is no picture. The same player also takes the second file without a Close in between.
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.height, 0);
  EXPECT_NEAR(info.lengthMs, 300.0, 1.0);
  player->DrawFrame(0, 0, 0, 640, 480);  // nothing to draw, no window: harmless
  player->Close();
  // Closing a player that is already closed has to be tolerated.
  player->Close();
  std::remove(avi.c_str());
  std::remove(wav.c_str());
}

TEST_F(VideoPlayerTest, MissingOrUnreadableFilesDoNotOpen) {
  std::string garbage = File("garbage.avi");
  ASSERT_TRUE(movietest::WriteBytes(garbage, std::vector<uint8_t>(64, 0xA5)));
  std::string empty = File("empty.avi");
  ASSERT_TRUE(movietest::WriteBytes(empty, {}));
  auto player = platform::CreateVideoPlayer();
  platform::VideoInfo info;
  // Four ways to fail: no such file, bytes without a RIFF header, no bytes at all, and a
  // directory. One player goes through them all, so a failed Open must leave it able to refuse
  // Play and report position 0.
  for (const std::string& path : {File("missing.avi"), garbage, empty, dir}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(player->Open(path, &info));
    EXPECT_FALSE(player->Play());
    EXPECT_EQ(player->PositionMs(), 0.0);
  }
  std::remove(garbage.c_str());
  std::remove(empty.c_str());
}

TEST_F(VideoPlayerTest, PositionFollowsTheClockStopsAtTheEndAndSeeksBack) {
  std::string avi = File("clock.avi");
  ASSERT_TRUE(movietest::WriteTestAvi(avi, 16, 16, 10, {{0xFF0000, 0xFF0000}, {0x00FF00, 0x00FF00}}));
  auto player = platform::CreateVideoPlayer();
  platform::VideoInfo info;
  ASSERT_TRUE(player->Open(avi, &info));

  EXPECT_EQ(player->PositionMs(), 0.0);
  clock.Advance(50);
  EXPECT_EQ(player->PositionMs(), 0.0);  // not playing yet
  ASSERT_TRUE(player->Play());
  clock.Advance(70);
  EXPECT_DOUBLE_EQ(player->PositionMs(), 70.0);
  player->Stop();
  clock.Advance(500);
  EXPECT_DOUBLE_EQ(player->PositionMs(), 70.0);
  player->Play();  // goes on from where it stopped
  clock.Advance(100);
  // 70 + 100: the 500 ms that passed while stopped are not counted.
  EXPECT_DOUBLE_EQ(player->PositionMs(), 170.0);
  clock.Advance(1000);
  // The clock alone would give 170 + 1000 = 1170 ms; the position is held at the length, about 200
  // ms.
  EXPECT_DOUBLE_EQ(player->PositionMs(), info.lengthMs);

  player->SeekToStart();  // back to 0 and stopped, as after opening
  clock.Advance(40);
  EXPECT_EQ(player->PositionMs(), 0.0);
  player->Play();
  clock.Advance(40);
  // Counts from the second Play, not from the seek, which would give 80.
  EXPECT_DOUBLE_EQ(player->PositionMs(), 40.0);
  player->Close();
  std::remove(avi.c_str());
}

}  // namespace
