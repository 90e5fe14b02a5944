// The walking hero in the running game: blocked by an obstacle, free to walk
// out of one he stands in, off the left edge of the first map onto the farm,
// regaining hit points, and across to a generated map that is never written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/playthrough.h"

namespace {

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool FileThere(const std::string& path) { return std::ifstream(path).good(); }

TEST(PlayerWalk, BlockedWalkedFreeAcrossTwoMapEdgesAndHealed) {
  std::string why;
  if (!PlaythroughsAvailable(&why)) GTEST_SKIP() << why;
  Playthrough run("player_walk");
  // Frames 1-4 are the start-up's screen-mode switch; the main loop's first
  // frame is 5. Input of frame n and values set at the end of frame n act in
  // frame n + 1.
  run.input =
      "frame 1\nkey A down\n"
      "frame 36\nkey A up\n"
      "frame 136\nkey A down\n"
      "frame 137\nkey A up\nkey D down\n";
  // right of the well at cell (15, 16) of the village, pixels 240..255 x 256..271;
  // one item fewer, so the map written on leaving differs from the initial one
  run.Set(5, "PlayerX", 262).Set(5, "PlayerY", 258).Set(5, "ItemCount", 5);
  // inside the well: the hero must be able to walk out
  run.Set(16, "PlayerX", 245);
  // near the left edge at y 200
  run.Set(25, "PlayerX", 30).Set(25, "PlayerY", 200);
  run.Set(36, "HP", 50);
  // off the farm's left edge onto wilderness, and back
  run.Set(136, "PlayerX", 2).Set(137, "PlayerX", 621);
  for (int frame : {14, 15, 16, 25, 35, 36, 37, 136, 137, 138}) run.Dump(frame);
  run.Capture(15).Capture(36).Capture(137).Until(139);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  // walking into the well stops the hero where he was
  EXPECT_EQ(result.At(15).Number("PlayerX"), result.At(14).Number("PlayerX"));
  EXPECT_EQ(result.At(16).Number("PlayerX"), result.At(14).Number("PlayerX"));
  EXPECT_GE(result.At(15).Number("PlayerX"), 240 + 3) << "stopped before passing into the well";
  EXPECT_LT(result.At(15).Number("PlayerX"), 262);
  EXPECT_EQ(result.At(15).Number("WalkBase"), 0) << "facing left";
  // standing inside it he walks on: 9 steps of 3 pixels
  EXPECT_EQ(result.At(25).Number("PlayerX"), 245 - 27);

  // 30 pixels in ten steps to x 0, the eleventh step leaves the village
  EXPECT_EQ(result.At(35).Number("MapX"), 100);
  EXPECT_NEAR(result.At(35).Number("PlayerX"), 0, 1e-9);
  const GlobalsDump& farm = result.At(36);
  EXPECT_EQ(farm.Number("MapX"), 99);
  EXPECT_EQ(farm.Number("MapY"), 100);
  EXPECT_EQ(farm.Number("PlayerX"), 623);
  EXPECT_NEAR(farm.Number("PlayerY"), 200, 1e-9);
  EXPECT_EQ(farm.Number("SaveOnLeave"), 1) << "the farm has a file";
  EXPECT_EQ(farm.Number("GhostCount"), 0);
  for (double direction : farm.List("Shots.direction")) EXPECT_EQ(direction, -1);

  // the village was written back as it was left: one item fewer than it began with
  const std::string game = result.folder + "/game/";
  std::vector<std::string> initial = FileLines(game + "Initial Maps/100_100.map");
  std::vector<std::string> left = FileLines(game + "Maps/100_100.map");
  ASSERT_GT(initial.size(), 4803u);
  EXPECT_EQ(left.size(), initial.size() - 4);
  ASSERT_GT(left.size(), 4800u);
  EXPECT_EQ(left[4800], "5\r");

  // 100 frames at 0.01 a frame
  EXPECT_NEAR(result.At(136).Number("HP"), 51, 1e-9);

  const GlobalsDump& wilderness = result.At(137);
  EXPECT_EQ(wilderness.Number("MapX"), 98);
  EXPECT_EQ(wilderness.Number("PlayerX"), 623);
  EXPECT_EQ(wilderness.Number("SaveOnLeave"), 0);
  EXPECT_EQ(wilderness.Number("ItemCount"), 0);
  EXPECT_TRUE(FileThere(game + "Maps/99_100.map")) << "the farm was written when left";
  const GlobalsDump& back = result.At(138);
  EXPECT_EQ(back.Number("MapX"), 99);
  EXPECT_EQ(back.Number("PlayerX"), 0);
  EXPECT_FALSE(FileThere(game + "Maps/98_100.map")) << "a generated map is never written when left";
}

}  // namespace
