// Play-throughs of the items: the whole quest chain from a new game (buying,
// taking, the knife on the dead pig, the incinerator, combining in the
// inventory, the knight's key), and the shop's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/globals.h"
#include "tests/game/dump_checks.h"
#include "tests/game/playthrough.h"

namespace {

using Slots = std::vector<double>;

Slots FirstSlots(const GlobalsDump& dump, size_t n) {
  std::vector<double> all = dump.List("Inventory");
  return Slots(all.begin(), all.begin() + std::min(n, all.size()));
}

bool Holds(const std::vector<double>& list, double value) {
  for (double v : list)
    if (v == value) return true;
  return false;
}

// With Space held the inventory slot at slotX is chosen to combine, then used
// on (x, y) with a left click; the answer is closed with a right click.
void CombineSlotOnto(Gestures& g, int frame, int slotX, int x, int y, int closeFrame) {
  g.KeyDown(frame, "Space");
  int f = g.ChooseAction(frame + 1, slotX, 168, Gestures::kCombine);
  g.KeyUp(f + 2, "Space");
  g.Mouse(frame + 11, x, y);
  g.Click(frame + 13, "left");
  g.Click(closeFrame, "right");
}

TEST(ItemsPlaythrough, QuestChainFromANewGame) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("items_quest");
  Gestures g(&run.input);
  // village: the potion (418, 352) on the market table, bought for 5 gems
  g.ChooseAction(2, 426, 360, Gestures::kTake);
  g.AnswerShop(12, true);
  // west to the farm
  g.HoldKey(19, "A", 1);
  // the knife (236, 180), free
  g.ChooseAction(23, 244, 188, Gestures::kTake);
  // the pig shot dead, its message closed
  g.Mouse(32, 430, 205);
  g.Click(34, "left");
  g.Click(62, "right");
  // the knife (slot 1) combined in the inventory and cut into the dead pig
  CombineSlotOnto(g, 66, 264, 430, 205, 98);
  // the bristles (404, 200) taken, the pointer clear of the pig
  g.ChooseAction(100, 410, 207, Gestures::kTake);
  // east through the village to the tower
  g.HoldKey(111, "D", 2);
  g.HoldKey(115, "D", 2);
  // the herb wine (324, 190), free
  g.Mouse(119, 332, 198);
  g.ButtonDown(121, "right");
  g.Mouse(122, 332, 176);
  g.ButtonUp(124, "right");
  // the bristles (slot 2) into the incinerator
  CombineSlotOnto(g, 127, 280, 468, 313, 158);
  // in the inventory the ash (slot 2) combined with the herb wine (slot 3)
  g.KeyDown(160, "Space");
  int f = g.ChooseAction(161, 280, 168, Gestures::kCombine);
  g.Mouse(f + 2, 296, 168);
  g.Click(171, "left");
  g.Click(190, "right");
  g.KeyUp(192, "Space");
  // west to the village, north to the castle gate
  g.HoldKey(195, "A", 1);
  g.HoldKey(199, "W", 1);
  // the sleeping draught (slot 3) given to the knight
  CombineSlotOnto(g, 203, 296, 344, 244, 234);
  // the key (337, 258) taken, the pointer below the dozing knight
  g.ChooseAction(236, 345, 268, Gestures::kTake);
  run.Set(0, "PlayerX", 405).Set(0, "PlayerY", 345).Set(0, "Gems", 5);
  run.Set(18, "PlayerX", 2).Set(18, "PlayerY", 200);
  run.Set(22, "PlayerX", 231).Set(22, "PlayerY", 180);
  run.Set(31, "PlayerX", 400).Set(31, "PlayerY", 240);
  run.Set(64, "PlayerX", 412).Set(64, "PlayerY", 214);
  run.Set(110, "PlayerX", 622).Set(110, "PlayerY", 240);
  run.Set(114, "PlayerX", 622);
  run.Set(118, "PlayerX", 319).Set(117, "PlayerY", 190);
  run.Set(126, "PlayerX", 420).Set(126, "PlayerY", 320);
  run.Set(194, "PlayerX", 2).Set(194, "PlayerY", 240);
  run.Set(198, "PlayerX", 300).Set(198, "PlayerY", 2);
  run.Set(202, "PlayerX", 330).Set(202, "PlayerY", 250);
  const std::vector<int> dumps = {1, 10, 15, 19, 31, 43, 74, 79, 108, 115, 126, 135, 150, 180, 190, 199, 211, 220, 244};
  for (int frame : dumps) run.Dump(frame);
  for (int frame : {13, 45, 70, 85, 150, 170, 175, 220, 237, 244}) run.Capture(frame);
  run.Until(244);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  auto mapItems = [&](int frame) { return result.At(frame).List("MapItems.itemNo"); };
  auto slots = [&](int frame) { return FirstSlots(result.At(frame), 4); };

  // the potion, for sale on the market table, bought with exactly its price
  EXPECT_EQ(result.At(1).Number("Gems"), 5);
  EXPECT_EQ(mapItems(1)[0], 6);
  EXPECT_EQ(result.At(1).List("MapItems.value")[0], 1);
  EXPECT_EQ(result.At(10).Number("ShopItem"), 0) << "the take asks the shop";
  EXPECT_EQ(slots(15), (Slots{6, -1, -1, -1}));
  EXPECT_EQ(result.At(15).Number("Gems"), 0);
  EXPECT_EQ(result.At(15).Number("ItemCount"), 5);
  EXPECT_FALSE(Holds(mapItems(15), 6));

  // the farm: the knife taken, the pig shot dead
  EXPECT_EQ(result.At(19).Number("MapX"), 99);
  EXPECT_TRUE(Holds(mapItems(19), 2));
  EXPECT_EQ(slots(31), (Slots{6, 2, -1, -1}));
  EXPECT_FALSE(Holds(mapItems(31), 2));
  EXPECT_EQ(result.At(31).Number("ItemCount"), 2);
  ExpectNumbers(result.At(43), {{"MessageMode", 1}, {"MessageFileNo", 17}});
  EXPECT_EQ(result.At(43).List("Spc.values0")[0], 0) << "dead";

  // the knife, picked up in the inventory's item menu, cut into the dead pig
  ExpectNumbers(result.At(74), {{"Combining", 1}, {"CombineSlot", 1}});
  const GlobalsDump& cut = result.At(79);
  ExpectNumbers(cut, {{"MessageFileNo", 16}, {"Combining", 0}});
  EXPECT_TRUE(Holds(cut.List("MapItems.itemNo"), 11)) << "the bristles lie beside the pig";
  EXPECT_EQ(slots(79), (Slots{6, 2, -1, -1})) << "the knife is kept";
  EXPECT_EQ(slots(108), (Slots{6, 2, 11, -1}));
  EXPECT_FALSE(Holds(mapItems(108), 11));

  // the tower: the herb wine taken, the bristles burnt to ash
  EXPECT_EQ(result.At(115).Number("MapX"), 101);
  EXPECT_EQ(slots(126), (Slots{6, 2, 11, 7}));
  EXPECT_EQ(result.At(135).Number("CombineSlot"), 2);
  EXPECT_EQ(slots(150), (Slots{6, 2, 12, 7}));
  ExpectNumbers(result.At(150), {{"MessageFileNo", 14}, {"MessageMode", 1}});

  // ash and herb wine combined inside the inventory; its message shows there
  EXPECT_EQ(slots(180), (Slots{6, 2, -1, 15}));
  ExpectNumbers(result.At(180), {{"MessageMode", 1}, {"MessageFileNo", 1}, {"Combining", 0}});
  EXPECT_EQ(result.At(190).Number("MessageMode"), -1);

  // the castle gate: the sleeping draught given, the key dropped and taken
  ExpectNumbers(result.At(199), {{"MapX", 100}, {"MapY", 99}});
  EXPECT_EQ(result.At(211).Number("CombineSlot"), 3);
  const GlobalsDump& asleep = result.At(220);
  EXPECT_EQ(asleep.Number("MessageFileNo"), 13);
  EXPECT_EQ(asleep.List("NPC.scriptNo")[0], 19);
  EXPECT_EQ(slots(220), (Slots{6, 2, -1, -1}));
  EXPECT_TRUE(Holds(asleep.List("MapItems.itemNo"), 19));
  EXPECT_EQ(slots(244), (Slots{6, 2, 19, -1}));
  EXPECT_FALSE(Holds(mapItems(244), 19));
  EXPECT_EQ(result.At(244).Number("Gems"), 0);
}

PLAYTHROUGH_ACTION(FillInventory) {
  for (int i = 0; i < 100; ++i) Inventory(i) = 3;
}

// The market's potion (price 5, index 0) offered four times: no; yes with 4
// gems; yes with exactly 5; then the map (price 4) with 10 gems and no free slot.
TEST(ItemsPlaythrough, ShopAnswers) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("items_shop");
  Gestures g(&run.input);
  // no, then yes without the gems for it, its message closed
  g.AnswerShop(4, false);
  g.AnswerShop(12, true);
  g.Click(32, "right");
  // yes twice more, the pointer still on it
  g.Click(40, "left");
  g.Click(48, "left");
  run.Set(1, "Gems", 5).Set(1, "ShopItem", 0);
  run.Set(10, "Gems", 4).Set(10, "ShopItem", 0);
  run.Set(36, "Gems", 5).Set(36, "ShopItem", 0);
  run.Call(44, "FillInventory").Set(44, "Gems", 10).Set(44, "ShopItem", 0);
  for (int frame : {1, 3, 8, 16, 34, 42, 50}) run.Dump(frame);
  run.Capture(3).Capture(16).Until(50);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;

  const GlobalsDump& before = result.At(1);
  ASSERT_EQ(before.List("MapItems.itemNo")[0], 6);
  ASSERT_EQ(before.List("MapItems.itemNo")[1], 8);
  EXPECT_EQ(result.At(3).Number("ShopItem"), 0) << "the question is open";

  struct Case {
    const char* what;
    int frame;
    double gems, itemCount, firstItem, firstValue, slot0;
  } const cases[] = {
      {"no", 8, 5, 6, 6, 1, -1},
      {"not enough gems", 34, 4, 6, 6, 1, -1},
      {"exact gems", 42, 0, 5, 8, 1, 6},
      {"full inventory", 50, 6, 5, 8, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GlobalsDump& after = result.At(c.frame);
    ExpectNumbers(after, {{"Gems", c.gems}, {"ItemCount", c.itemCount}, {"ShopItem", -1}, {"MessageMode", -1}});
    EXPECT_EQ(after.List("MapItems.itemNo")[0], c.firstItem);
    EXPECT_EQ(after.List("MapItems.value")[0], c.firstValue);
    EXPECT_EQ(after.List("Inventory")[0], c.slot0);
  }
  ExpectNumbers(result.At(16), {{"MessageMode", 0}, {"MessageFileNo", 0}});
  EXPECT_EQ(result.At(16).Text("MessageText"), "Du hast nicht genug Gems");
  EXPECT_EQ(result.At(50).List("Inventory")[99], 3) << "the paid item found no slot";
}

PLAYTHROUGH_ACTION(StockInventory) {
  Inventory(0) = 6;
  Inventory(5) = 7;
  Combining = 1;
  CombineSlot = 5;
  HP = 50;
}

// The inventory at its edges: the grid's borders, a right click on an empty
// slot, the potion used from the item menu, the combine icon's cooldown.
TEST(ItemsPlaythrough, InventoryGridEdgesItemMenuAndCooldown) {
  std::string why;
  ASSERT_TRUE(PlaythroughsAvailable(&why)) << why;
  Playthrough run("items_inventory");
  Gestures g(&run.input);
  // the inventory held open (Space), the pointer beside the grid and on its corners
  g.Mouse(1, 239, 168);
  g.KeyDown(1, "Space");
  g.Mouse(3, 400, 168);
  g.Mouse(4, 240, 160);
  g.Mouse(5, 399, 319);
  // a right click on an empty slot
  g.Mouse(6, 248, 184);
  g.Click(7, "right");
  // the potion in slot 0: its menu's use icon
  g.Mouse(9, 248, 168);
  g.ChooseIcon(10, 248, 168, Gestures::kUse);
  g.Click(32, "right");
  // the herb wine in slot 5: its menu's combine icon, then a right click too soon
  g.Mouse(35, 328, 168);
  int f = g.ChooseIcon(36, 328, 168, Gestures::kCombine);
  g.Click(f + 2, "right");
  g.KeyUp(50, "Space");
  run.Call(0, "StockInventory");
  const std::vector<int> dumps = {2, 3, 4, 5, 7, 8, 16, 34, 41, 43, 51};
  for (int frame : dumps) run.Dump(frame);
  run.Capture(5).Capture(12).Capture(16).Capture(45).Until(52);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  auto at = [&](int frame) -> const GlobalsDump& { return result.At(frame); };

  // x 239 and 400 lie beside the grid, (240, 160) and (399, 319) on its corners
  EXPECT_EQ(at(2).Number("HoverIndex"), -1);
  EXPECT_EQ(at(3).Number("HoverIndex"), -1);
  EXPECT_EQ(at(4).Number("HoverIndex"), 0);
  EXPECT_EQ(at(5).Number("HoverIndex"), 99);
  EXPECT_EQ(at(7).Number("HoverIndex"), 10);
  EXPECT_EQ(at(8).Number("Combining"), 0) << "a right click on an empty slot ends combining";
  // the potion used from the item menu: its message at once, inside the inventory
  const GlobalsDump& used = at(16);
  EXPECT_EQ(used.Number("MessageMode"), 0);
  EXPECT_EQ(used.Text("MessageText"), "Der Trunk st\xE4rkt dich ein wenig");
  EXPECT_EQ(used.List("Inventory")[0], -1);
  EXPECT_DOUBLE_EQ(used.Number("HP") - at(2).Number("HP"), 10);
  EXPECT_EQ(at(34).Number("MessageMode"), -1);
  // the combine icon holds right clicks off for 7 passes
  ExpectNumbers(at(41), {{"Combining", 1}, {"CombineSlot", 5}});
  EXPECT_GT(at(41).Number("KeyCooldown"), 0);
  EXPECT_EQ(at(43).Number("Combining"), 1);
  // leaving the inventory does not end combining
  EXPECT_EQ(at(51).Number("Combining"), 1);
  EXPECT_EQ(at(51).List("Inventory")[5], 7);
}

}  // namespace
