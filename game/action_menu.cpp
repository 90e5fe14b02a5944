// The ring of action icons around the pointer while the right button is held;
// the icon under the pointer when the button is let go becomes the pending
// action of the object the menu was opened on.
#include "game/action_menu.h"

#include <algorithm>

#include "game/globals.h"
#include "game/shared_subs.h"
#include "runtime/devices/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

struct Icon {
  double dx, dy;  // from the menu's top left
  double action;  // 0: shown dimmed, never chosen
};
// take, (nothing), talk, use
const Icon kIcons[4] = {{22, 0, 1}, {45, 23, 0}, {23, 45, 3}, {0, 23, 4}};

void DrawIcon(int frame, double left, double top) {
  DrawSpriteFrame(kSpriteIcons, frame, TruncToInt(left + kIcons[frame].dx), TruncToInt(top + kIcons[frame].dy));
}

// Draws the ring; the action of the icon under the pointer, else 0.
double DrawRing(double left, double top) {
  double choice = 0;
  for (int frame = 0; frame < 4; ++frame) {
    const Icon& icon = kIcons[frame];
    if (icon.action == 0) {
      SetAlphaMode(-0.5);
      DrawIcon(frame, left, top);
      SetAlphaMode(0);
      continue;
    }
    DrawIcon(frame, left, top);
    if (FrameCollision(kSpriteItemSelector, 0, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15, kSpriteIcons, frame,
                       TruncToInt(left + icon.dx), TruncToInt(top + icon.dy)) != 0) {
      SetAlphaMode(0.5);
      DrawIcon(frame, left, top);
      SetAlphaMode(0);
      choice = icon.action;
    }
  }
  return choice;
}

void StoreAction(double choice) {
  const int index = TruncToInt(HoverIndex);
  if (HoverKind == 0) {
    MapItems(index).state = choice;
  } else if (HoverKind == 1) {
    NPC(index).state = choice;
  } else if (HoverKind == 2) {
    Spc(index).state = choice;
  }
}

}  // namespace

double subActionMenu() {
  // near an edge the menu stays on the screen and the pointer jumps to its centre
  const double left = std::clamp(MouseX - 37, -15.0, 580.0);
  const double top = std::clamp(MouseY - 37, -16.0, 420.0);
  SetMousePosition(TruncToInt(left + 37), TruncToInt(top + 37));
  const int slot = FindFreeSprite();
  GrabSprite(slot, 0, 0, 640, 480);
  double choice = 0;
  while (MouseButton2 != 0) {
    subReadMouse();
    SetAlphaMode(-0.5);
    DrawSprite(slot, 0, 0);
    SetAlphaMode(0);
    choice = DrawRing(left, top);
    DrawSprite(kSpritePointer, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15);
    ShowScreen();
  }
  DrawSprite(slot, 0, 0);
  LoadSprite("", slot);
  HoverText = "";
  if (choice != 0) StoreAction(choice);
  return 0;
}
