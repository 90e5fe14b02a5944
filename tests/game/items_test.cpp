// Item actions: every action on a map item within and beyond its reach, using
// and combining carried items, and the item loop's hover, price text and the
// step back after a take.
#include <gtest/gtest.h>

#include <string>

#include "game/globals.h"
#include "game/items.h"
#include "runtime/screen/commands.h"
#include "tests/game/script_fixture.h"

namespace {

using namespace scripttest;

constexpr double kX = 200, kY = 200;
constexpr uint32_t kItemColour = 0x2080F0;

const char kNotInReach[] = "text Der Gegenstand ist nicht in Reichweite";
const char kOnlyInInventory[] = "text Nur im Inventar !";
const char kDoNotKnow[] = "text Du weisst nicht was du damit anstellen sollst";

class ItemsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    if (!screen) return;
    LoadStrip(kSpriteItems, 16, 16, 20, [](int, int, int) { return kItemColour; });
    ItemAtt.Dim(20);
    for (int i = 0; i < 20; ++i) {
      ItemAtt(i).name = RtString("Ding") + RtString(i);
      ItemAtt(i).takeable = i == 18 ? 0 : 1;
      ItemAtt(i).price = i + 1;
    }
    ShopItem = -1;
    MessageMode = -1;
  }
  void TearDown() override {
    if (screen) screen->FreeSprite(kSpriteItems);
    ScriptTest::TearDown();
  }
  // Map items of these numbers at (kX + 40 i, kY).
  static void LayItems(std::initializer_list<double> numbers) {
    ItemCount = static_cast<double>(numbers.size());
    MapItems.Dim(static_cast<int>(numbers.size()));
    int i = 0;
    for (double n : numbers) {
      MapItems(i).itemNo = n;
      MapItems(i).x = kX + 40 * i;
      MapItems(i).y = kY;
      ++i;
    }
  }
};

TEST_F(ItemsTest, MapItemActionDistanceTable) {
  if (!screen) return;
  struct Row {
    double item, value, state, distance;
    bool fullInventory;
    std::string answer;
    double itemCountAfter, slot0After, shopItem;
  } const rows[] = {
      // take: within 32 pixels centre to centre, 32 itself is too far
      {3, 0, 1, 31.9, false, "none", 0, 3, -1},
      {3, 0, 1, 32, false, kNotInReach, 1, -1, -1},
      // an untakeable item says so whether far or for sale
      {18, 0, 1, 0, false, "text Das kannst du nicht aufnehmen", 1, -1, -1},
      {18, 1, 1, 100, false, "text Das kannst du nicht aufnehmen", 1, -1, -1},
      // for sale: the shop is asked for, nothing taken yet
      {9, 1, 1, 10, false, "none", 1, -1, 0},
      {9, 1, 1, 40, false, kNotInReach, 1, -1, -1},
      // a full inventory takes nothing and says nothing
      {3, 0, 1, 0, true, "none", 1, 7, -1},
      {3, 0, 3, 0, false, "text Der Gegenstand schweigt dich an", 1, -1, -1},
      // use on the map: only the old map (8) answers, and only within reach
      {8, 0, 4, 31, false, "file 0", 1, -1, -1},
      {8, 0, 4, 40, false, "none", 1, -1, -1},
      {0, 0, 4, 0, false, kOnlyInInventory, 1, -1, -1},
      {5, 0, 4, 0, false, kOnlyInInventory, 1, -1, -1},
      {6, 0, 4, 0, false, kOnlyInInventory, 1, -1, -1},
      {9, 0, 4, 100, false, kOnlyInInventory, 1, -1, -1},
      {3, 0, 4, 100, false, kDoNotKnow, 1, -1, -1},
      // a state that is no action stays and does nothing
      {3, 0, 5, 0, false, "none", 1, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("item " + std::to_string(static_cast<int>(row.item)) + " state " +
                 std::to_string(static_cast<int>(row.state)) + " at " + std::to_string(row.distance));
    LayItems({row.item});
    MapItems(0).value = row.value;
    MapItems(0).state = row.state;
    for (int i = 0; i < 100; ++i) Inventory(i) = row.fullInventory ? 7 : -1;
    PlayerRightOf(kX + 8, kY + 8, 13, row.distance);
    MessageMode = -1;
    MessageFileNo = 9;
    ShopItem = -1;
    subObjectAction();
    EXPECT_EQ(Answer(), row.answer);
    if (MessageMode == 0) {
      EXPECT_EQ(MessageFileNo, 0);
    }
    EXPECT_EQ(ItemCount, row.itemCountAfter);
    EXPECT_EQ(MapItems.size0, row.itemCountAfter) << "no element left in use after the last is taken";
    EXPECT_EQ(Inventory(0), row.slot0After);
    EXPECT_EQ(ShopItem, row.shopItem);
    if (row.itemCountAfter == 1) {
      EXPECT_EQ(MapItems(0).state, row.state == 5 ? 5 : 0);
    }
  }
}

TEST_F(ItemsTest, CarriedItemUseAndCombiningTable) {
  if (!screen) return;
  struct Row {
    double item, hp;
    std::string answer;
    double slotAfter, hpAfter;
  } const uses[] = {
      {0, 50, "file 5", 0, 50},
      {5, 50, "text Du findest ein wenig Luft im Beutel", 5, 50},
      {6, 95, "text Der Trunk st\xE4rkt dich ein wenig", -1, 100},
      {6, 50, "text Der Trunk st\xE4rkt dich ein wenig", -1, 60},
      {8, 50, "file 0", 8, 50},
      {9, 50, "file 10", 9, 50},
      {3, 50, kDoNotKnow, 3, 50},
  };
  for (const Row& row : uses) {
    SCOPED_TRACE("use " + std::to_string(static_cast<int>(row.item)));
    Inventory(2) = row.item;
    HP = row.hp;
    MaxHP = 100;
    MessageMode = -1;
    subUseItem(2, 1);
    EXPECT_EQ(Answer(), row.answer);
    EXPECT_EQ(Inventory(2), row.slotAfter);
    EXPECT_EQ(HP, row.hpAfter);
  }

  struct Pair {
    double held, target;
    bool carried;
    std::string answer;
    double heldAfter, targetAfter, combiningAfter;
  } const pairs[] = {
      {12, 7, true, "file 1", -1, 15, 0},
      {7, 12, true, "file 1", -1, 15, 0},
      {7, 3, true, "none", 7, 3, 1},
      {7, 12, false, kOnlyInInventory, 7, 12, 1},
      {12, 12, false, "none", 12, 12, 1},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(std::to_string(static_cast<int>(pair.held)) + " on " + std::to_string(static_cast<int>(pair.target)) +
                 (pair.carried ? " carried" : " on the map"));
    Hold(pair.held);
    Inventory(3) = pair.target;
    LayItems({pair.target});
    MessageMode = -1;
    subNeedInInventory(pair.carried ? 3 : 0, pair.carried ? 1 : 0);
    EXPECT_EQ(Answer(), pair.answer);
    EXPECT_EQ(Inventory(4), pair.heldAfter);
    EXPECT_EQ(pair.carried ? Inventory(3) : MapItems(0).itemNo, pair.targetAfter);
    EXPECT_EQ(Combining, pair.combiningAfter);
  }
}

TEST_F(ItemsTest, LoopHoversWithPriceAndVisitsTheItemThatMovedIntoATakenPlace) {
  if (!screen) return;
  LayItems({3, 4, 13});
  MapItems(1).value = 1;
  MapItems(2).state = 4;
  MouseX = kX + 40 + 8;
  MouseY = kY + 8;
  subObjectAction();
  EXPECT_EQ(HoverText, "Ding4/5") << "for sale: name and price";
  EXPECT_EQ(HoverKind, 0);
  EXPECT_EQ(HoverIndex, 1);
  EXPECT_EQ(Answer(), std::string(kDoNotKnow)) << "the third item's use";
  EXPECT_EQ(ItemLoopIndex, 3);

  // the first taken: the second moves into its place and is still served this frame
  LayItems({3, 0, 6});
  MapItems(0).state = 1;
  MapItems(1).state = 4;
  PlayerRightOf(kX + 8, kY + 8, 13, 0);
  MouseX = MouseY = 1000;
  HoverText = "";
  MessageMode = -1;
  subObjectAction();
  EXPECT_EQ(ItemCount, 2);
  EXPECT_EQ(Inventory(0), 3);
  EXPECT_EQ(MapItems(0).itemNo, 0);
  EXPECT_EQ(MapItems(0).state, 0);
  EXPECT_EQ(Answer(), std::string(kOnlyInInventory));
  EXPECT_EQ(HoverText, "");
  // every item is drawn where it lies
  EXPECT_EQ(gltest::BackColour(kX + 40 + 8, kY + 8), kItemColour);
  EXPECT_EQ(gltest::BackColour(kX + 8, kY + 8), kItemColour);

  // a left click while combining marks the item under the pointer and acts at once
  LayItems({12});
  Hold(7);
  MouseX = kX + 8;
  MouseY = kY + 8;
  MouseButton1 = 1;
  MessageMode = -1;
  subObjectAction();
  EXPECT_EQ(Answer(), std::string(kOnlyInInventory));
  EXPECT_EQ(MapItems(0).state, 0);
  EXPECT_EQ(HoverText, "Ding12");
}

// The item under the pointer taken in the same pass: the hover target goes with
// it, so a right click on the next step cannot act on another item or past the
// last one.
TEST_F(ItemsTest, TakenItemIsNoLongerTheHoverTarget) {
  if (!screen) return;
  for (int taken : {0, 1}) {
    SCOPED_TRACE(taken);
    LayItems({3, 4});
    MapItems(taken).state = 1;
    PlayerRightOf(MapItems(taken).x + 8, kY + 8, 13, 0);
    MouseX = MapItems(taken).x + 8;
    MouseY = kY + 8;
    HoverKind = HoverIndex = -1;
    HoverText = "";
    subObjectAction();
    ASSERT_EQ(ItemCount, 1);
    EXPECT_EQ(HoverIndex, -1);
    EXPECT_EQ(HoverText, "");
  }
  // an item removed before the hovered one: the target moves down with it
  LayItems({3, 4});
  HoverKind = 0;
  HoverIndex = 1;
  MoveMapItemToInventory(0, 5);
  EXPECT_EQ(HoverIndex, 0);
  EXPECT_EQ(MapItems(0).itemNo, 4);
}

}  // namespace
