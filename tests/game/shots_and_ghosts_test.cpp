// Combat: the player's shot slots and their retirement, ghosts hit until they
// die and leave a gem, a ghost's choice between wandering and chasing and its
// 3-pixel step, its shot every 90 frames and its aging, a hit point a frame of
// contact, and the spawn's random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/shared_subs.h"
#include "game/shots_and_ghosts.h"
#include "runtime/values/commands.h"
#include "runtime/values/isaac_random.h"
#include "tests/game/game_sprites.h"

namespace {

using namespace gametest;

class ShotsAndGhostsTest : public GameSpritesTest {};

TEST_F(ShotsAndGhostsTest, HeldButtonFiresSlotsOneTwoZeroOneShotEveryInterval) {
  if (!screen) return;
  MouseX = 320;
  MouseY = 20;  // straight up from the player: the shots stay on the screen
  MouseButton1 = 1;
  std::vector<int> firedAtFrame, slots;
  for (int frame = 1; frame <= 46; ++frame) {
    double before = NextShot;
    double cooldown = MagicCooldown;
    subUpdateShots();
    if (cooldown == 0) {
      firedAtFrame.push_back(frame);
      slots.push_back(static_cast<int>(NextShot));
    } else {
      EXPECT_EQ(NextShot, before);
    }
  }
  EXPECT_EQ(firedAtFrame, (std::vector<int>{1, 16, 31, 46}));
  EXPECT_EQ(slots, (std::vector<int>{1, 2, 0, 1}));
  for (int i = 0; i < 3; ++i) EXPECT_NE(Shots(i).direction, -1) << i;
}

TEST_F(ShotsAndGhostsTest, ShotSlotWrapsWhenTheCountShrankBelowTheLastSlot) {
  if (!screen) return;
  NextShot = 4;  // used last with five shots, before a game with three was loaded
  MouseButton1 = 1;
  subUpdateShots();
  EXPECT_EQ(NextShot, 0);
  EXPECT_NE(Shots(0).direction, -1);
}

TEST_F(ShotsAndGhostsTest, ShotFliesTowardsThePointerAndRetiresJustPastTheEdge) {
  if (!screen) return;
  MouseX = PlayerX - 3 + 16 + 200;  // level with the shot's centre, to its right
  MouseY = PlayerY - 8 + 16;
  MouseButton1 = 1;
  subUpdateShots();
  MouseButton1 = 0;
  Shot& shot = Shots(1);
  EXPECT_EQ(shot.direction, 180);
  EXPECT_DOUBLE_EQ(shot.x, PlayerX - 3 + 4);
  shot.x = 652;
  subUpdateShots();  // 656: still on
  EXPECT_EQ(shot.direction, 180);
  subUpdateShots();  // 660: gone
  EXPECT_EQ(shot.direction, -1);

  shot = Shot{100, 100, 270};  // downwards into an obstacle
  Map(6, 7).obstacle = kTileRed;
  subUpdateShots();
  EXPECT_EQ(shot.direction, 270);
  for (int i = 0; i < 3; ++i) subUpdateShots();
  EXPECT_EQ(shot.direction, -1);
  EXPECT_LT(shot.y, 112 + 4);
}

TEST_F(ShotsAndGhostsTest, GhostDiesAfterItsHitPointsAndLeavesAGemWorthOne) {
  if (!screen) return;
  struct Case {
    double damage;
    int hitsToKill;
  };
  for (const Case& c : {Case{1, 5}, Case{2, 3}, Case{5, 1}, Case{7, 1}}) {
    MagicDamage = c.damage;
    XP = 0;
    Gems = 0;
    Ghost& ghost = MakeQuietGhost(200, 200);
    int hits = 0;
    while (ghost.hitPoints > 0 && hits < 10) {
      Shots(0) = Shot{ghost.x - 10, ghost.y - 10, 90};  // over the ghost's frame
      subUpdateGhosts();
      ++hits;
      EXPECT_EQ(Shots(0).direction, -1) << "the hit shot is spent";
    }
    EXPECT_EQ(hits, c.hitsToKill) << c.damage;
    EXPECT_EQ(ghost.hitPoints, 0) << "a dead ghost holds its gem, also after an overkill";
    EXPECT_EQ(XP, 10);

    PlayerX = 100;  // away from the gem: it stays
    PlayerY = 100;
    subUpdateGhosts();
    EXPECT_EQ(Gems, 0);
    EXPECT_EQ(XP, 10);
    PlayerX = ghost.x - 16;
    PlayerY = ghost.y - 16;
    subUpdateGhosts();
    EXPECT_EQ(Gems, 1);
    EXPECT_EQ(ghost.hitPoints, -1);
    subUpdateGhosts();
    EXPECT_EQ(Gems, 1) << "a taken gem is gone";
  }
}

TEST_F(ShotsAndGhostsTest, GhostShotTakesLessTheOlderItIsAndAParkedShotNeverHits) {
  if (!screen) return;
  Ghost& ghost = MakeQuietGhost(100, 100);
  ghost.shotCountdown = 11;  // 10 after this frame's countdown: takes 1
  // the shot moves 5 pixels towards the player before its test
  ghost.shotDirection = 270;
  ghost.shotX = PlayerX + 13 + 16;
  ghost.shotY = PlayerY - 5 + 16 - 5;
  subUpdateGhosts();
  EXPECT_DOUBLE_EQ(HP, 99);
  EXPECT_EQ(ghost.shotX, 10000);
  subUpdateGhosts();
  EXPECT_DOUBLE_EQ(HP, 99);
}

// Within 250 pixels of the player's centre (250 included) a ghost wanders
// towards a random point, farther away it comes closer; either way 3 pixels.
TEST_F(ShotsAndGhostsTest, GhostWandersWithin250PixelsAndChasesBeyondThreePixelsAFrame) {
  if (!screen) return;
  const double centreX = PlayerX + 13, centreY = PlayerY + 8;
  struct Case {
    double dx, dy;  // from the player's centre
    double mode;
  } const cases[] = {
      {0, -250, 1}, {0, -250.5, 0}, {150, -200, 1}, {150.5, -200.5, 0}, {-300, -40, 0}, {-20, -100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    const double x = centreX + c.dx, y = centreY + c.dy;
    Ghost& ghost = MakeQuietGhost(x, y);
    ghost.decisionCountdown = 0;
    ghost.mode = 7;
    ghost.wanderDirection = 0;
    SeedRandom(4321);
    subUpdateGhosts();
    SeedRandom(4321);
    double direction = subDirection(x, y, centreX, centreY);  // towards the player
    if (c.mode == 1) {
      const double targetX = RandomInt(639);  // x drawn first
      const double targetY = RandomInt(479);
      direction = subDirection(x, y, targetX, targetY);
      EXPECT_EQ(ghost.wanderDirection, direction);
    }
    EXPECT_EQ(ghost.mode, c.mode);
    EXPECT_EQ(ghost.decisionCountdown, RandomInt(15) + 15 - 1);
    EXPECT_NEAR(ghost.x, x + CosDegrees(direction - 180) * 3, 1e-9);
    EXPECT_NEAR(ghost.y, y + SinDegrees(direction - 180) * 3, 1e-9);
    EXPECT_NEAR(std::hypot(ghost.x - x, ghost.y - y), 3, 1e-9);
  }
}

TEST_F(ShotsAndGhostsTest, GhostFiresEvery90FramesAndContactCostsAHitPointAFrame) {
  if (!screen) return;
  Ghost& ghost = MakeQuietGhost(20, 460);
  ghost.shotCountdown = 1;
  std::vector<int> firedAt;
  for (int frame = 1; frame <= 200; ++frame) {
    subUpdateGhosts();
    if (ghost.shotCountdown == 90) firedAt.push_back(frame);
  }
  EXPECT_EQ(firedAt, (std::vector<int>{1, 91, 181}));

  // its frame over the character for three frames, its shot parked
  HP = 100;
  Ghost& onPlayer = MakeQuietGhost(PlayerX + 14, PlayerY + 16);
  onPlayer.wanderDirection = 180;  // 3 pixels right a frame, still over him
  for (double expected : {99, 98, 97}) {
    subUpdateGhosts();
    EXPECT_EQ(HP, expected);
  }
  onPlayer.x = PlayerX + 14 + 100;
  subUpdateGhosts();
  EXPECT_EQ(HP, 97) << "no contact, no loss";
}

TEST_F(ShotsAndGhostsTest, SpawnDrawsCountThenPerGhostXYFrameCountdownShot) {
  if (!screen) return;
  SeedRandom(1234);
  subSpawnGhosts();
  SeedRandom(1234);
  const int count = RandomInt(10);
  ASSERT_EQ(GhostCount, count);
  ASSERT_EQ(Ghosts.size0, count);
  for (int i = 0; i < count; ++i) {
    const Ghost& ghost = Ghosts(i);
    EXPECT_EQ(ghost.x, RandomInt(639)) << i;
    EXPECT_EQ(ghost.y, RandomInt(479)) << i;
    EXPECT_EQ(ghost.animFrame, RandomInt(1)) << i;
    EXPECT_EQ(ghost.animCountdown, RandomInt(14) + 1) << i;
    EXPECT_EQ(ghost.shotCountdown, RandomInt(89) + 1) << i;
    EXPECT_EQ(ghost.hitPoints, 5);
    EXPECT_EQ(ghost.decisionCountdown, 1);
    EXPECT_EQ(ghost.shotX, 10000);
  }
}

}  // namespace
