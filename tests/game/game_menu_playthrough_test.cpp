// Play-throughs of the game menu and the character screen: a new game after a
// no, a load refused without a save, saving refused on a generated map, a save
// and a load after walking away, F12 within the cooldown; buying character
// values with experience points.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/globals.h"
#include "runtime/platform/files.h"
#include "tests/game/dump_checks.h"
#include "tests/game/playthrough.h"

namespace {

// The text of a file; empty when it cannot be read.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the farm's map in "Maps" is the initial one, one line per call, in "farm.txt".
PLAYTHROUGH_ACTION(ProbeFarm) {
  const std::string start = StartDir.c_str();
  std::ofstream(start + "farm.txt", std::ios::app)
      << (FileText(start + "Maps/99_100.map") == FileText(start + "Initial Maps/99_100.map")) << "\n";
}

// Whether a save game exists, one line per call, in "probe.txt".
PLAYTHROUGH_ACTION(ProbeSave) {
  std::ofstream(std::string(StartDir.c_str()) + "probe.txt", std::ios::app)
      << std::filesystem::exists(std::string(StartDir.c_str()) + "Savegame/Game.sav") << "\n";
}

TEST(GameMenuPlaythrough, NewGameRefusedLoadRefusedSaveSaveAndLoad) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("game_menu");
  Gestures g(&run.input);
  // west to the farm, the knife taken, back east: the farm's file is written
  g.HoldKey(1, "A", 1);
  g.ChooseAction(4, 244, 188, Gestures::kTake);
  g.HoldKey(13, "D", 2);
  // the menu; F12 again within its cooldown, walking keys held
  g.Press(17, "F12");
  g.KeyDown(18, "D");
  g.Press(19, "F12");
  g.KeyUp(21, "D");
  // new game: no, then yes
  int f = g.MenuChoice(22, Gestures::kNewGame, false);
  g.MenuChoice(f + 2, Gestures::kNewGame, true);
  // the bread (120, 120) taken, then a load without a save
  g.Mouse(41, 128, 128);
  g.ButtonDown(46, "right");
  g.Mouse(48, 128, 106);
  g.ButtonUp(50, "right");
  g.Press(53, "F12");
  g.MenuChoice(55, Gestures::kLoad, true);
  g.Click(80, "right");
  // south twice onto a generated map; saving there is refused
  g.HoldKey(81, "S", 2);
  g.HoldKey(85, "S", 2);
  g.Press(89, "F12");
  g.MenuChoice(91, Gestures::kSave, true);
  g.Click(115, "right");
  g.HoldKey(117, "D", 3);
  g.Press(121, "F12");
  // north twice to the village; the potion bought, the game saved
  g.HoldKey(124, "W", 2);
  g.HoldKey(128, "W", 2);
  g.AnswerShop(134, true);
  g.Press(138, "F12");
  g.MenuChoice(140, Gestures::kSave, true);
  // west to the farm, then the saved game loaded
  g.HoldKey(150, "A", 2);
  g.Press(155, "F12");
  g.MenuChoice(157, Gestures::kLoad, true);
  run.Set(0, "PlayerX", 2).Set(0, "PlayerY", 200);
  run.Set(3, "PlayerX", 231).Set(3, "PlayerY", 180);
  run.Set(12, "PlayerX", 622).Set(12, "PlayerY", 200);
  run.Set(40, "PlayerX", 115).Set(40, "PlayerY", 120);
  run.Set(80, "PlayerX", 300).Set(80, "PlayerY", 462);
  run.Set(84, "PlayerY", 462);
  run.Call(16, "ProbeFarm").Call(39, "ProbeFarm").Call(100, "ProbeSave");
  run.Set(123, "PlayerX", 300).Set(123, "PlayerY", 2);
  run.Set(127, "PlayerY", 2);
  run.Set(132, "PlayerX", 200).Set(132, "PlayerY", 300).Set(132, "Gems", 12).Set(132, "XP", 33);
  run.Set(132, "ShopItem", 0);
  run.Set(149, "PlayerX", 2).Set(149, "PlayerY", 200);
  run.Set(153, "Gems", 0).Set(153, "XP", 0);
  const std::vector<int> dumps = {11, 14, 16, 18, 21, 30, 39, 52, 62, 81, 82, 88, 100, 118, 120, 122,
                                  131, 137, 148, 153, 154, 165};
  for (int frame : dumps) run.Dump(frame);
  for (int frame : {23, 25, 66, 100, 165}) run.Capture(frame);
  run.Until(165);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  auto at = [&](int frame) -> const GlobalsDump& { return result.At(frame); };
  auto slot = [&](int frame, int i) { return at(frame).List("Inventory")[i]; };

  // the farm's file was written when the hero left it without the knife
  ASSERT_EQ(at(14).Number("MapX"), 100);
  EXPECT_EQ(slot(14, 0), 2);
  // the menu open from 17: F12 at 19 does not close it, the hero does not walk
  for (int frame : {18, 21, 30}) EXPECT_EQ(at(frame).Number("PlayerX"), at(16).Number("PlayerX")) << frame;
  // no to "Neues Spiel ?" keeps the menu and the game; yes starts anew
  EXPECT_EQ(slot(30, 0), 2);
  // KeyCooldown: 7 on leaving the menu, one frame gone
  ExpectNumbers(at(39), {{"MapX", 100}, {"MapY", 100}, {"PlayerX", 307}, {"PlayerY", 430}, {"KeyCooldown", 6}});
  EXPECT_EQ(slot(39, 0), -1);
  EXPECT_EQ(RunFileText(result, "farm.txt"), "0\n1\n") << "Maps holds the initial maps again";

  // a load without a save says so and keeps the running map: the bread stays taken
  EXPECT_EQ(slot(52, 0), 17);
  EXPECT_EQ(at(52).Number("ItemCount"), 5);
  ExpectNumbers(at(62), {{"MessageMode", 0}, {"ItemCount", 5}, {"PlayerX", 115}});
  EXPECT_EQ(at(62).Text("MessageText"), "Es gibt keinen gespeicherten Spielstand");
  EXPECT_EQ(slot(62, 0), 17);

  // a generated map has no file: saving is refused and the menu stays open
  ASSERT_EQ(at(88).Number("MapY"), 102);
  EXPECT_EQ(at(88).Number("SaveOnLeave"), 0);
  EXPECT_EQ(RunFileText(result, "probe.txt"), "0\n") << "no save written";
  for (int frame : {118, 120}) EXPECT_EQ(at(frame).Number("PlayerX"), at(100).Number("PlayerX")) << frame;
  EXPECT_EQ(at(122).Number("KeyCooldown"), 6) << "closed by F12";

  // saved in the village after buying the potion; loaded back from the farm
  ASSERT_EQ(at(131).Number("MapY"), 100);
  EXPECT_EQ(at(137).Number("ItemCount"), 4);
  ExpectNumbers(at(154), {{"MapX", 99}, {"Gems", 0}, {"XP", 0}});
  // the saved village lacks the potion bought before the save (ItemCount 4)
  ExpectNumbers(at(165), {{"MapX", 100}, {"MapY", 100}, {"PlayerX", 200}, {"PlayerY", 300}, {"Gems", 7}, {"XP", 33},
                          {"ItemCount", 4}});
  EXPECT_EQ(slot(165, 0), 17);
  EXPECT_EQ(slot(165, 1), 6);
}

// From here on the disk takes no new folder (the log still gets its lines).
PLAYTHROUGH_ACTION(FillTheDisk) {
  platform::SetFileStepFilter([](platform::FileStep step, const std::string&, const std::string&) {
    return step != platform::FileStep::kMakeFolder;
  });
}

// A new game the full disk refuses says so and keeps the running game: the
// bread taken stays taken, the map in play is not read again from its file.
TEST(GameMenuPlaythrough, NewGameOnAFullDiskKeepsTheRunningGame) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("game_menu_full_disk");
  Gestures g(&run.input);
  g.Mouse(1, 128, 128);
  g.ButtonDown(6, "right");
  g.Mouse(8, 128, 106);
  g.ButtonUp(10, "right");
  g.Press(13, "F12");
  const int chosen = g.MenuChoice(15, Gestures::kNewGame, true);
  run.Set(0, "PlayerX", 115).Set(0, "PlayerY", 120).Call(12, "FillTheDisk");
  run.Dump(12).Dump(chosen + 5).Until(chosen + 5);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  ASSERT_EQ(result.At(12).List("Inventory")[0], 17);
  ASSERT_EQ(result.At(12).Number("ItemCount"), 5);
  const GlobalsDump& after = result.At(chosen + 5);
  ExpectNumbers(after, {{"MessageMode", 0}, {"ItemCount", 5}, {"PlayerX", 115}, {"MapX", 100}});
  EXPECT_EQ(after.Text("MessageText"), "Das neue Spiel kann nicht begonnen werden");
  EXPECT_EQ(after.List("Inventory")[0], 17);
  EXPECT_NE(result.log.find("new game: the initial maps were not all copied into "), std::string::npos) << result.log;
}

// C held from frame 1, the left button held from frame 2: speed at 129 XP,
// max HP from 109 twice (20, then 21), rows 0, 1, 8 and 14 with plenty of XP,
// then one more shot.
TEST(CharacterScreenPlaythrough, CostsStepsAndOnePurchaseEverySevenFrames) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("character_screen");
  Gestures g(&run.input);
  // the screen held open (C); rows are 32 pixels high from y 0
  g.KeyDown(1, "C");
  g.Mouse(1, 320, 74);  // row 2, speed
  g.ButtonDown(2, "left");
  g.Mouse(11, 320, 100);  // row 3, max HP
  // rows 0, 1, 8 and 14, eight frames each
  int f = 27;
  for (int y : {20, 40, 260, 470}) f = g.Mouse(f, 320, y) + 8;
  g.Mouse(f, 320, 230);  // row 7, the number of shots
  g.ButtonUp(60, "left");
  g.KeyUp(61, "C");
  run.Set(0, "XP", 129);
  run.Set(10, "MaxHP", 109).Set(10, "XP", 41);
  run.Set(26, "XP", 10000);
  const std::vector<int> dumps = {10, 11, 17, 18, 26, 34, 42, 50, 58, 59, 60, 65};
  for (int frame : dumps) run.Dump(frame);
  run.Capture(12).Capture(30).Until(65);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  auto at = [&](int frame) -> const GlobalsDump& { return result.At(frame); };

  ExpectNumbers(at(10), {{"XP", 129}, {"Speed", 3}});  // speed costs 130
  // max HP 109 costs 20, 110 costs 21; the held button buys again 7 frames later
  ExpectNumbers(at(11), {{"MaxHP", 110}, {"XP", 21}});
  EXPECT_DOUBLE_EQ(at(11).Number("HPRegen"), 0.011);
  EXPECT_EQ(at(17).Number("MaxHP"), 110);
  ExpectNumbers(at(18), {{"MaxHP", 111}, {"XP", 0}});
  EXPECT_EQ(at(26).Number("MaxHP"), 111) << "no XP left";
  // rows 0, 1 and from 8 on buy nothing
  for (int frame : {34, 42, 50, 58}) {
    SCOPED_TRACE(frame);
    ExpectNumbers(at(frame), {{"XP", 10000}, {"Speed", 3}, {"MagicDamage", 1}, {"MagicInterval", 15},
                              {"MagicSpeed", 4}, {"MagicCount", 3}});
  }
  // one more shot costs 130 and starts inactive, so nothing flies from (0, 0)
  ExpectNumbers(at(59), {{"MagicCount", 4}, {"XP", 9870}});
  for (int frame : {59, 65}) {
    EXPECT_EQ(at(frame).List("Shots.direction"), (std::vector<double>{-1, -1, -1, -1})) << frame;
    EXPECT_EQ(at(frame).List("Shots.x")[3], 0) << frame;
  }
  // the pointer's row lit red (row 3 at frame 12), no row lit for row 0 (frame 30)
  auto red = [&](int frame) { return result.Pixel(frame, 600, 110) & 0xFF; };
  EXPECT_GT(red(12), red(30) + 60);
}

}  // namespace

// F12 and Tab open and close their screen once a press, however long it is
// held: a tap, 9 frames (0.3 s, longer than the 7 frames of KeyCooldown) and 25
// frames when opening; when closing, held on past the cooldown the closing left,
// so that an unmarked press would reopen the screen. While the screen is open
// the hero does not walk; once it is closed he walks again.
TEST(GameMenuPlaythrough, HeldF12OrTabOpensAndClosesItsScreenOnce) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  struct Hold {
    const char* key;
    int openFrames, closeFrames;
  } const holds[] = {{"F12", 1, 1}, {"F12", 9, 12}, {"F12", 25, 25}, {"Tab", 1, 1}, {"Tab", 9, 12}, {"Tab", 25, 25}};
  Playthrough run("held_screen_keys");
  Gestures g(&run.input);
  run.Set(0, "PlayerX", 300).Set(0, "PlayerY", 300);
  struct Check {
    const Hold* hold;
    int openFrom, openTo;      // the hero held D here with the screen open
    int closedFrom, closedTo;  // and here, past the cooldown, after the closing press
  };
  std::vector<Check> checks;
  int f = 2;
  for (const Hold& hold : holds) {
    f = g.HoldKey(f, hold.key, hold.openFrames);
    Check check{&hold, f, f + 4, 0, 0};
    g.HoldKey(f + 1, "D", 3);
    const int closing = g.KeyDown(f + 10, hold.key);
    const int released = closing + hold.closeFrames;
    check.closedFrom = closing + 12;
    check.closedTo = check.closedFrom + 4;
    // the script goes forward in time: the closing key let go before or after the walk
    if (released <= check.closedFrom) g.KeyUp(released, hold.key);
    g.HoldKey(check.closedFrom + 1, "D", 3);
    if (released > check.closedFrom) g.KeyUp(released, hold.key);
    checks.push_back(check);
    f = std::max(released, check.closedTo) + 10;  // past the cooldown the closing left
    for (int frame : {check.openFrom, check.openTo, check.closedFrom, check.closedTo}) run.Dump(frame);
  }
  run.Until(f);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  for (const Check& check : checks) {
    SCOPED_TRACE(std::string(check.hold->key) + " held " + std::to_string(check.hold->openFrames) + " frames, then " +
                 std::to_string(check.hold->closeFrames));
    EXPECT_EQ(result.At(check.openTo).Number("PlayerX"), result.At(check.openFrom).Number("PlayerX"))
        << "the screen is open";
    EXPECT_EQ(result.At(check.closedTo).Number("PlayerX"), result.At(check.closedFrom).Number("PlayerX") + 9)
        << "the screen closed, stays closed, and the hero walks";
  }
}

// A key or a button struck and let go between two frames (a tool's key stroke,
// a tap during a slow frame) counts as a press: F12 opens the menu, a click on
// its new-game icon asks, Tab opens the editor and closes it again.
TEST(GameMenuPlaythrough, TapsBetweenTwoFramesOpenScreensAndChoose) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("taps_between_frames");
  Gestures g(&run.input);
  run.Set(0, "PlayerX", 300).Set(0, "PlayerY", 300);
  g.Tap(2, "F12");
  g.HoldKey(3, "D", 3);
  g.Mouse(8, 320, 176);  // on the new-game icon
  g.TapButton(10, "left");
  g.Answer(13, 450, 130, true);
  g.Tap(30, "Tab");
  g.HoldKey(31, "D", 3);
  g.Tap(40, "Tab");
  g.HoldKey(50, "D", 3);
  for (int frame : {2, 7, 20, 30, 35, 49, 54}) run.Dump(frame);
  run.Until(55);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  auto x = [&](int frame) { return result.At(frame).Number("PlayerX"); };
  EXPECT_EQ(x(7), x(2)) << "the menu is open: the hero does not walk";
  ExpectNumbers(result.At(20), {{"PlayerX", 307}, {"PlayerY", 430}});  // the new game asked for and begun
  EXPECT_EQ(x(35), x(30)) << "the editor is open";
  EXPECT_EQ(x(54), x(49) + 9) << "the editor closed, the hero walks";
}
