// The map editor and its pickers, run by the play-through driver on the start
// map: a session that paints, places, erases and saves, then plays on the edited
// map; and the key table's order, limits and cooldowns.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/playthrough.h"

namespace {

constexpr uint32_t kEditorBackground = 0x8000FF;

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string WholeFile(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The line of a cell value in a map file: 0 ground 0, 1 ground 1, 2 obstacle, 3 overlay.
size_t CellLine(int x, int y, int value) { return static_cast<size_t>((y * 40 + x) * 4 + value); }

// The layer chosen, its picker opened two frames later and clicked left at
// (x1, y1) at once and at (x2, y2) two frames on, then closed after two more.
void PickerClicks(Gestures& g, int frame, EditLayer layer, int x1, int y1, int x2, int y2) {
  g.Edit(frame, layer);
  g.OpenPicker(frame + 2);
  g.ClickAt(frame + 2, x1, y1, "left");
  g.ClickAt(frame + 4, x2, y2, "left");
  g.ClosePicker(frame + 6);
}

class EditorPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  }
};

TEST_F(EditorPlay, SessionPaintsPlacesSavesAndPlaysOnTheEditedMap) {
  Playthrough run("editor_session");
  Gestures g(&run.input);
  g.Mouse(0, 320, 240);
  g.Press(2, "Tab");
  // ground mode: the middle button picks the ground of cell (2, 2)
  g.ClickAt(4, 40, 40, "middle");
  // the tile picker: the right half of frame 7's cell, the pointer moved off before it closes
  g.Mouse(6, 120, 8);
  g.OpenPicker(6);
  g.Click(8, "left");
  g.Mouse(9, 320, 200);
  g.ClosePicker(10);
  // a drag over four cells of row 2, one cell a frame
  g.Mouse(12, 40, 40);
  g.ButtonDown(12, "left");
  for (int step = 1; step <= 3; ++step) g.Mouse(12 + step, 40 + 16 * step, 40);
  g.ButtonUp(16, "left");
  // Left Shift paints ground 1
  g.ShiftClickAt(18, 200, 40);
  // the right button erases one of the painted cells
  g.ClickAt(21, 88, 40, "right");
  // obstacle and overlay modes, the ground layers hidden and shown again
  g.Edit(23, Gestures::kObstacle);
  g.Edit(25, Gestures::kOverlay);
  g.Press(27, "Keypad2");
  g.Press(35, "Keypad2");
  // item mode: item 4 chosen, held left button places one every 7 frames
  g.Edit(37, Gestures::kItems);
  g.Pick(39, 72, 8);
  g.Mouse(47, 300, 200);
  g.HoldButton(47, "left", 8);
  // and Left Shift places one for sale
  g.ShiftClickAt(61, 340, 200);
  // both stacked items erased, one a frame
  g.Mouse(63, 300, 200);
  g.HoldButton(63, "right", 2);
  // NPC mode: NPC 15 chosen and placed
  g.Edit(66, Gestures::kNpcs);
  g.Pick(68, 8, 8);
  g.ClickAt(74, 400, 240, "left");
  // special mode: special tile 0 placed
  g.Edit(78, Gestures::kSpecials);
  g.ClickAt(84, 480, 100, "left");
  // ground mode with every button held at the far corner, beyond the map
  g.Edit(88, Gestures::kGround);
  g.Mouse(90, 640, 480);
  for (const char* button : {"left", "right", "middle"}) g.ButtonDown(90, button);
  for (const char* button : {"left", "right", "middle"}) g.ButtonUp(93, button);
  // saved, and back to the game
  g.Press(95, "F5");
  g.Mouse(97, 600, 20);
  g.Press(97, "Tab");
  for (int frame : {1, 2, 5, 9, 11, 22, 24, 26, 28, 36, 44, 47, 53, 54, 61, 63, 64, 71, 76, 93, 98}) run.Dump(frame);
  for (int frame : {3, 9, 20, 21, 24, 26, 28, 42, 48, 71, 77, 87, 91, 99}) run.Capture(frame);
  run.Until(99);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  const GlobalsDump& before = result.At(1);
  const int items = static_cast<int>(before.Number("ItemCount"));
  const int npcs = static_cast<int>(before.Number("NpcCount"));
  EXPECT_EQ(result.At(2).Number("KeyCooldown"), 6) << "the opening Tab does not close the editor";
  EXPECT_EQ(result.At(2).Number("EditorMode"), 0);

  // the middle button took the start map's ground 0 of cell (2, 2)
  const std::vector<std::string> original = FileLines(std::string(VALDREMO_GAME_DIR) + "/Initial Maps/100_100.map");
  ASSERT_GT(original.size(), CellLine(39, 29, 3));
  EXPECT_EQ(result.At(5).Number("EditorTile"), std::stod(original[CellLine(2, 2, 0)]));
  EXPECT_EQ(result.At(9).Number("EditorTile"), 7.5) << "the picker keeps the fraction of the cell";
  EXPECT_EQ(result.At(11).Number("EditorTile"), 7.5);

  EXPECT_EQ(result.At(22).Number("EditorMode"), 0);
  EXPECT_EQ(result.At(24).Number("EditorMode"), 1);
  EXPECT_EQ(result.At(26).Number("EditorMode"), 2);
  EXPECT_EQ(result.At(28).Number("ShowGround"), 0);
  EXPECT_EQ(result.At(36).Number("ShowGround"), 1);

  // item picker: item 4; one item at once and one 7 frames later, then one for sale
  EXPECT_EQ(result.At(44).Number("EditorItem"), 4);
  EXPECT_EQ(result.At(47).Number("ItemCount"), items + 1);
  EXPECT_EQ(result.At(53).Number("ItemCount"), items + 1);
  EXPECT_EQ(result.At(54).Number("ItemCount"), items + 2);
  EXPECT_EQ(result.At(61).Number("ItemCount"), items + 3);
  EXPECT_EQ(result.At(61).List("MapItems.value").back(), 1);
  // the eraser takes one of the stacked items a frame
  EXPECT_EQ(result.At(63).Number("ItemCount"), items + 2);
  EXPECT_EQ(result.At(64).Number("ItemCount"), items + 1);

  // NPC 15 with its four drawn values
  EXPECT_EQ(result.At(71).Number("EditorNpc"), 15);
  const GlobalsDump& placed = result.At(76);
  ASSERT_EQ(placed.Number("NpcCount"), npcs + 1);
  EXPECT_EQ(placed.List("NPC.scriptNo")[npcs], 15);
  const double v0 = placed.List("NPC.values0")[npcs], v1 = placed.List("NPC.values1")[npcs];
  const double v2 = placed.List("NPC.values2")[npcs], v3 = placed.List("NPC.values3")[npcs];
  EXPECT_TRUE(v0 >= 0 && v0 <= 3 && v0 == static_cast<int>(v0)) << v0;
  EXPECT_TRUE(v1 == 0 || v1 == 6 || v1 == 9) << v1;
  EXPECT_TRUE(v2 >= 15 && v2 <= 30 && v2 == static_cast<int>(v2)) << v2;
  EXPECT_TRUE(v3 >= 0 && v3 <= 2 && v3 == static_cast<int>(v3)) << v3;
  EXPECT_EQ(placed.List("NPC.values4")[npcs], 0);

  // the buttons at (640, 480) change nothing
  EXPECT_EQ(result.At(93).Number("MouseX"), 640);
  EXPECT_EQ(result.At(93).Number("EditorTile"), 7.5);

  // F5: the same file in both folders, holding the edits
  const std::string initialPath = result.folder + "/game/Initial Maps/100_100.map";
  EXPECT_EQ(WholeFile(initialPath), WholeFile(result.folder + "/game/Maps/100_100.map"));
  const std::vector<std::string> saved = FileLines(initialPath);
  ASSERT_GT(saved.size(), CellLine(39, 29, 3));
  for (int x : {2, 3, 4}) EXPECT_EQ(saved[CellLine(x, 2, 0)], "7.5") << x;
  EXPECT_EQ(saved[CellLine(5, 2, 0)], "0");
  EXPECT_EQ(saved[CellLine(6, 2, 0)], original[CellLine(6, 2, 0)]);
  EXPECT_EQ(saved[CellLine(12, 2, 1)], "7.5");
  EXPECT_EQ(saved[CellLine(12, 2, 0)], original[CellLine(12, 2, 0)]);
  for (size_t line = CellLine(39, 29, 0); line <= CellLine(39, 29, 3); ++line) EXPECT_EQ(saved[line], original[line]);
  const size_t itemsAt = 4800;
  ASSERT_EQ(saved[itemsAt], std::to_string(items + 1));
  const size_t newItem = itemsAt + 1 + 4 * items;
  EXPECT_EQ(std::vector<std::string>(saved.begin() + newItem, saved.begin() + newItem + 4),
            (std::vector<std::string>{"4", "332", "192", "1"}));
  const size_t npcsAt = newItem + 4;
  ASSERT_EQ(saved[npcsAt], std::to_string(npcs + 1));
  const size_t newNpc = npcsAt + 1 + 13 * npcs;
  EXPECT_EQ(std::vector<std::string>(saved.begin() + newNpc, saved.begin() + newNpc + 3),
            (std::vector<std::string>{"15", "400", "240"}));
  const size_t spcsAt = newNpc + 13;
  const int spcs = std::stoi(saved[spcsAt]);
  ASSERT_GE(spcs, 1);
  const size_t newSpc = spcsAt + 1 + 13 * (spcs - 1);
  ASSERT_EQ(saved.size(), newSpc + 13);
  EXPECT_EQ(std::vector<std::string>(saved.begin() + newSpc, saved.begin() + newSpc + 5),
            (std::vector<std::string>{"0", "480", "100", "1", "0"}));

  // Tab: the game goes on with the edited map, the painted cells drawn as frame 7
  const GlobalsDump& playing = result.At(98);
  EXPECT_EQ(playing.Number("ItemCount"), items + 1);
  EXPECT_EQ(playing.Number("NpcCount"), npcs + 1);
  EXPECT_EQ(playing.Number("MapX"), 100);
  EXPECT_EQ(playing.Number("KeyCooldown"), 6);
  // cell (2, 2) holds nothing but its ground 0, frame 7 as the picker shows it
  for (int value : {1, 2, 3}) ASSERT_EQ(original[CellLine(2, 2, value)], "0");
  int changedByPaint = 0;
  for (int dy : {3, 9, 14})
    for (int dx : {1, 8, 15}) {
      const uint32_t tile7 = result.Pixel(9, 112 + dx, dy);
      EXPECT_EQ(result.Pixel(99, 32 + dx, 32 + dy), tile7) << dx << "," << dy;
      changedByPaint += result.Pixel(3, 32 + dx, 32 + dy) != tile7;
    }
  EXPECT_GT(changedByPaint, 0);
  // the pickers and the hidden ground show the editor's background
  EXPECT_EQ(result.Pixel(9, 320, 300), kEditorBackground);
  EXPECT_EQ(result.Pixel(42, 400, 100), kEditorBackground);
  EXPECT_EQ(result.Pixel(71, 400, 100), kEditorBackground);
}

TEST_F(EditorPlay, KeyTableOrderLimitsCooldownsAndPickerChoices) {
  Playthrough run("editor_keys");
  Gestures g(&run.input);
  g.Press(2, "Tab");
  // several mode keys down: the last in the table wins
  for (const char* key : {"Keypad3", "Keypad6", "Keypad9"}) g.KeyDown(4, key);
  g.KeyUp(5, "Keypad9");
  g.KeyUp(6, "Keypad6");
  g.KeyUp(7, "Keypad3");
  for (const char* key : {"Keypad7", "Keypad1"}) g.KeyDown(7, key);
  for (const char* key : {"Keypad7", "Keypad1"}) g.KeyUp(8, key);
  // several digits: the highest wins, 0 loses to all
  for (const char* key : {"0", "3", "8"}) g.KeyDown(9, key);
  g.KeyUp(10, "8");
  g.KeyUp(11, "3");
  g.KeyUp(12, "0");
  // two toggles held: the first acts, its cooldown blocks the second, and it acts again 7 frames on
  for (const char* key : {"Keypad8", "Keypad5"}) g.KeyDown(13, key);
  for (const char* key : {"Keypad8", "Keypad5"}) g.KeyUp(21, key);
  // Up at MapY 0 and Left at MapX 0 do nothing; Down goes on
  g.Press(28, "Up");
  g.Press(29, "Left");
  g.Press(30, "Down");
  // item picker: beyond the shown items is no item, and so is no click
  PickerClicks(g, 38, Gestures::kItems, 72, 8, 330, 8);
  g.OpenPicker(46);
  g.ClickAt(46, 72, 8, "left");
  g.ClosePicker(48);
  g.Press(50, "Space");
  // tile picker: beyond the shown tiles is tile 0; the right button fills ground 0
  g.Edit(52, Gestures::kGround);
  g.OpenPicker(54);
  g.ClickAt(54, 600, 20, "left");
  g.Mouse(56, 40, 0);
  for (const char* button : {"left", "right"}) g.ButtonDown(56, button);
  g.ClosePicker(58);
  for (const char* button : {"left", "right"}) g.ButtonUp(59, button);
  g.Press(61, "F5");
  // NPC picker: a click beside the strips keeps the NPC; strip 19 is taken
  PickerClicks(g, 63, Gestures::kNpcs, 300, 300, 150, 5);
  // special mode: the right button removes every special tile, wherever it is
  g.Edit(71, Gestures::kSpecials);
  g.ClickAt(72, 100, 100, "left");
  g.ClickAt(80, 500, 400, "left");
  g.ClickAt(82, 300, 300, "right");
  for (int frame :
       {4, 5, 6, 7, 9, 10, 11, 13, 14, 19, 20, 27, 28, 29, 30, 41, 43, 45, 47, 49, 51, 55, 58, 59, 66, 70, 81, 82})
    run.Dump(frame);
  run.Set(27, "MapY", 0).Set(28, "MapX", 0);
  run.Capture(57).Capture(67);
  run.Until(82);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  auto number = [&result](int frame, const char* name) { return result.At(frame).Number(name); };

  EXPECT_EQ(number(4, "EditorMode"), 5);
  EXPECT_EQ(number(5, "EditorMode"), 4);
  EXPECT_EQ(number(6, "EditorMode"), 3);
  EXPECT_EQ(number(7, "EditorMode"), 0);
  EXPECT_EQ(number(9, "EditorSpc"), 8);
  EXPECT_EQ(number(10, "EditorSpc"), 3);
  EXPECT_EQ(number(11, "EditorSpc"), 0);

  EXPECT_EQ(number(13, "ShowOverlay"), 0);
  EXPECT_EQ(number(13, "ShowObstacle"), 1);
  EXPECT_EQ(number(13, "KeyCooldown"), 7);
  EXPECT_EQ(number(14, "ShowOverlay"), 0);
  EXPECT_EQ(number(19, "ShowOverlay"), 0);
  EXPECT_EQ(number(20, "ShowOverlay"), 1);
  EXPECT_EQ(number(20, "ShowObstacle"), 1);

  const double startItems = number(27, "ItemCount");
  EXPECT_GT(startItems, 0);
  for (int frame : {28, 29}) {
    EXPECT_EQ(number(frame, "MapY"), 0) << frame;
    EXPECT_EQ(number(frame, "KeyCooldown"), 0) << frame;
    EXPECT_EQ(number(frame, "ItemCount"), startItems) << frame;
  }
  EXPECT_EQ(number(29, "MapX"), 0);
  EXPECT_EQ(number(30, "MapY"), 1);
  EXPECT_EQ(number(30, "KeyCooldown"), 7);
  EXPECT_EQ(number(30, "ItemCount"), 0) << "map (0, 1) has no file";
  EXPECT_EQ(number(30, "SaveOnLeave"), 0);

  EXPECT_EQ(number(41, "EditorMode"), 3);
  EXPECT_EQ(number(45, "EditorItem"), -1) << "the click beyond the items came last";
  EXPECT_EQ(number(49, "EditorItem"), 4);
  EXPECT_EQ(number(51, "EditorItem"), -1) << "no click";

  EXPECT_EQ(number(55, "EditorTile"), 0);
  EXPECT_EQ(number(58, "EditorTile"), 2.5) << "the left button was still down when Space went";
  EXPECT_EQ(number(59, "EditorTile"), 2.5);
  const std::string saved = result.folder + "/game/Initial Maps/0_1.map";
  EXPECT_EQ(WholeFile(saved), WholeFile(result.folder + "/game/Maps/0_1.map"));
  const std::vector<std::string> lines = FileLines(saved);
  ASSERT_EQ(lines.size(), 4803u);
  int filled = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) filled += lines[CellLine(x, y, 0)] == "2.5";
  EXPECT_EQ(filled, 1200);

  EXPECT_EQ(number(66, "EditorNpc"), -1);
  EXPECT_EQ(number(70, "EditorNpc"), 19);
  EXPECT_EQ(number(81, "SpcCount"), 2);
  EXPECT_EQ(number(82, "SpcCount"), 0);
  EXPECT_TRUE(result.At(82).List("Spc.scriptNo").empty());
  // the tile picker shows frames 0..75 in two rows
  EXPECT_NE(result.Pixel(57, 120, 8), kEditorBackground);
  for (int x : {584, 600, 632}) EXPECT_EQ(result.Pixel(57, x, 24), kEditorBackground) << x;
}

}  // namespace
