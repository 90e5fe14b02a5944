// The special-tile scripts: each tile's answer to each action within and beyond
// its reach, the player kept out of a tile, the pig shot dead, the
// incinerator's animation, and tiles whose script has no SUB.
#include <gtest/gtest.h>

#include <string>

#include "game/globals.h"
#include "game/spot_scripts.h"
#include "tests/game/script_fixture.h"

namespace {

using namespace scripttest;

constexpr double kX = 200, kY = 200;

class SpecialTilesTest : public ScriptTest {
 protected:
  SpecialTile& OneTile(double script, double value0) { return OneFigure(Spc, SpcCount, script, kX, kY, value0); }
};

TEST_F(SpecialTilesTest, TileActionDistanceTable) {
  if (!screen) return;
  const char* far = "text Das ist zu weit entfernt";
  const char* noTake = "text Das kannst du nicht aufnehmen";
  const char* noWork = "text Das funktioniert nicht";
  const char* noTalk = "text Damit kannst du nicht reden";
  const char* noUse = "text Das kannst du nicht benutzen";
  struct Row {
    double script, value0, state, held, distance;
    std::string answer;
    double combiningAfter, heldAfter, magicCooldown, items;
  } const rows[] = {
      // the living pig: every action holds off shooting for 15 frames
      {0, 1, 1, 3, 31, "file 2", 1, 3, 15, 0},
      {0, 1, 1, 3, 32, far, 1, 3, 15, 0},
      {0, 1, 2, 2, 31, "file 15", 0, 2, 15, 0},
      {0, 1, 2, 3, 31, noWork, 0, 3, 15, 0},
      {0, 1, 2, 2, 32, far, 0, 2, 15, 0},
      {0, 1, 3, 3, 0, noTalk, 1, 3, 15, 0},
      {0, 1, 4, 3, 0, noUse, 1, 3, 15, 0},
      {0, 1, 6, 3, 0, "none", 1, 3, 15, 0},
      // the dead pig: the knife (2) cuts bristles (11) off it, again and again
      {0, 0, 1, 3, 31, "file 3", 1, 3, 0, 0},
      {0, 0, 1, 3, 32, far, 1, 3, 0, 0},
      {0, 0, 2, 2, 31, "file 16", 0, 2, 0, 1},
      {0, 5, 2, 2, 0, "file 16", 0, 2, 0, 1},
      {0, 0, 2, 3, 31, noWork, 0, 3, 0, 0},
      {0, 0, 2, 2, 32, far, 0, 2, 0, 0},
      {0, 0, 3, 3, 0, noTalk, 1, 3, 0, 0},
      {0, 0, 4, 3, 31, "file 4", 1, 3, 0, 0},
      {0, 0, 4, 3, 32, far, 1, 3, 0, 0},
      // the incinerator burns bristles (11) to ash (12) within 64
      {1, 0, 1, 3, 0, noTake, 1, 3, 0, 0},
      {1, 0, 2, 11, 63, "file 14", 0, 12, 0, 0},
      {1, 0, 2, 3, 63, "text Das brauchst du vielleicht noch", 0, 3, 0, 0},
      {1, 0, 2, 11, 64, far, 1, 11, 0, 0},
      {1, 0, 3, 3, 0, noTalk, 1, 3, 0, 0},
      {1, 0, 4, 3, 0, noUse, 1, 3, 0, 0},
      // the template (script 9 stands for it)
      {9, 0, 1, 3, 0, noTake, 1, 3, 0, 0},
      {9, 0, 2, 3, 0, noWork, 1, 3, 0, 0},
      {9, 0, 3, 3, 0, noTalk, 1, 3, 0, 0},
      {9, 0, 4, 3, 0, noUse, 1, 3, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("subSpc" + std::to_string(static_cast<int>(row.script)) + " alive " +
                 std::to_string(row.value0) + " state " + std::to_string(static_cast<int>(row.state)) + " at " +
                 std::to_string(row.distance));
    SpecialTile& tile = OneTile(row.script, row.value0);
    tile.state = row.state;
    // distances from the pig's (10, 5), the incinerator's (16, 21), the template's corner
    const double nx = row.script == 0 ? 10 : row.script == 1 ? 16 : 0;
    const double ny = row.script == 0 ? 5 : row.script == 1 ? 21 : 0;
    PlayerRightOf(kX + nx, kY + ny, 13, row.distance);
    Hold(row.held);
    MessageMode = -1;
    MagicCooldown = 0;
    ItemCount = 0;
    MapItems.Dim(0);
    if (row.script == 9) {
      CurrentSpc = 0;
      subSpcTemplate();
    } else {
      subRunSpcScripts();
    }
    EXPECT_EQ(Answer(), row.answer);
    EXPECT_EQ(Spc(0).state, 0);
    EXPECT_EQ(Combining, row.combiningAfter);
    EXPECT_EQ(Inventory(4), row.heldAfter);
    EXPECT_EQ(MagicCooldown, row.magicCooldown);
    ASSERT_EQ(ItemCount, row.items);
    if (row.items == 1) {
      EXPECT_EQ(MapItems(0).itemNo, 11);
      EXPECT_EQ(MapItems(0).x, kX - 16);
      EXPECT_EQ(MapItems(0).y, kY);
    }
  }
}

TEST_F(SpecialTilesTest, HoverNamesTheTileAndTheCombiningClickActsAtOnce) {
  if (!screen) return;
  struct Row {
    double script, value0;
    const char* name;
  } const rows[] = {{0, 1, "Schwein"}, {0, 0, "Totes Schwein"}, {1, 0, "M\xFCllverbrennungsofen"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OneTile(row.script, row.value0);
    PlayerRightOf(kX, kY, 13, 300);
    MouseX = kX + 5;
    MouseY = kY + 5;
    MouseButton1 = 1;
    Hold(3);
    MessageMode = -1;
    HoverText = "";
    subRunSpcScripts();
    EXPECT_EQ(HoverText, row.name);
    EXPECT_EQ(HoverKind, 2);
    EXPECT_EQ(HoverIndex, 0);
    EXPECT_EQ(Answer(), "text Das ist zu weit entfernt") << "the click asked for combining";
  }
}

TEST_F(SpecialTilesTest, PlayerWalkingIntoATileGoesBackToWhereHisFrameBegan) {
  if (!screen) return;
  OneTile(0, 1);  // the pig, 20 x 10 at (200, 200)
  PrevPlayerX = 160;
  PrevPlayerY = 197;
  PlayerX = 182;  // the 26 x 16 frame reaches into the pig
  PlayerY = 197;
  PlayerCellX = PlayerCellY = 0;
  subRunSpcScripts();
  EXPECT_EQ(PlayerX, 160);
  EXPECT_EQ(PlayerY, 197);
  EXPECT_EQ(PlayerCellX, 10);  // (160 + 13) / 16
  EXPECT_EQ(PlayerCellY, 12);  // (197 + 8) / 16
  // the test alone: 1 on overlap, the player moved only when asked
  PlayerX = 182;
  CurrentSpc = 0;
  EXPECT_EQ(subSpcBlocksPlayer(20, 0, 0), 1);
  EXPECT_EQ(PlayerX, 182);
  PlayerX = 173;  // his frame ends at 198, before the pig
  EXPECT_EQ(subSpcBlocksPlayer(20, 0, 1), 0);
  EXPECT_EQ(PlayerX, 173);
  // the dead pig still blocks; a tile without a SUB does not
  Spc(0).values(0) = 0;
  PlayerX = 182;
  subRunSpcScripts();
  EXPECT_EQ(PlayerX, 160);
  Spc(0).scriptNo = 7;
  PlayerX = 182;
  glClear(GL_COLOR_BUFFER_BIT);
  subRunSpcScripts();
  EXPECT_EQ(PlayerX, 182);
  EXPECT_EQ(gltest::BackColour(215, 202), 0u) << "nor is it drawn";
}

TEST_F(SpecialTilesTest, ShotsThatMeetTheLivingPigKillItAndAreSpent) {
  if (!screen) return;
  OneTile(0, 1);
  PlayerRightOf(kX, kY, 13, 300);
  Shots(0).x = kX + 2;  // two shots on the pig, one beside it
  Shots(0).y = kY + 2;
  Shots(0).direction = 90;
  Shots(1).x = kX + 10;
  Shots(1).y = kY;
  Shots(1).direction = 180;
  Shots(2).x = kX + 100;
  Shots(2).y = kY;
  Shots(2).direction = 180;
  subRunSpcScripts();
  EXPECT_EQ(Spc(0).values(0), 0);
  EXPECT_EQ(Answer(), "file 17");
  EXPECT_EQ(Shots(0).direction, -1);
  EXPECT_EQ(Shots(1).direction, -1);
  EXPECT_EQ(Shots(2).direction, 180);
  // dead, it draws frame 1 and no shot meets it any more
  MessageMode = -1;
  Shots(2).x = kX;
  subRunSpcScripts();
  EXPECT_EQ(Shots(2).direction, 180);
  EXPECT_EQ(Answer(), "none");
  // a pig saved with any value but 1 is dead from the start
  OneTile(0, 2);
  subRunSpcScripts();
  EXPECT_EQ(Shots(2).direction, 180);
}

TEST_F(SpecialTilesTest, IncineratorStepsAFifthOfAFrameAndStartsAgainAboveSeven) {
  if (!screen) return;
  struct Row {
    double before, after;
  } const rows[] = {{0, 0.2}, {6.5, 6.7}, {6.9, 0}, {9, 0}, {-1, -0.8}};
  for (const Row& row : rows) {
    OneTile(1, row.before);
    subRunSpcScripts();
    EXPECT_NEAR(Spc(0).values(0), row.after, 1e-9) << row.before;
  }
}

}  // namespace
