// The walking hero in the running game: blocked by a rock and by an NPC, moved
// clear of either when a map load puts him down inside it, never through a wall,
// a tree, the well or an NPC whatever frame he shows, free to walk along or away
// from anything he walked into, the key pairs' directions, off the village's
// left edge onto the farm, hit points regained, and across to a generated map
// that is never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/map_files.h"
#include "game/player.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"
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

// --- the sweep: every obstacle walked into from every side ---
// Runs inside the play-through's child on the real maps and pictures, with the
// hero's step driven directly (no frames drawn). The judge is the screen: the
// hero's figure is the rectangle that holds his standing and walking frames, and
// a place is free when no opaque pixel of an obstacle tile or an NPC lies in
// that rectangle there.

constexpr int kSweepFigure = 1000;  // a sprite slot the game leaves empty
struct FigureBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive, within his 26 x 16 frame
};
FigureBox figure;
constexpr int kFrameW = 26, kFrameH = 16;

// The rectangle of opaque pixels of character frames 0..19, as its own sprite.
bool MakeSweepFigure() {
  int width = 0, height = 0;
  GetSpriteSizeInt(kSpriteCharacter, &width, &height);
  RtArray<int> strip;
  if (width < kFrameW || SpriteToIntArray(strip, kSpriteCharacter) == 0) return false;
  const int columns = width / kFrameW;
  figure = FigureBox{kFrameW, kFrameH, -1, -1};
  for (int frame = 0; frame < 20; ++frame)
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x) {
        const int at = (frame / columns * kFrameH + y) * width + frame % columns * kFrameW + x;
        if (static_cast<uint32_t>(strip(at)) >> 24 == 0) continue;
        figure.left = std::min(figure.left, x);
        figure.right = std::max(figure.right, x);
        figure.top = std::min(figure.top, y);
        figure.bottom = std::max(figure.bottom, y);
      }
  RtArray<int> box;
  box.DimExact(kFrameW * kFrameH);
  for (int y = figure.top; y <= figure.bottom; ++y)
    for (int x = figure.left; x <= figure.right; ++x) box(y * kFrameW + x) = -1;
  return figure.right >= 0 && SpriteFromIntArray(box, kSweepFigure, kFrameW, kFrameH) != 0;
}

// Frame sizes of the NPC strips, by script number.
struct NpcSize {
  int script, width, height;
};
const NpcSize kNpcSizes[] = {{15, 16, 16}, {16, 16, 25}, {17, 23, 20}, {18, 32, 32}, {19, 32, 13}};

bool FreeOnScreen(double x, double y) {
  const int ix = TruncToInt(x), iy = TruncToInt(y);
  for (int row = 0; row < 30; ++row)
    for (int column = 0; column < 40; ++column) {
      if (16 * column > ix + kFrameW || 16 * column + 16 < ix || 16 * row > iy + kFrameH || 16 * row + 16 < iy) continue;
      if (FrameCollision(kSweepFigure, 0, ix, iy, kSpriteTiles, TruncToInt(Map(column, row).obstacle), 16 * column,
                         16 * row))
        return false;
    }
  for (int i = 0; i < TruncToInt(NpcCount); ++i) {
    const NpcRecord& npc = NPC(i);
    if (FrameCollision(kSweepFigure, 0, ix, iy, TruncToInt(npc.scriptNo), TruncToInt(npc.frame), TruncToInt(npc.x),
                       TruncToInt(npc.y)))
      return false;
  }
  return true;
}

bool OnScreen(double x, double y) { return x >= 0 && x <= 623 && y >= 0 && y <= 463; }

// What he walks into: a group of touching obstacle cells, or an NPC.
struct SweptObstacle {
  std::string what;
  int left, top, right, bottom;  // pixels, inclusive
};

std::vector<SweptObstacle> ObstaclesOfMap() {
  std::vector<SweptObstacle> found;
  std::vector<int> group(40 * 30, -1);
  for (int row = 0; row < 30; ++row)
    for (int column = 0; column < 40; ++column) {
      if (TruncToInt(Map(column, row).obstacle) == 0 || group[row * 40 + column] != -1) continue;
      SweptObstacle o{"", 16 * column, 16 * row, 16 * column + 15, 16 * row + 15};
      std::vector<std::pair<int, int>> open = {{column, row}};
      group[row * 40 + column] = static_cast<int>(found.size());
      while (!open.empty()) {
        const auto [c, r] = open.back();
        open.pop_back();
        o.left = std::min(o.left, 16 * c), o.right = std::max(o.right, 16 * c + 15);
        o.top = std::min(o.top, 16 * r), o.bottom = std::max(o.bottom, 16 * r + 15);
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) {
            const int nc = c + dc, nr = r + dr;
            if (nc < 0 || nc >= 40 || nr < 0 || nr >= 30 || group[nr * 40 + nc] != -1) continue;
            if (TruncToInt(Map(nc, nr).obstacle) == 0) continue;
            group[nr * 40 + nc] = static_cast<int>(found.size());
            open.push_back({nc, nr});
          }
      }
      o.what = "cells (" + std::to_string(o.left / 16) + ".." + std::to_string(o.right / 16) + ", " +
               std::to_string(o.top / 16) + ".." + std::to_string(o.bottom / 16) + ")";
      found.push_back(o);
    }
  for (int i = 0; i < TruncToInt(NpcCount); ++i) {
    const NpcRecord& npc = NPC(i);
    for (const NpcSize& size : kNpcSizes) {
      if (size.script != TruncToInt(npc.scriptNo)) continue;
      const int x = TruncToInt(npc.x), y = TruncToInt(npc.y);
      found.push_back({"NPC " + std::to_string(size.script) + " at (" + std::to_string(x) + ", " +
                           std::to_string(y) + ")",
                       x, y, x + size.width - 1, y + size.height - 1});
    }
  }
  return found;
}

struct Heading {
  int keyCode;
  const char* keys;
  double direction;
};
const Heading kHeadings[] = {{1, "A", 360},     {10, "D", 180},     {100, "W", 90},      {1000, "S", 270},
                             {101, "W+A", 45}, {110, "W+D", 135}, {1010, "S+D", 225}, {1001, "S+A", 315}};

struct SweepCount {
  int approaches = 0, held = 0, faults = 0;
  // per obstacle, side and kind of fault: how often, and the first place
  std::map<std::string, std::pair<int, std::string>> kinds;
  std::vector<std::string> order;
};

void Report(SweepCount& count, const std::string& obstacle, const std::string& place, const std::string& fault) {
  ++count.faults;
  auto& kind = count.kinds[obstacle + ": " + fault];
  if (kind.first++ == 0) {
    kind.second = place;
    count.order.push_back(obstacle + ": " + fault);
  }
}

// One map: each obstacle from below, above, left and right, at every pixel of
// its face where his figure meets it, from three distances so that every
// remainder of his 3-pixel steps is tried.
void SweepMap(const char* name, SweepCount& count) {
  TakeHeroArrival();
  MouseButton1 = 0;
  Combining = 0;
  Speed = 3;
  struct Side {
    const char* from;
    int keyCode;
    int dx, dy;  // the way he walks
  } const sides[] = {{"below", 100, 0, -1}, {"above", 1000, 0, 1}, {"the left", 10, 1, 0}, {"the right", 1, -1, 0}};
  for (const SweptObstacle& o : ObstaclesOfMap()) {
    for (const Side& side : sides) {
      const bool vertical = side.dx == 0;
      // the places along the face where his figure overlaps its extent
      const int from = vertical ? o.left - figure.right : o.top - figure.bottom;
      const int to = vertical ? o.right - figure.left : o.bottom - figure.top;
      for (int along = from; along <= to; ++along) {
        for (int gap = 6; gap <= 8; ++gap) {
          double x = along, y = along;
          if (side.dy < 0) y = o.bottom + 1 - figure.top + gap;
          if (side.dy > 0) y = o.top - 1 - figure.bottom - gap;
          if (side.dx > 0) x = o.left - 1 - figure.right - gap;
          if (side.dx < 0) x = o.right + 1 - figure.left + gap;
          if (!OnScreen(x, y) || !FreeOnScreen(x, y)) continue;
          ++count.approaches;
          PlayerX = x;
          PlayerY = y;
          bool held = false;
          for (int step = 0; step < 40; ++step) {
            const double beforeX = PlayerX, beforeY = PlayerY;
            if (!OnScreen(PlayerX + 3 * side.dx, PlayerY + 3 * side.dy)) break;
            MovePlayerByKeys(side.keyCode);
            if (PlayerX == beforeX && PlayerY == beforeY) {
              held = true;
              break;
            }
          }
          if (!held) continue;
          ++count.held;
          const double heldX = PlayerX, heldY = PlayerY;
          const std::string obstacle = std::string(name) + ", " + o.what + " from " + side.from;
          const std::string place =
              "(" + std::to_string(TruncToInt(heldX)) + ", " + std::to_string(TruncToInt(heldY)) + ")";
          if (!FreeOnScreen(heldX, heldY)) Report(count, obstacle, place, "held with something inside his figure");
          for (const Heading& heading : kHeadings) {
            const double toX = heldX + CosDegrees(heading.direction - 180) * Speed;
            const double toY = heldY + SinDegrees(heading.direction - 180) * Speed;
            if (!OnScreen(toX, toY) || !FreeOnScreen(toX, toY)) continue;
            PlayerX = heldX;
            PlayerY = heldY;
            MovePlayerByKeys(heading.keyCode);
            if (PlayerX != toX || PlayerY != toY)
              Report(count, obstacle, place, std::string(heading.keys) + " is free but did not move him");
          }
          PlayerX = heldX;
          PlayerY = heldY;
        }
      }
    }
  }
}

PLAYTHROUGH_ACTION(SweepEveryObstacle) {
  if (!MakeSweepFigure()) {
    std::printf("sweep fault: no character strip to judge by\n");
    return;
  }
  std::printf("sweep figure %d..%d x %d..%d\n", figure.left, figure.right, figure.top, figure.bottom);
  SweepCount count;
  SweepMap("village", count);
  MapX = 101;
  subLoadMap();
  SweepMap("tower map", count);
  for (const std::string& kind : count.order) {
    const auto& found = count.kinds[kind];
    std::printf("sweep fault: %s, %d times, first at %s\n", kind.c_str(), found.first, found.second.c_str());
  }
  std::printf("sweep done: %d approaches, %d held, %d faults\n", count.approaches, count.held, count.faults);
  PlayerX = 300;
  PlayerY = 400;
  std::fflush(stdout);
}

// Walked into anything from any side at every pixel of its face and held
// there, the hero is moved by every key whose step is free on screen: along the
// face either way, away from it, and wherever else nothing is in his way. A
// figure that walked into a gap narrower than himself (the legs of the market
// table) could turn no way but back.
TEST(PlayerWalk, EveryFreeDirectionMovesHimAfterWalkingIntoAnything) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("player_sweep");
  run.Call(1, "SweepEveryObstacle").Until(2);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  std::string faults;
  int approaches = 0, held = 0, faultCount = -1;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("sweep fault: ", 0) == 0) faults += line + "\n";
    std::sscanf(line.c_str(), "sweep done: %d approaches, %d held, %d faults", &approaches, &held, &faultCount);
  }
  EXPECT_EQ(faultCount, 0) << faults;
  // houses, trees, rocks, the well, the table, fences, the pond, the NPCs
  EXPECT_GT(approaches, 3000);
  EXPECT_GT(held, 2000);
}

}  // namespace
