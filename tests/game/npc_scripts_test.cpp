// The NPC scripts: every member's answer to each action within and beyond its
// reach, the hover and the combining click, the shared countdown of sub17, the
// knight put to sleep, and NPCs whose script has no SUB.
#include <gtest/gtest.h>

#include <string>

#include "game/globals.h"
#include "game/npc_scripts.h"
#include "runtime/platform/debugger.h"
#include "tests/game/script_fixture.h"

namespace {

using namespace scripttest;

constexpr double kX = 200, kY = 200;

// Each member's distance points: the NPC's from its top left, the player's x.
struct Member {
  double script, nx, ny, px;
};
constexpr Member kMembers[] = {{15, 8, 8, 13}, {16, 8, 12, 13}, {17, 11, 10, 13},
                               {18, 16, 16, 13}, {19, 16, 6, 6}, {0, 0, 0, 13}};

const Member& MemberOf(double script) {
  for (const Member& member : kMembers)
    if (member.script == script) return member;
  return kMembers[5];
}

class NpcScriptsTest : public ScriptTest {
 protected:
  // One NPC of the script at (kX, kY) whose animation does not turn for long.
  NpcRecord& OneNpc(double script) {
    NpcRecord& npc = OneFigure(NPC, NpcCount, script, kX, kY, 1000);
    npc.values(2) = 1000;
    return npc;
  }
  // Script 0 stands for the template, which no script number selects; it runs
  // with script number 7, the conversation it would start.
  static void RunScripts(double script) {
    if (script != 0) {
      subRunNpcScripts();
      return;
    }
    NPC(0).scriptNo = 7;
    CurrentNpc = 0;
    subTemplate();
  }
};

TEST_F(NpcScriptsTest, MemberActionDistanceTable) {
  if (!screen) return;
  const char* far = "text Das ist zu weit entfernt";
  const char* noTake = "text Das kannst du nicht aufnehmen";
  const char* noWork = "text Das funktioniert nicht";
  const char* noUse = "text Das kannst du nicht benutzen";
  struct Row {
    double script, state, held, distance;
    std::string answer;
    double combiningAfter, heldAfter, xp;
  } const rows[] = {
      // the Buerger: touch within 32, talk within 60; he takes the potion (6)
      {15, 1, 3, 31, "file 6", 1, 3, 0},
      {15, 1, 3, 32, far, 1, 3, 0},
      {15, 2, 3, 31, noWork, 0, 3, 0},
      {15, 2, 3, 32, far, 1, 3, 0},
      {15, 2, 6, 0, "file 9", 0, -1, 5},
      {15, 3, 3, 59.9, "talk 15", 1, 3, 0},
      {15, 3, 3, 60, far, 1, 3, 0},
      {15, 4, 3, 31, "file 8", 1, 3, 0},
      {15, 4, 3, 32, far, 1, 3, 0},
      {15, 5, 3, 0, "none", 1, 3, 0},
      // the Wache: take within 32; combining answers without ending it
      {16, 1, 3, 31, "file 7", 1, 3, 0},
      {16, 1, 3, 32, far, 1, 3, 0},
      {16, 2, 3, 0, noWork, 1, 3, 0},
      {16, 3, 3, 59, "talk 16", 1, 3, 0},
      {16, 3, 3, 60, far, 1, 3, 0},
      {16, 4, 3, 0, noUse, 1, 3, 0},
      // the Magier only talks
      {17, 1, 3, 0, noTake, 1, 3, 0},
      {17, 2, 3, 0, noWork, 1, 3, 0},
      {17, 3, 3, 59, "talk 17", 1, 3, 0},
      {17, 3, 3, 60, far, 1, 3, 0},
      {17, 4, 3, 0, noUse, 1, 3, 0},
      // the knight: bristles (11) kept, ash (12) taken
      {18, 1, 3, 0, noTake, 1, 3, 0},
      {18, 2, 11, 31, "file 11", 0, 11, 0},
      {18, 2, 12, 31, "file 12", 0, -1, 0},
      {18, 2, 3, 31, noWork, 0, 3, 0},
      {18, 2, 12, 32, far, 1, 12, 0},
      {18, 3, 3, 59, "talk 18", 1, 3, 0},
      {18, 3, 3, 60, far, 1, 3, 0},
      {18, 4, 3, 0, noUse, 1, 3, 0},
      // the dozing knight, measured from his own points
      {19, 1, 3, 0, noTake, 1, 3, 0},
      {19, 2, 3, 0, noWork, 1, 3, 0},
      {19, 3, 3, 59, "talk 19", 1, 3, 0},
      {19, 3, 3, 60, far, 1, 3, 0},
      {19, 4, 3, 0, noUse, 1, 3, 0},
      {19, -1, 3, 0, "none", 1, 3, 0},
      // the template
      {0, 1, 3, 0, noTake, 1, 3, 0},
      {0, 2, 3, 0, noWork, 1, 3, 0},
      {0, 3, 3, 59, "talk 7", 1, 3, 0},
      {0, 3, 3, 60, far, 1, 3, 0},
      {0, 4, 3, 0, noUse, 1, 3, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("sub" + std::to_string(static_cast<int>(row.script)) + " state " +
                 std::to_string(static_cast<int>(row.state)) + " at " + std::to_string(row.distance));
    const Member& member = MemberOf(row.script);
    OneNpc(row.script).state = row.state;
    PlayerRightOf(kX + member.nx, kY + member.ny, member.px, row.distance);
    Hold(row.held);
    MessageMode = -1;
    ConversationNo = 0;
    XP = 0;
    RunScripts(row.script);
    EXPECT_EQ(Answer(), row.answer);
    EXPECT_EQ(NPC(0).state, 0);
    EXPECT_EQ(Combining, row.combiningAfter);
    EXPECT_EQ(Inventory(4), row.heldAfter);
    EXPECT_EQ(XP, row.xp);
  }
}

TEST_F(NpcScriptsTest, HoverNamesTheFigureAndTheCombiningClickActsAtOnce) {
  if (!screen) return;
  struct Row {
    double script;
    const char* name;
    const char* answer;  // to a left click while combining, right at the figure
  } const rows[] = {{15, "B\xFCrger", "text Das funktioniert nicht"},
                    {16, "Wache", "none"},
                    {17, "Magier", "none"},
                    {18, "Ritter", "text Das funktioniert nicht"},
                    {19, "Ritter im Halbschlaf", "none"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    // the figure under test second, behind one of its kind far away
    NpcCount = 2;
    NPC.Dim(2);
    for (int i = 0; i < 2; ++i) {
      NPC(i).scriptNo = row.script;
      NPC(i).values(0) = NPC(i).values(2) = 1000;
      NPC(i).x = i == 0 ? 500 : kX;
      NPC(i).y = i == 0 ? 400 : kY;
    }
    PlayerRightOf(kX, kY, 13, 0);
    MouseX = kX + 5;
    MouseY = kY + 5;
    MouseButton1 = 0;
    HoverText = "";
    HoverKind = HoverIndex = -1;
    Hold(3);
    MessageMode = -1;
    subRunNpcScripts();
    EXPECT_EQ(HoverText, row.name);
    EXPECT_EQ(HoverKind, 1);
    EXPECT_EQ(HoverIndex, 1);
    EXPECT_EQ(CurrentNpc, 2);
    EXPECT_EQ(Answer(), "none") << "no click, no action";
    MouseButton1 = 1;
    subRunNpcScripts();
    EXPECT_EQ(Answer(), row.answer);
    EXPECT_EQ(NPC(1).state, 0);
    // the same click beside the figure does nothing
    MessageMode = -1;
    Combining = 1;
    MouseX = kX - 40;
    HoverText = "";
    subRunNpcScripts();
    EXPECT_EQ(HoverText, "");
    EXPECT_EQ(Answer(), "none");
  }
}

TEST_F(NpcScriptsTest, KnightGivenTheSleepingDraughtDozesAndDropsTheKey) {
  if (!screen) return;
  NpcRecord& knight = OneNpc(18);
  knight.values(0) = 0;
  ItemCount = 2;
  MapItems.Dim(2);
  MapItems(1).itemNo = 7;
  PlayerRightOf(kX + 16, kY + 16, 13, 20);
  Hold(15);
  knight.state = 2;
  subRunNpcScripts();
  EXPECT_EQ(Answer(), "file 13");
  EXPECT_EQ(NPC(0).scriptNo, 19);
  EXPECT_EQ(NPC(0).y, 247);
  EXPECT_EQ(NPC(0).x, kX);
  EXPECT_EQ(NPC(0).values(0), 30);
  EXPECT_EQ(Inventory(4), -1);
  EXPECT_EQ(Combining, 0);
  ASSERT_EQ(ItemCount, 3);
  ASSERT_EQ(MapItems.Extent(0), 3);
  EXPECT_EQ(MapItems(1).itemNo, 7) << "the items already there stay";
  EXPECT_EQ(MapItems(2).itemNo, 19);
  EXPECT_EQ(MapItems(2).x, 337);
  EXPECT_EQ(MapItems(2).y, 258);
  EXPECT_EQ(MapItems(2).value, 0);
  // from the next frame on he runs sub19: his frame turns every 30 frames
  MessageMode = -1;
  double frame = NPC(0).frame;
  for (int i = 0; i < 29; ++i) subRunNpcScripts();
  EXPECT_EQ(NPC(0).frame, frame);
  subRunNpcScripts();
  EXPECT_EQ(NPC(0).frame, 1 - frame);
  EXPECT_EQ(Answer(), "none");
}

TEST_F(NpcScriptsTest, CountdownsThatNeverMeetTheirMarkNeverTurn) {
  if (!screen) return;
  NpcRecord& dozing = OneNpc(19);
  dozing.values(0) = 0;
  for (int i = 0; i < 50; ++i) subRunNpcScripts();
  EXPECT_EQ(NPC(0).frame, 0);
  EXPECT_EQ(NPC(0).values(0), -50);

  NpcRecord& buerger = OneNpc(15);
  buerger.values(2) = 0.5;
  buerger.values(3) = 2;
  for (int i = 0; i < 50; ++i) subRunNpcScripts();
  EXPECT_EQ(NPC(0).values(3), 2);
  buerger.values(2) = 1;
  subRunNpcScripts();  // 0
  subRunNpcScripts();  // -1: a new look and a new countdown
  EXPECT_GE(NPC(0).values(2), 30);
  EXPECT_LE(NPC(0).values(2), 60);
}

TEST_F(NpcScriptsTest, TwoMagiciansShareOneCountdown) {
  if (!screen) return;
  NpcCount = 2;
  NPC.Dim(2);
  for (int i = 0; i < 2; ++i) {
    NPC(i).scriptNo = 17;
    NPC(i).x = 100 + 100 * i;
    NPC(i).y = 100;
    NPC(i).frame = 7;  // no frame the countdown gives
  }
  Sub17Countdown = 4;
  subRunNpcScripts();
  EXPECT_EQ(Sub17Countdown, 2) << "each call counts";
  subRunNpcScripts();
  EXPECT_EQ(NPC(0).frame, 7) << "the first call brought it to 1";
  EXPECT_LE(NPC(1).frame, 1) << "the second to 0: only that NPC turns";
  EXPECT_GE(Sub17Countdown, 30);
  EXPECT_LE(Sub17Countdown, 60);
}

std::string debugText;
void CaptureDebug(const char* text) { debugText += text; }

TEST_F(NpcScriptsTest, NpcWithoutSubIsNotDrawnAndTheNextOneRuns) {
  if (!screen) return;
  debugText.clear();
  platform::OverrideDebuggerAttached(1);
  platform::SetDebuggerSink(CaptureDebug);
  NpcCount = 2;
  NPC.Dim(2);
  NPC(0).scriptNo = 42;
  NPC(0).x = NPC(0).y = 100;
  NPC(0).state = 3;
  NPC(1).scriptNo = 16;
  NPC(1).x = NPC(1).y = 300;
  NPC(1).values(0) = 1000;
  subRunNpcScripts();
  platform::OverrideDebuggerAttached(-1);
  platform::SetDebuggerSink(nullptr);
  EXPECT_EQ(debugText, "TXCALLBYNAME \"sub42\" *** failed ***\n");
  EXPECT_EQ(gltest::BackColour(105, 105), 0u);
  EXPECT_EQ(gltest::BackColour(305, 305), kFigureColour);
  EXPECT_EQ(NPC(0).state, 3) << "nothing ran for it";
  EXPECT_EQ(CurrentNpc, 2);

  NpcCount = 0;
  CurrentNpc = 5;
  subRunNpcScripts();
  EXPECT_EQ(CurrentNpc, 0);
}

}  // namespace
