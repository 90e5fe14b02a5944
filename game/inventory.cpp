// The inventory screen, open while Space is held: the 10 x 10 grid over the
// dimmed game screen, the gems, the name under the pointer, the item menu of a
// slot (combine, use) and combining inside the grid. Its messages show at once.
#include "game/inventory.h"

#include "game/globals.h"
#include "game/items.h"
#include "game/message_box.h"
#include "game/shared_subs.h"
#include "runtime/devices/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kBackgroundSlot = 0;
constexpr int kGridLeft = 240;
constexpr int kGridTop = 160;
constexpr int kCell = 16;
constexpr int kColumns = 10;
constexpr int kSlots = 100;
constexpr double kMenuCooldown = 7;

enum MenuChoice { kChoiceNone = -1, kChoiceCombine = 2, kChoiceUse = 4 };

void DrawPointer() { DrawSprite(kSpritePointer, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15); }

void DrawCell(int sprite, int frame, int slot) {
  DrawSpriteFrame(sprite, frame, kGridLeft + (slot % kColumns) * kCell, kGridTop + (slot / kColumns) * kCell);
}

// The dimmed game screen with the empty grid, kept in the background slot.
void GrabInventoryBackground() {
  GrabSprite(kBackgroundSlot, 0, 0, kScreenWidth, kScreenHeight);
  DrawRect(0, 0, kScreenWidth, kScreenHeight, 0);
  SetAlphaMode(0.5);
  DrawSprite(kBackgroundSlot, 0, 0);
  SetAlphaMode(0);
  for (int slot = 0; slot < kSlots; ++slot) DrawCell(kSpriteInventory, 0, slot);
  GrabSprite(kBackgroundSlot, 0, 0, kScreenWidth, kScreenHeight);
}

// An icon of the item menu that cannot be chosen.
void DrawDimmedIcon(int frame, double x, double y) {
  SetAlphaMode(-0.5);
  DrawSpriteFrame(kSpriteIcons, frame, TruncToInt(x), TruncToInt(y));
  SetAlphaMode(0);
}

// Drawn, and highlighted while the pointer is over it; true then.
bool ChoosableIcon(int frame, double x, double y) {
  DrawSpriteFrame(kSpriteIcons, frame, TruncToInt(x), TruncToInt(y));
  if (FrameCollision(kSpriteItemSelector, 0, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15, kSpriteIcons, frame,
                     TruncToInt(x), TruncToInt(y)) == 0) {
    return false;
  }
  SetAlphaMode(0.5);
  DrawSpriteFrame(kSpriteIcons, frame, TruncToInt(x), TruncToInt(y));
  SetAlphaMode(0);
  return true;
}

// Selection frame, hover target, the clicks and the name of the slot under the pointer.
void PointerOnSlot(int column, int row) {
  const int slot = row * kColumns + column;
  DrawCell(kSpriteInventory, 1, slot);
  HoverKind = 0;
  HoverIndex = slot;
  if (MouseButton2 != 0 && KeyCooldown == 0) {
    Combining = 0;
    if (Inventory(slot) != -1) subItemMenu(slot);
  }
  if (MouseButton1 != 0 && Combining == 1) subNeedInInventory(slot, 1);
  if (Inventory(slot) != -1) subPrintAligned(ItemAtt(TruncToInt(Inventory(slot))).name, MouseX, MouseY - 24, 1, 0);
}

}  // namespace

double subInventory() {
  GrabInventoryBackground();
  for (;;) {
    if (KeyDown(scan::kSpace) == 0) {
      DrawSprite(kBackgroundSlot, 0, 0);
      LoadSprite("", kBackgroundSlot);
      return 0;
    }
    subReadMouse();
    const int column = TruncToInt(MouseX - kGridLeft) / kCell;
    const int row = TruncToInt(MouseY - kGridTop) / kCell;
    DrawSprite(kBackgroundSlot, 0, 0);
    for (int slot = 0; slot < kSlots; ++slot)
      if (Inventory(slot) != -1) DrawCell(kSpriteItems, TruncToInt(Inventory(slot)), slot);
    PrintText(RtString("Gems: ") + RtString(Gems), kGridLeft, kGridTop - kCell, 0);
    if (MouseX > kGridLeft - 1 && MouseX < kGridLeft + kColumns * kCell && MouseY > kGridTop - 1 &&
        MouseY < kGridTop + kColumns * kCell) {
      PointerOnSlot(column, row);
    }
    DrawPointer();
    if (Combining == 1) {
      DrawSpriteFrame(kSpriteItems, TruncToInt(Inventory(TruncToInt(CombineSlot))), TruncToInt(MouseX - 8),
                      TruncToInt(MouseY - 24));
      subPrintAligned("Kombinieren mit ...", MouseX, MouseY + 8, 1, -0.75);
    }
    if (MessageMode != -1) {
      subShowMessage(MessageMode, MessageText, MessageFileNo);
      MessageMode = -1;
    }
    KeyCooldown -= 1;
    if (KeyCooldown < 0) KeyCooldown = 0;
    ShowScreen();
  }
}

double subItemMenu(double slot) {
  const double cx = MouseX - 37;
  const double cy = MouseY - 37;
  const int screen = FindFreeSprite();
  GrabSprite(screen, 0, 0, kScreenWidth, kScreenHeight);
  MenuChoice choice = kChoiceNone;
  while (MouseButton2 != 0) {
    subReadMouse();
    DrawSprite(screen, 0, 0);
    choice = kChoiceNone;
    DrawDimmedIcon(0, cx + 22, cy);
    if (ChoosableIcon(1, cx + 45, cy + 23)) {
      KeyCooldown = kMenuCooldown;
      choice = kChoiceCombine;
    }
    DrawDimmedIcon(2, cx + 23, cy + 45);
    if (ChoosableIcon(3, cx, cy + 23)) choice = kChoiceUse;
    DrawPointer();
    ShowScreen();
  }
  DrawSprite(screen, 0, 0);
  LoadSprite("", screen);
  if (choice == kChoiceCombine) {
    if (Combining == 0) {
      CombineSlot = slot;
      Combining = 1;
    } else {
      subNeedInInventory(slot, 1);
    }
  } else if (choice == kChoiceUse) {
    subUseItem(slot, 1);
  }
  return 0;
}
