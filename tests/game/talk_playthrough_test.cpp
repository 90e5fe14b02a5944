// Play-throughs of talking to and acting on the world's figures: a conversation
// with a Buerger, a refusal from afar that a right click closes only after 15
// frames, the pig shot dead for good, and the knight put to sleep; requests of
// one frame served conversation first, the message box's lines, and Tab
// waiting for the key cooldown.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/message_box.h"
#include "tests/game/playthrough.h"

namespace {

// Frames of the village: the main loop's pass that handles an action opens its
// screen, whose passes count on as frames. The conversation runs from frame 12
// to 25, the refusal's box from 36 to 50.
TEST(TalkPlaythrough, ConversationWithBuergerAndRefusalFromAfar) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("talk_village");
  Gestures g(&run.input);
  // right button on the Buerger at (272, 200), let go on the talk icon
  int f = g.ChooseAction(4, 280, 208, Gestures::kTalk);
  // the list's top is 240 - 4 x 8 = 208: the second row, back, the fourth row
  g.Mouse(f + 3, 320, 232);
  g.Click(15, "left");
  g.Click(19, "right");
  g.Mouse(21, 320, 264);
  g.Click(23, "left");
  f = g.Click(25, "right");
  // right button on the Wache at (356, 96), let go on the take icon
  f = g.ChooseAction(f + 2, 364, 108, Gestures::kTake);
  // a right click early in the box, then one held from its 14th pass on
  g.Click(40, "right");
  g.HoldButton(49, "right", 2);
  // near the Buerger, far from the Wache
  run.Set(0, "PlayerX", 270).Set(0, "PlayerY", 220);
  for (int frame : {5, 10, 11, 12, 16, 17, 20, 24, 25, 26, 29, 35, 36, 41, 49, 50, 52}) run.Dump(frame);
  run.Capture(12).Capture(17).Capture(20).Capture(45).Until(52);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  EXPECT_EQ(result.At(5).Text("HoverText"), "B\xFC" "rger");
  EXPECT_EQ(result.At(5).Number("HoverKind"), 1);
  EXPECT_EQ(result.At(5).Number("HoverIndex"), 0);
  // the release over the talk icon stores the action, the script turns it into the request
  EXPECT_EQ(result.At(11).List("NPC.state")[0], 3);
  EXPECT_EQ(result.At(11).Number("ConversationNo"), 0);
  for (int frame : {12, 16, 17, 20, 24, 25}) EXPECT_EQ(result.At(frame).Number("ConversationNo"), 15) << frame;
  EXPECT_EQ(result.At(12).List("NPC.state")[0], 0);
  // the pointer's row of the list lit red (12, and 20 after the right click),
  // not while the answer to the second choice shows (17)
  auto red = [&](int frame) { return result.Pixel(frame, 5, 232) & 0xFF; };
  EXPECT_GT(red(12), red(17) + 60);
  EXPECT_EQ(red(20), red(12));
  // the farewell's answer dismissed ends it, and it does not start again
  EXPECT_EQ(result.At(26).Number("ConversationNo"), 0);
  EXPECT_EQ(result.At(26).Text("HoverText"), "");
  EXPECT_EQ(result.At(29).Number("ConversationNo"), 0);

  EXPECT_EQ(result.At(29).Text("HoverText"), "Wache");
  EXPECT_EQ(result.At(35).List("NPC.state")[3], 1);
  for (int frame : {36, 41, 49}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(result.At(frame).Number("MessageMode"), 0) << "the box is open";
    EXPECT_EQ(result.At(frame).Text("MessageText"), "Das ist zu weit entfernt");
  }
  EXPECT_EQ(result.At(50).Number("MessageMode"), -1) << "closed on its 15th pass";
  EXPECT_EQ(result.At(52).List("NPC.state")[3], 0);
}

PLAYTHROUGH_ACTION(HoldSleepingDraught) {
  Inventory(0) = 15;
  Combining = 1;
  CombineSlot = 0;
}

// The farm west of the village: a shot kills the pig; east to the village and
// back, it is still dead. North of the village the knight takes the sleeping
// draught.
TEST(TalkPlaythrough, PigShotForGoodAndKnightPutToSleep) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("talk_quest");
  Gestures g(&run.input);
  // west onto the farm
  g.HoldKey(1, "A", 1);
  // at the pig (420, 200): shot, and its message dismissed
  g.Mouse(3, 430, 205);
  g.Click(5, "left");
  g.Click(40, "right");
  g.Mouse(40, 500, 400);
  // east to the village and back west
  g.HoldKey(42, "D", 2);
  g.HoldKey(44, "A", 1);
  g.HoldKey(48, "D", 2);
  // north of the village
  g.HoldKey(51, "W", 1);
  // at the knight (328, 228)
  g.Mouse(53, 344, 244);
  g.Click(56, "left");
  g.Click(75, "right");
  g.Mouse(76, 600, 60);
  run.Set(0, "PlayerX", 2).Set(0, "PlayerY", 200);
  run.Set(3, "PlayerX", 400).Set(3, "PlayerY", 240);
  run.Set(41, "PlayerX", 620);
  run.Set(47, "PlayerX", 620);
  run.Set(50, "PlayerX", 300).Set(50, "PlayerY", 2);
  run.Set(54, "PlayerX", 330).Set(54, "PlayerY", 250).Call(54, "HoldSleepingDraught");
  run.Set(76, "PlayerX", 250).Set(76, "PlayerY", 300);
  for (int frame : {4, 13, 14, 39, 40, 43, 44, 46, 49, 51, 55, 56, 78}) run.Dump(frame);
  run.Capture(20).Capture(46).Capture(60).Capture(78).Until(78);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  ASSERT_EQ(result.At(4).Number("MapX"), 99);
  EXPECT_EQ(result.At(4).List("Spc.values0")[0], 1) << "alive";
  EXPECT_EQ(result.At(13).List("Spc.values0")[0], 1);
  const GlobalsDump& hit = result.At(14);
  EXPECT_EQ(hit.List("Spc.values0")[0], 0);
  EXPECT_EQ(hit.Number("MessageMode"), 1);
  EXPECT_EQ(hit.Number("MessageFileNo"), 17);
  EXPECT_EQ(hit.List("Shots.direction"), (std::vector<double>{-1, -1, -1})) << "the shot is spent";
  EXPECT_EQ(result.At(39).Number("MessageMode"), 1);
  EXPECT_EQ(result.At(40).Number("MessageMode"), -1);

  EXPECT_EQ(result.At(43).Number("MapX"), 100);
  EXPECT_EQ(result.At(44).Number("MapX"), 99);
  const GlobalsDump& back = result.At(46);
  EXPECT_EQ(back.Number("MapX"), 99);
  EXPECT_EQ(back.List("Spc.values0")[0], 0) << "still dead after leaving and coming back";
  EXPECT_EQ(result.At(44).Number("MessageMode"), -1) << "and not shot again";

  const GlobalsDump& castle = result.At(55);
  ASSERT_EQ(castle.Number("MapX"), 100);
  ASSERT_EQ(castle.Number("MapY"), 99);
  EXPECT_EQ(castle.List("NPC.scriptNo")[0], 18);
  const double itemsBefore = castle.Number("ItemCount");
  const GlobalsDump& given = result.At(56);
  EXPECT_EQ(given.List("NPC.scriptNo")[0], 19);
  EXPECT_EQ(given.List("NPC.y")[0], 247);
  EXPECT_EQ(given.List("NPC.values0")[0], 30);
  EXPECT_EQ(given.List("Inventory")[0], -1);
  EXPECT_EQ(given.Number("Combining"), 0);
  EXPECT_EQ(given.Number("MessageMode"), 1);
  EXPECT_EQ(given.Number("MessageFileNo"), 13);
  ASSERT_EQ(given.Number("ItemCount"), itemsBefore + 1);
  EXPECT_EQ(given.List("MapItems.itemNo").back(), 19);
  EXPECT_EQ(given.List("MapItems.x").back(), 337);
  EXPECT_EQ(given.List("MapItems.y").back(), 258);
  const GlobalsDump& dozing = result.At(78);
  EXPECT_EQ(dozing.List("NPC.scriptNo")[0], 19) << "the dispatcher runs sub19 for him now";
  EXPECT_EQ(dozing.Number("MessageMode"), -1);
}


PLAYTHROUGH_ACTION(BuergerInTheCorner) {
  NPC(0).x = 0;
  NPC(0).y = 0;
}

// 40 lines of 100 characters; the box holds 27 lines of 79.
PLAYTHROUGH_ACTION(LongMessage) {
  std::ofstream file(std::string(StartDir.c_str()) + "Messages/90.txt", std::ios::binary);
  for (int i = 0; i < 40; ++i) file << "Zeile " << (i < 10 ? "0" : "") << i << " " << std::string(91, 'M') << "\r\n";
  MessageMode = 1;
  MessageFileNo = 90;
}

// 35 choices: the screen holds 30, so the 30th is the farewell.
PLAYTHROUGH_ACTION(CrowdedConversation) {
  std::ofstream file(std::string(StartDir.c_str()) + "Communication/C90.txt", std::ios::binary);
  for (int i = 0; i < 35; ++i) file << "Frage " << i << "\n";
  file << "\n";
  for (int i = 0; i < 35; ++i) file << "Antwort " << i << "\n.\n";
  ConversationNo = 90;
}

PLAYTHROUGH_ACTION(MissingConversation) { ConversationNo = 91; }

// Asks twice; the answers go to "answers.txt" in the game folder.
PLAYTHROUGH_ACTION(AskYesNoTwice) {
  double first = subAskYesNo("Bist du sicher?", 306, 150);
  double second = subAskYesNo("Wirklich?", 306, 150);
  std::ofstream(std::string(StartDir.c_str()) + "answers.txt") << first << " " << second << " " << MagicCooldown;
}

bool Bright(uint32_t colour) {
  return (colour & 0xFF) > 0xC0 && ((colour >> 8) & 0xFF) > 0xC0 && ((colour >> 16) & 0xFF) > 0xC0;
}

// The screens at their limits: the action menu at the screen's corner, a
// message and a conversation longer than the screen, a conversation without a
// file, and the yes/no box.
TEST(TalkPlaythrough, ScreensAtTheirLimits) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("talk_limits");
  Gestures g(&run.input);
  // the menu opened at (5, 5) stays on the screen; let go beside it
  g.Mouse(2, 5, 5);
  g.ButtonDown(4, "right");
  g.Mouse(6, 200, 200);
  g.ButtonUp(7, "right");
  // the long message, closed
  g.Click(30, "right");
  // the crowded conversation: the last row's answer ends it
  g.Mouse(34, 320, 470);
  g.Click(36, "left");
  g.Click(40, "right");
  // the yes/no box at (306, 150): beside the icons, no, then yes
  g.ClickAt(47, 100, 100, "left");
  int f = g.Answer(49, 306, 150, false);
  g.Answer(f + 1, 306, 150, true);
  run.Call(1, "BuergerInTheCorner").Call(10, "LongMessage").Call(32, "CrowdedConversation");
  run.Call(43, "MissingConversation").Call(45, "AskYesNoTwice");
  for (int frame : {3, 4, 5, 6, 7, 8, 14, 31, 35, 39, 40, 41, 44, 58}) run.Dump(frame);
  run.Capture(5).Capture(14).Capture(35).Capture(38).Capture(50).Until(58);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  EXPECT_EQ(result.At(3).Number("HoverIndex"), 0);
  for (int frame : {5, 6}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(result.At(frame).Number("MouseX"), frame == 5 ? 22 : 200) << "the pointer jumped to the menu's centre";
    EXPECT_EQ(result.At(frame).Number("MouseY"), frame == 5 ? 21 : 200);
  }
  EXPECT_EQ(result.At(8).List("NPC.state")[0], 0) << "let go beside the icons: no action";
  EXPECT_EQ(result.At(8).Number("MessageMode"), -1);

  // the box shows the file's first 27 lines cut to 79 characters
  EXPECT_EQ(result.At(14).Number("MessageMode"), 1);
  bool firstLine = false, beyond = false;
  for (int y = 7; y < 23; ++y)
    for (int x = 3; x < 11; ++x) firstLine = firstLine || Bright(result.Pixel(14, x, y));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if ((y >= 440 || x >= 636) && Bright(result.Pixel(14, x, y))) beyond = true;
  EXPECT_TRUE(firstLine);
  EXPECT_FALSE(beyond) << "text below the 27th line or right of the 79th character";
  EXPECT_EQ(result.At(31).Number("MessageMode"), -1);

  for (int frame : {35, 39, 40}) EXPECT_EQ(result.At(frame).Number("ConversationNo"), 90) << frame;
  EXPECT_EQ(result.At(41).Number("ConversationNo"), 0) << "the last row on the screen is the farewell";
  EXPECT_EQ(result.At(44).Number("ConversationNo"), 0) << "a conversation without a file ends at once";

  std::ifstream answers(result.folder + "/game/answers.txt");
  double first = -1, second = -1, cooldown = -1;
  answers >> first >> second >> cooldown;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(cooldown, 7);
}

// A conversation and a four-line message asked for in the same frame.
PLAYTHROUGH_ACTION(ConversationAndMessage) {
  std::ofstream file(std::string(StartDir.c_str()) + "Messages/92.txt", std::ios::binary);
  for (int i = 0; i < 4; ++i) file << "MMMMMMMMMM\r\n";
  ConversationNo = 15;
  MessageMode = 1;
  MessageFileNo = 92;
}

// The Buerger's conversation runs first (frames 11 to 16), then the message box
// (17 to 31); Tab held while the key cooldown runs down opens the editor only
// when it reaches 0.
TEST(TalkPlaythrough, RequestsOfOneFrameMessageLinesAndTabAfterTheCooldown) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("talk_requests");
  Gestures g(&run.input);
  // the conversation's fourth row, the farewell, then its answer dismissed
  g.Mouse(12, 320, 264);
  g.Click(14, "left");
  g.Click(16, "right");
  // the box: a right click on its 4th pass does nothing, one held from its
  // 14th pass closes it on its 15th
  g.Mouse(18, 600, 20);
  g.Click(20, "right");
  g.HoldButton(30, "right", 2);
  // Tab held from a cooldown of 3; the editor left again
  g.HoldKey(41, "Tab", 5);
  g.Press(54, "Tab");
  run.Set(0, "PlayerX", 270).Set(0, "PlayerY", 220);
  run.Call(10, "ConversationAndMessage");
  run.Set(40, "KeyCooldown", 3);
  for (int frame : {11, 16, 17, 21, 30, 31, 32, 41, 42, 43, 44, 56}) run.Dump(frame);
  run.Capture(21).Until(56);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  for (int frame : {11, 16}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(result.At(frame).Number("ConversationNo"), 15) << "the conversation first";
    EXPECT_EQ(result.At(frame).Number("MessageMode"), 1) << "the message still asked for";
  }
  for (int frame : {17, 21, 30}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(result.At(frame).Number("ConversationNo"), 0);
    EXPECT_EQ(result.At(frame).Number("MessageMode"), 1) << "the box is open";
  }
  EXPECT_EQ(result.At(31).Number("MessageMode"), -1) << "closed on its 15th pass";

  // four lines of a 16-pixel font centred on y 223: from y 191 to the last
  // line's top at y 239
  int top = 480, bottom = -1;
  for (int y = 100; y < 350; ++y)
    for (int x = 200; x < 440; ++x)
      if (Bright(result.Pixel(21, x, y))) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_GE(top, 191);
  EXPECT_LE(top, 194);
  EXPECT_GE(bottom, 239);
  EXPECT_LT(bottom, 239 + 16);

  // held Tab: the cooldown falls 2, 1, 0 without the editor; then it opens
  EXPECT_EQ(result.At(41).Number("KeyCooldown"), 2);
  EXPECT_EQ(result.At(42).Number("KeyCooldown"), 1);
  EXPECT_EQ(result.At(43).Number("KeyCooldown"), 0);
  EXPECT_GT(result.At(44).Number("KeyCooldown"), 0) << "the editor opened and set its own cooldown";
  EXPECT_EQ(result.At(56).Number("KeyCooldown"), 5) << "back in the game after the editor's Tab";
}

}  // namespace
