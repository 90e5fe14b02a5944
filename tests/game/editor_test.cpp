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

class EditorPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!PlaythroughsAvailable(&why)) GTEST_SKIP() << why;
  }
};

TEST_F(EditorPlay, SessionPaintsPlacesSavesAndPlaysOnTheEditedMap) {
  Playthrough run("editor_session");
  run.input =
      "frame 0\nmouse 320 240\n"
      "frame 2\npress Tab\n"
      // ground mode: the middle button picks the ground of cell (2, 2)
      "frame 4\nmouse 40 40\nclick middle\n"
      // the tile picker: the right half of frame 7's cell
      "frame 6\nmouse 120 8\nkey Space down\n"
      "frame 8\nclick left\n"
      "frame 9\nmouse 320 200\n"
      "frame 10\nkey Space up\n"
      // a drag over four cells of row 2, one cell a frame
      "frame 12\nmouse 40 40\nbutton left down\n"
      "frame 13\nmouse 56 40\n"
      "frame 14\nmouse 72 40\n"
      "frame 15\nmouse 88 40\n"
      "frame 16\nbutton left up\n"
      // Left Shift paints ground 1
      "frame 18\nmouse 200 40\nkey LeftShift down\nclick left\n"
      "frame 19\nkey LeftShift up\n"
      // the right button erases one of the painted cells
      "frame 21\nmouse 88 40\nclick right\n"
      // obstacle and overlay modes, the ground layers hidden and shown again
      "frame 23\npress Keypad4\n"
      "frame 25\npress Keypad7\n"
      "frame 27\npress Keypad2\n"
      "frame 35\npress Keypad2\n"
      // item mode: item 4 chosen, held left button places one every 7 frames
      "frame 37\npress Keypad3\n"
      "frame 39\nmouse 72 8\nkey Space down\n"
      "frame 41\nclick left\n"
      "frame 43\nkey Space up\n"
      "frame 47\nmouse 300 200\nbutton left down\n"
      "frame 55\nbutton left up\n"
      "frame 61\nmouse 340 200\nkey LeftShift down\nclick left\n"
      "frame 62\nkey LeftShift up\n"
      // both stacked items erased, one a frame
      "frame 63\nmouse 300 200\nbutton right down\n"
      "frame 65\nbutton right up\n"
      // NPC mode: NPC 15 chosen and placed
      "frame 66\npress Keypad6\n"
      "frame 68\nmouse 8 8\nkey Space down\n"
      "frame 70\nclick left\n"
      "frame 72\nkey Space up\n"
      "frame 74\nmouse 400 240\nclick left\n"
      // special mode: special tile 0 placed
      "frame 78\npress Keypad9\n"
      "frame 84\nmouse 480 100\nclick left\n"
      // ground mode with every button held at the far corner, beyond the map
      "frame 88\npress Keypad1\n"
      "frame 90\nmouse 640 480\nbutton left down\nbutton right down\nbutton middle down\n"
      "frame 93\nbutton left up\nbutton right up\nbutton middle up\n"
      "frame 95\npress F5\n"
      "frame 97\nmouse 600 20\npress Tab\n";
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
  run.input =
      "frame 2\npress Tab\n"
      // several mode keys down: the last in the table wins
      "frame 4\nkey Keypad3 down\nkey Keypad6 down\nkey Keypad9 down\n"
      "frame 5\nkey Keypad9 up\n"
      "frame 6\nkey Keypad6 up\n"
      "frame 7\nkey Keypad3 up\nkey Keypad7 down\nkey Keypad1 down\n"
      "frame 8\nkey Keypad7 up\nkey Keypad1 up\n"
      // several digits: the highest wins, 0 loses to all
      "frame 9\nkey 0 down\nkey 3 down\nkey 8 down\n"
      "frame 10\nkey 8 up\n"
      "frame 11\nkey 3 up\n"
      "frame 12\nkey 0 up\n"
      // two toggles held: the first acts, its cooldown blocks the second, and it acts again 7 frames on
      "frame 13\nkey Keypad8 down\nkey Keypad5 down\n"
      "frame 21\nkey Keypad8 up\nkey Keypad5 up\n"
      // Up at MapY 0 and Left at MapX 0 do nothing; Down goes on
      "frame 28\npress Up\n"
      "frame 29\npress Left\n"
      "frame 30\npress Down\n"
      // item picker: beyond the shown items is no item, and so is no click
      "frame 38\npress Keypad3\n"
      "frame 40\nkey Space down\nmouse 72 8\nclick left\n"
      "frame 42\nmouse 330 8\nclick left\n"
      "frame 44\nkey Space up\n"
      "frame 46\nkey Space down\nmouse 72 8\nclick left\n"
      "frame 48\nkey Space up\n"
      "frame 50\npress Space\n"
      // tile picker: beyond the shown tiles is tile 0; the right button fills ground 0
      "frame 52\npress Keypad1\n"
      "frame 54\nkey Space down\nmouse 600 20\nclick left\n"
      "frame 56\nmouse 40 0\nbutton left down\nbutton right down\n"
      "frame 58\nkey Space up\n"
      "frame 59\nbutton left up\nbutton right up\n"
      "frame 61\npress F5\n"
      // NPC picker: a click beside the strips keeps the NPC; strip 19 is taken
      "frame 63\npress Keypad6\n"
      "frame 65\nkey Space down\nmouse 300 300\nclick left\n"
      "frame 67\nmouse 150 5\nclick left\n"
      "frame 69\nkey Space up\n"
      // special mode: the right button removes every special tile, wherever it is
      "frame 71\npress Keypad9\n"
      "frame 72\nmouse 100 100\nclick left\n"
      "frame 80\nmouse 500 400\nclick left\n"
      "frame 82\nmouse 300 300\nclick right\n";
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
