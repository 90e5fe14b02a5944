// Items on the map and in the inventory: drawing, hover, the chosen actions,
// taking, using and combining. Answers go to the main loop as message requests.
#include "game/items.h"

#include "game/globals.h"
#include "game/npc_scripts.h"
#include "game/shared_subs.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

// Handles items lying on the map or held in the inventory, where -1 marks an empty slot. Each
// frame subObjectAction draws the map items, records the hovered one in the Hover globals and
// carries out the action waiting in an item's state. Taking, using and combining change MapItems,
// Inventory or HP but show nothing themselves: they leave message requests, or ShopItem for a
// priced item, to the main loop. ItemCount has to change together with MapItems, since the loop
// runs by the count.
constexpr int kInventorySlots = 100;
constexpr double kHoverItem = 0;

const char kNotInReach[] = "Der Gegenstand ist nicht in Reichweite";
const char kOnlyInInventory[] = "Nur im Inventar !";
const char kDoNotKnow[] = "Du weisst nicht was du damit anstellen sollst";

// A one-line answer that also clears the message file number.
void AnswerPlainText(const RtString& text) {
  AnswerText(text);
  MessageFileNo = 0;
}

void DrawMapItem(const MapItem& item) {
  DrawSpriteFrame(kSpriteItems, TruncToInt(item.itemNo), TruncToInt(item.x), TruncToInt(item.y));
}

// Highlight and hover target; a combining click marks the item for action 2.
void HoverMapItem(MapItem& item) {
  if (FrameCollision(kSpriteItemSelector, 0, TruncToInt(MouseX - 16), TruncToInt(MouseY - 16), kSpriteItems,
                     TruncToInt(item.itemNo), TruncToInt(item.x), TruncToInt(item.y)) == 0) {
    return;
  }
  SetAlphaMode(0.5);
  DrawMapItem(item);
  SetAlphaMode(0);
  // Items are visited in drawing order, so where several overlap under the pointer the last one,
  // drawn on top, keeps the hover.
  HoverKind = kHoverItem;
  HoverIndex = ItemLoopIndex;
  const ItemAttribute& kind = ItemAtt(TruncToInt(item.itemNo));
  HoverText = item.value == 0 ? kind.name : kind.name + "/" + RtString(kind.price);
  if (Combining != 0 && MouseButton1 != 0) item.state = kActionCombine;
}

bool IsSleepingDraughtRecipe(double held, double target) {
  return (held == kItemHerbWine && target == kItemBristleAsh) || (held == kItemBristleAsh && target == kItemHerbWine);
}

}  // namespace

int FirstFreeInventorySlot() {
  for (int j = 0; j < kInventorySlots; ++j)
    if (Inventory(j) == -1) return j;
  return -1;
}

void MoveMapItemToInventory(double index, int slot) {
  // Read before the removal, which changes what lies at this index. The slot's old content is
  // overwritten, so callers pass an empty one.
  Inventory(slot) = MapItems(TruncToInt(index)).itemNo;
  ItemCount -= 1;
  MapItems.RemoveAt(TruncToInt(index));
  // The hover target of this frame must not name the taken item: a right click
  // would act on the item that moved into its place, or past the last one.
  if (HoverKind == kHoverItem) {
    if (HoverIndex == index) {
      HoverKind = -1;
      HoverIndex = -1;
      HoverText = "";
    } else if (HoverIndex > index) {
      // With item 3 taken, a hover on item 5 becomes 4, the same item in the shortened array.
      HoverIndex -= 1;
    }
  }
}

double subObjectAction() {
  for (ItemLoopIndex = 0; ItemLoopIndex <= ItemCount - 1; ItemLoopIndex += 1) {
    MapItem& item = MapItems(TruncToInt(ItemLoopIndex));
    DrawMapItem(item);
    HoverMapItem(item);
    switch (ActionOf(item.state)) {
      case kActionTake:
        // Cleared before the call: after a successful take the reference no longer stands for the
        // taken item, and a refused item is visited again by the step back below and would repeat
        // its action for ever.
        item.state = 0;
        subTakeItem(ItemLoopIndex);
        // the next item moved into this index, or the same one is visited again
        ItemLoopIndex -= 1;
        break;
      case kActionCombine:
        item.state = 0;
        subNeedInInventory(ItemLoopIndex, 0);
        break;
      case kActionTalk:
        item.state = 0;
        AnswerPlainText("Der Gegenstand schweigt dich an");
        break;
      case kActionUse:
        item.state = 0;
        subUseItem(ItemLoopIndex, 0);
        break;
      case kActionNone: break;
    }
  }
  return 0;
}

double subTakeItem(double index) {
  const MapItem& item = MapItems(TruncToInt(index));
  if (ItemAtt(TruncToInt(item.itemNo)).takeable == 0) {
    AnswerPlainText("Das kannst du nicht aufnehmen");
    return 0;
  }
  if (subDistance(PlayerX + 13, PlayerY + 8, item.x + 8, item.y + 8) >= kTouchReach) {
    AnswerPlainText(kNotInReach);
    return 0;
  }
  // A priced item stays on the map; ServeRequests opens the shop for this index later in the
  // frame.
  if (item.value != 0) {
    ShopItem = index;
    return 0;
  }
  int slot = FirstFreeInventorySlot();
  if (slot != -1) MoveMapItemToInventory(index, slot);
  return 0;
}

// index is an inventory slot when inInventory is nonzero, otherwise the index of a map item.
double subUseItem(double index, double inInventory) {
  const bool carried = inInventory != 0;
  double item;
  double d = 0;
  if (carried) {
    item = Inventory(TruncToInt(index));
  } else {
    const MapItem& onMap = MapItems(TruncToInt(index));
    item = onMap.itemNo;
    d = subDistance(onMap.x + 8, onMap.y + 8, PlayerX + 13, PlayerY + 8);
  }
  if (item == kItemOldMap) {
    if (carried || d < kTouchReach) AnswerMessageFile(0);
    return 0;
  }
  // Items without a use are answered first, so the chain below deals with four items only and its
  // last else means the scroll.
  if (item != kItemDiary && item != kItemPouch && item != kItemPotion && item != kItemScroll) {
    AnswerPlainText(kDoNotKnow);
    return 0;
  }
  if (!carried) {
    AnswerPlainText(kOnlyInInventory);
    return 0;
  }
  if (item == kItemDiary) {
    AnswerMessageFile(5);
  } else if (item == kItemPouch) {
    AnswerPlainText("Du findest ein wenig Luft im Beutel");
  } else if (item == kItemPotion) {
    AnswerPlainText("Der Trunk st\xE4rkt dich ein wenig");
    Inventory(TruncToInt(index)) = -1;
    HP += 10;
    // With HP at 95 of 100 the potion gives 5, not 10.
    if (HP > MaxHP) HP = MaxHP;
  } else {
    AnswerMessageFile(10);
  }
  return 0;
}

double subNeedInInventory(double index, double inInventory) {
  const double held = Inventory(TruncToInt(CombineSlot));
  const bool carried = inInventory != 0;
  const double target = carried ? Inventory(TruncToInt(index)) : MapItems(TruncToInt(index)).itemNo;
  // A wrong pair gets no answer and leaves Combining on, so another target can be tried.
  if (!IsSleepingDraughtRecipe(held, target)) return 0;
  if (!carried) {
    AnswerPlainText(kOnlyInInventory);
    return 0;
  }
  Inventory(TruncToInt(CombineSlot)) = -1;
  Inventory(TruncToInt(index)) = kItemSleepingDraught;
  AnswerMessageFile(1);
  // The held item is used up; left on, the pointer would go on drawing whatever CombineSlot now
  // holds.
  Combining = 0;
  return 0;
}
