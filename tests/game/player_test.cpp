// The walking hero in the running game: blocked by a rock and by an NPC, free
// to walk out of either when he stands in it, the key pairs' directions, off
// the village's left edge onto the farm, hit points regained, and across to a
// generated map that is never written.
#include <gtest/gtest.h>

#include <fstream>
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
  // Frame 0 is the main loop's first pass; values set at the end of frame n
  // act in frame n + 1, as does input of script frame n + 1.
  run.input =
      "frame 1\nkey D down\n"
      "frame 11\nkey D up\nkey A down\n"
      "frame 20\nkey A up\nkey D down\n"
      "frame 30\nkey D up\nkey A down\n"
      "frame 50\nkey A up\n"
      "frame 60\nkey A down\nkey D down\n"
      "frame 61\nkey A up\nkey D up\nkey W down\nkey S down\n"
      "frame 62\nkey W up\nkey D down\n"
      "frame 63\nkey S up\nkey D up\n"
      "frame 101\nkey A down\n"
      "frame 102\nkey A up\nkey D down\n";
  // left of the rock at cell (28, 7) of the village, pixels 448..463 x 112..127;
  // one item fewer, so the map written on leaving differs from the initial one
  run.Set(0, "PlayerX", 410).Set(0, "PlayerY", 112).Set(0, "ItemCount", 5).Set(0, "HP", 50);
  // standing in the rock the hero must be able to walk out
  run.Set(10, "PlayerX", 445);
  // left of the guard, who stands at (356, 96); then inside him
  run.Set(19, "PlayerX", 320).Set(19, "PlayerY", 100);
  run.Set(29, "PlayerX", 360);
  // near the left edge at y 200
  run.Set(38, "PlayerX", 30).Set(38, "PlayerY", 200);
  // off the farm's left edge onto wilderness, and back
  run.Set(100, "PlayerX", 2).Set(101, "PlayerX", 621);
  for (int frame : {8, 9, 10, 19, 28, 29, 38, 48, 49, 59, 60, 61, 62, 100, 101, 102}) run.Dump(frame);
  run.Capture(9).Capture(29).Capture(49).Capture(101).Until(103);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  // walking into the rock stops the hero where he was
  EXPECT_EQ(result.At(9).Number("PlayerX"), result.At(8).Number("PlayerX"));
  EXPECT_EQ(result.At(10).Number("PlayerX"), result.At(8).Number("PlayerX"));
  EXPECT_GT(result.At(9).Number("PlayerX"), 410);
  EXPECT_LT(result.At(9).Number("PlayerX"), 448) << "stopped before passing into the rock";
  EXPECT_EQ(result.At(9).Number("WalkBase"), 5) << "facing right";
  // standing in it he walks out to the left: 9 steps of 3 pixels
  EXPECT_EQ(result.At(19).Number("PlayerX"), 445 - 27);
  EXPECT_EQ(result.At(19).Number("WalkBase"), 0);
  // the same for an NPC
  EXPECT_EQ(result.At(29).Number("PlayerX"), result.At(28).Number("PlayerX"));
  EXPECT_GT(result.At(29).Number("PlayerX"), 320);
  EXPECT_LT(result.At(29).Number("PlayerX"), 356);
  EXPECT_EQ(result.At(38).Number("PlayerX"), 360 - 27);

  // 30 pixels in ten steps to x 0, the eleventh step leaves the village
  EXPECT_EQ(result.At(48).Number("MapX"), 100);
  EXPECT_NEAR(result.At(48).Number("PlayerX"), 0, 1e-9);
  const GlobalsDump& farm = result.At(49);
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

  // A wins over D, W over S; S and D go down and right
  struct Step {
    int frame;
    double dx, dy, walkBase;
  } const steps[] = {{60, -3, 0, 0}, {61, 0, -3, 10}, {62, 2.1213203435596424, 2.1213203435596428, 5}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.frame);
    const GlobalsDump& before = result.At(step.frame - 1);
    const GlobalsDump& after = result.At(step.frame);
    EXPECT_NEAR(after.Number("PlayerX") - before.Number("PlayerX"), step.dx, 1e-9);
    EXPECT_NEAR(after.Number("PlayerY") - before.Number("PlayerY"), step.dy, 1e-9);
    EXPECT_EQ(after.Number("WalkBase"), step.walkBase);
  }

  // 100 frames at 0.01 a frame
  EXPECT_NEAR(result.At(100).Number("HP"), 51, 1e-9);

  const GlobalsDump& wilderness = result.At(101);
  EXPECT_EQ(wilderness.Number("MapX"), 98);
  EXPECT_EQ(wilderness.Number("PlayerX"), 623);
  EXPECT_EQ(wilderness.Number("SaveOnLeave"), 0);
  EXPECT_EQ(wilderness.Number("ItemCount"), 0);
  EXPECT_TRUE(FileThere(game + "Maps/99_100.map")) << "the farm was written when left";
  const GlobalsDump& back = result.At(102);
  EXPECT_EQ(back.Number("MapX"), 99);
  EXPECT_EQ(back.Number("PlayerX"), 0);
  EXPECT_FALSE(FileThere(game + "Maps/98_100.map")) << "a generated map is never written when left";
}

}  // namespace
