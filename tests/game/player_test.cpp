// The walking hero in the running game: blocked by a rock and by an NPC, moved
// clear of either when a map load puts him down inside it, never through a wall,
// a tree, the well or an NPC whatever frame he shows, free to walk along or away
// from anything he walked into, the key pairs' directions, off the village's
// left edge onto the farm, hit points regained, and across to a generated map
// that is never written.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/map_files.h"
#include "tests/game/playthrough.h"

namespace {

// A map load that puts the hero down inside the rock at cell (28, 7) of the
// village, then inside the guard who stands at (356, 96).
PLAYTHROUGH_ACTION(ArriveInRock) {
  PlayerX = 445;
  PlayerY = 112;
  subLoadMap();
}
PLAYTHROUGH_ACTION(ArriveInGuard) {
  PlayerX = 360;
  PlayerY = 100;
  subLoadMap();
}

PLAYTHROUGH_ACTION(GoToTower) {
  MapX = 101;
  subLoadMap();
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool FileThere(const std::string& path) { return std::ifstream(path).good(); }

TEST(PlayerWalk, BlockedWalkedFreeAcrossTwoMapEdgesAndHealed) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("player_walk");
  // Frame 0 is the main loop's first pass; values set at the end of frame n
  // act in frame n + 1, as does input of script frame n + 1.
  Gestures g(&run.input);
  // into the rock and out, into the guard and out, then west off the village
  int f = g.HoldKey(1, "D", 10);
  f = g.HoldKey(f, "A", 9);
  f = g.HoldKey(f, "D", 10);
  g.HoldKey(f, "A", 20);
  // the key pairs: A with D, W with S, S with D
  g.KeyDown(60, "A");
  g.KeyDown(60, "D");
  g.KeyUp(61, "A");
  g.KeyUp(61, "D");
  g.KeyDown(61, "W");
  g.KeyDown(61, "S");
  g.KeyUp(62, "W");
  g.KeyDown(62, "D");
  g.KeyUp(63, "S");
  g.KeyUp(63, "D");
  // off the farm's left edge and back
  g.HoldKey(101, "A", 1);
  g.KeyDown(102, "D");
  // left of the rock at cell (28, 7) of the village, pixels 448..463 x 112..127
  run.Set(0, "PlayerX", 410).Set(0, "PlayerY", 112).Set(0, "HP", 50);
  // put down in the rock by a map load, the hero is moved clear and walks out
  run.Call(10, "ArriveInRock");
  // left of the guard; then put down inside him
  run.Set(19, "PlayerX", 320).Set(19, "PlayerY", 100);
  run.Call(29, "ArriveInGuard");
  // one item fewer, so the map written on leaving differs from the initial one
  run.Set(30, "ItemCount", 5);
  // near the left edge at y 200
  run.Set(38, "PlayerX", 30).Set(38, "PlayerY", 200);
  // off the farm's left edge onto wilderness, and back
  run.Set(100, "PlayerX", 2).Set(101, "PlayerX", 621);
  for (int frame : {8, 9, 10, 11, 19, 28, 29, 30, 38, 48, 49, 59, 60, 61, 62, 100, 101, 102}) run.Dump(frame);
  run.Capture(9).Capture(29).Capture(49).Capture(101).Until(103);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  // walking into the rock stops the hero where he was
  EXPECT_EQ(result.At(9).Number("PlayerX"), result.At(8).Number("PlayerX"));
  EXPECT_EQ(result.At(10).Number("PlayerX"), result.At(8).Number("PlayerX"));
  EXPECT_GT(result.At(9).Number("PlayerX"), 410);
  EXPECT_LT(result.At(9).Number("PlayerX"), 448) << "stopped before passing into the rock";
  EXPECT_EQ(result.At(9).Number("WalkBase"), 5) << "facing right";
  // put down in the rock, he stands clear of it before his first step and walks
  // out to the left: 8 more steps of 3 pixels
  const double clearOfRock = result.At(11).Number("PlayerX") + 3;
  EXPECT_LT(clearOfRock, 445) << "moved out of the rock";
  EXPECT_GT(clearOfRock, 445 - 16) << "to the nearest clear place";
  EXPECT_EQ(result.At(19).Number("PlayerX"), clearOfRock - 27);
  EXPECT_EQ(result.At(19).Number("WalkBase"), 0);
  // the same for an NPC
  EXPECT_EQ(result.At(29).Number("PlayerX"), result.At(28).Number("PlayerX"));
  EXPECT_GT(result.At(29).Number("PlayerX"), 320);
  EXPECT_LT(result.At(29).Number("PlayerX"), 356);
  // put down inside him, he is moved clear to his right, where walking left
  // holds him at the guard instead of through him
  const double clearOfGuard = result.At(30).Number("PlayerX");
  EXPECT_GT(clearOfGuard, 360);
  EXPECT_LT(clearOfGuard, 360 + 16);
  EXPECT_EQ(result.At(38).Number("PlayerX"), clearOfGuard);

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

// Each obstacle walked into for 40 frames, once with the walking frames alone
// and once with the left button held from frame 20 on (the casting frames have
// other outlines): the hero reaches it and never gets past its far side.
TEST(PlayerWalk, NeverWalksThroughWallsTreesTheWellOrNpcs) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  struct Obstacle {
    const char* what;
    double x, y;  // where the hero starts, clear of it
    const char* key;
    double limit;  // its far side: his leading edge (left, right, top or bottom) never passes it
  } const obstacles[] = {
      // the house at the top left: east wall in column 10, pixels 160..175
      {"house wall from the east", 200, 80, "A", 160},
      // the house at the top right: west wall in column 29, pixels 464..479
      {"house wall from the west", 420, 80, "D", 480},
      // the house at the bottom left: north wall in row 22, pixels 352..367
      {"house wall from the north", 100, 320, "S", 368},
      // the well in cell (15, 12), pixels 240..255 x 192..207
      {"well", 190, 194, "D", 256},
      // the tree in cells (35..36, 20), pixels 560..591 x 320..335
      {"tree", 500, 320, "D", 592},
      // the guard, 16 x 25 at (356, 96)
      {"guard", 400, 100, "A", 356},
      // a Buerger, 16 x 16 at (150, 300)
      {"Buerger", 100, 300, "D", 166},
  };
  constexpr int kFramesEach = 44;
  Playthrough run("player_walls");
  Gestures g(&run.input);
  g.Mouse(0, 320, 20);
  int frame = 2;
  struct Walk {
    const Obstacle* obstacle;
    bool casting;
    int start;
  };
  std::vector<Walk> walks;
  for (const Obstacle& obstacle : obstacles) {
    for (bool casting : {false, true}) {
      run.Set(frame - 1, "PlayerX", obstacle.x).Set(frame - 1, "PlayerY", obstacle.y);
      g.KeyDown(frame, obstacle.key);
      if (casting) g.ButtonDown(frame + 20, "left");
      g.KeyUp(frame + 40, obstacle.key);
      g.ButtonUp(frame + 40, "left");
      run.Dump(frame + 39);
      walks.push_back({&obstacle, casting, frame});
      frame += kFramesEach;
    }
  }
  run.Until(frame);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  for (const Walk& walk : walks) {
    const Obstacle& o = *walk.obstacle;
    SCOPED_TRACE(std::string(o.what) + (walk.casting ? ", casting from mid-way" : ", walking"));
    const GlobalsDump& end = result.At(walk.start + 39);
    const double x = end.Number("PlayerX"), y = end.Number("PlayerY");
    EXPECT_EQ(end.Number("MapX"), 100);
    switch (o.key[0]) {
      case 'A':
        EXPECT_LT(x, o.x - 9) << "walked up to it";
        EXPECT_GE(x, o.limit);
        break;
      case 'D':
        EXPECT_GT(x, o.x + 9) << "walked up to it";
        EXPECT_LE(x + 26, o.limit);
        break;
      default:
        EXPECT_GT(y, o.y + 9) << "walked up to it";
        EXPECT_LE(y + 16, o.limit);
        break;
    }
  }
}

// Walked into anything from any side and held there, the hero is moved by
// every key that does not lead into it: along its face either way, straight
// away, and away at either slant. He creeps up one pixel a step, so he ends as
// close as any frame lets him; his frames differ in outline by a pixel or two
// (a swinging arm, the broad back, the casting hand), and a hero turned at that
// place must not be held by what he only touches.
TEST(PlayerWalk, EveryFreeDirectionMovesHimAfterWalkingIntoAnything) {
  std::string why;
  if (!PlaythroughsAvailable(&why)) GTEST_SKIP() << why;
  struct Approach {
    const char* what;
    bool tower;   // on the tower map, else the village
    double x, y;  // where he starts, a few pixels off its face
    char key;     // the key that walks him into it
    bool casting;
  } const approaches[] = {
      // the village: the house at the top left (columns 3..10, rows 3..8), the
      // tree in cells (35..36, 20), the well in cell (15, 12), the guard at (356, 96)
      {"house wall, east side", false, 176, 80, 'A', false},
      {"house wall, east side, casting", false, 176, 80, 'A', true},
      {"house wall, west side", false, 22, 80, 'D', false},
      {"house wall, north side", false, 100, 26, 'S', false},
      {"house wall, south side", false, 140, 150, 'W', false},
      {"tree, east side", false, 583, 312, 'A', false},
      {"tree, west side", false, 543, 312, 'D', false},
      {"tree, north side", false, 563, 298, 'S', false},
      {"tree, south side", false, 563, 342, 'W', false},
      {"well, east side", false, 256, 194, 'A', false},
      {"well, west side", false, 214, 194, 'D', false},
      {"well, north side", false, 235, 170, 'S', false},
      {"well, south side", false, 235, 214, 'W', false},
      {"guard, east side", false, 371, 100, 'A', false},
      {"guard, west side", false, 332, 100, 'D', false},
      {"guard, west side, casting", false, 332, 100, 'D', true},
      {"guard, north side", false, 355, 74, 'S', false},
      {"guard, south side", false, 355, 127, 'W', false},
      // the tower map: the pond in columns 6..13, rows 20..25
      {"pond, east shore", true, 221, 364, 'A', false},
      {"pond, west shore", true, 73, 364, 'D', false},
      {"pond, north shore", true, 150, 301, 'S', false},
      {"pond, south shore", true, 150, 419, 'W', false},
  };
  struct KeyStep {
    char key;
    int dx, dy;
  };
  const KeyStep kKeys[] = {{'A', -1, 0}, {'D', 1, 0}, {'W', 0, -1}, {'S', 0, 1}};
  auto stepOf = [&](char key) {
    for (const KeyStep& k : kKeys)
      if (k.key == key) return k;
    return KeyStep{};
  };
  auto keyOf = [&](int dx, int dy) {
    for (const KeyStep& k : kKeys)
      if (k.dx == dx && k.dy == dy) return std::string(1, k.key);
    return std::string();
  };
  constexpr int kWalkIn = 12;  // frames: far more than the few pixels to its face

  Playthrough run("player_free_directions");
  Gestures g(&run.input);
  g.Mouse(0, 320, 20);
  run.Set(0, "Speed", 1);
  struct Move {
    std::string what;  // its keys
    double dx, dy;     // the step they make, one pixel long
    int frame;
  };
  struct Walk {
    const Approach* approach;
    int heldFrom;  // the last walk-in frame, blocked like the one before it
    std::vector<Move> moves;
  };
  std::vector<Walk> walks;
  int f = 4;
  bool onTower = false;
  for (const Approach& a : approaches) {
    if (a.tower && !onTower) {
      run.Call(f, "GoToTower");
      onTower = true;
      f += 2;
    }
    const KeyStep into = stepOf(a.key);
    const std::string intoKey(1, a.key);
    const std::string awayKey = keyOf(-into.dx, -into.dy);
    const std::string side1 = keyOf(into.dy, into.dx), side2 = keyOf(-into.dy, -into.dx);
    run.Set(f - 1, "PlayerX", a.x).Set(f - 1, "PlayerY", a.y);
    if (a.casting) g.ButtonDown(f, "left");
    f = g.HoldKey(f, intoKey, kWalkIn);
    Walk walk{&a, f - 1, {}};
    run.Dump(f - 2);
    for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
             {side1}, {side2}, {awayKey}, {awayKey, side1}, {awayKey, side2}}) {
      Move move{"", 0, 0, f};
      for (const std::string& key : keys) {
        move.what += key;
        move.dx += stepOf(key[0]).dx;
        move.dy += stepOf(key[0]).dy;
        g.KeyDown(f, key);
      }
      const double length = std::hypot(move.dx, move.dy);
      move.dx /= length;
      move.dy /= length;
      for (const std::string& key : keys) g.KeyUp(f + 1, key);
      run.Dump(f - 1).Dump(f);
      walk.moves.push_back(move);
      // back against it before the next key
      f = g.HoldKey(f + 1, intoKey, 2);
    }
    if (a.casting) g.ButtonUp(f, "left");
    walks.push_back(walk);
    f += 2;
  }
  run.Until(f);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.approach->what);
    const GlobalsDump& held = result.At(walk.heldFrom);
    EXPECT_EQ(held.Number("PlayerX"), result.At(walk.heldFrom - 1).Number("PlayerX")) << "walked up to it";
    EXPECT_EQ(held.Number("PlayerY"), result.At(walk.heldFrom - 1).Number("PlayerY")) << "walked up to it";
    EXPECT_TRUE(held.Number("PlayerX") != walk.approach->x || held.Number("PlayerY") != walk.approach->y)
        << "walked some way first";
    for (const Move& move : walk.moves) {
      SCOPED_TRACE(move.what);
      const GlobalsDump& before = result.At(move.frame - 1);
      const GlobalsDump& after = result.At(move.frame);
      EXPECT_NEAR(after.Number("PlayerX") - before.Number("PlayerX"), move.dx, 1e-9);
      EXPECT_NEAR(after.Number("PlayerY") - before.Number("PlayerY"), move.dy, 1e-9);
    }
  }
}

}  // namespace
