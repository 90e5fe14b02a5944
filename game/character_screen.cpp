// The character development screen, open while C is held: experience points
// buy steps of speed, hit points and the magic values, one step a click and
// one every 7 frames while the left button is held.
#include "game/character_screen.h"

#include <cmath>

#include "game/globals.h"
#include "game/shared_subs.h"
#include "runtime/devices/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kScreenSlot = 0;
constexpr int kRowHeight = 32;
constexpr int kTextX = 16;
constexpr int kPurchaseCooldown = 7;

// A row of a value that experience points buy: its line, its price and its step.
struct ValueRow {
  int row;
  const char* label;
  const char* stepText;
  double* value;
  double (*cost)();
  void (*step)();
};

// New shots start inactive, so none flies from (0, 0) before it is fired.
void AddShot() {
  const int before = Shots.size0;
  MagicCount += 1;
  Shots.Redim(TruncToInt(MagicCount));
  for (int i = before; i <= TruncToInt(MagicCount) - 1; ++i) Shots(i).direction = -1;
}

const ValueRow kRows[] = {
    {2, "Geschwindigkeit = ", " / +0.1", &Speed, [] { return Speed * 10 + 100; }, [] { Speed += 0.1; }},
    {3, "max HP = ", " / +1", &MaxHP, [] { return std::trunc(MaxHP / 10) + 10; },
     [] {
       MaxHP += 1;
       HPRegen = MaxHP / 10000;
     }},
    {4, "Magie: Schaden = ", " / +1", &MagicDamage, [] { return MagicDamage * 100 + 100; },
     [] { MagicDamage += 1; }},
    {5, "Magie: Intervall = ", " / -1", &MagicInterval, [] { return (15 - MagicInterval) * 100 + 100; },
     [] { MagicInterval -= 1; }},
    {6, "Magie: Geschwindigkeit = ", " / +0.5", &MagicSpeed, [] { return MagicSpeed * 10 + 100; },
     [] { MagicSpeed += 0.5; }},
    {7, "Magie: Anzahl = ", " / +1", &MagicCount, [] { return MagicCount * 10 + 100; }, AddShot},
};

void DrawGrabbedScreenHalf() {
  SetAlphaMode(0.5);
  DrawSprite(kScreenSlot, 0, 0);
  SetAlphaMode(0);
}

void PrintRow(const ValueRow& row) {
  const int y = row.row * kRowHeight;
  PrintText(RtString(row.label) + RtString(*row.value), kTextX, y, 0);
  PrintText(RtString("Kosten:") + RtString(row.cost()) + row.stepText, kTextX, y + 16, 0);
}

}  // namespace

double subCharacterScreen() {
  GrabSprite(kScreenSlot, 0, 0, 640, 480);
  int cooldown = kPurchaseCooldown;
  do {
    subReadMouse();
    DrawGrabbedScreenHalf();
    const int pointerRow = TruncToInt(MouseY) / kRowHeight;
    if (pointerRow > 1 && pointerRow < 8) {
      SetAlphaMode(0.5);
      DrawRect(0, kRowHeight * pointerRow, 640, kRowHeight, 0xff);
      SetAlphaMode(0);
    }
    PrintText(RtString("XP: ") + RtString(XP), kTextX, 16, 0);
    for (const ValueRow& row : kRows) {
      PrintRow(row);
      const double cost = row.cost();
      if (MouseButton1 != 0 && pointerRow == row.row && cooldown == 0 && cost <= XP) {
        row.step();
        XP -= cost;
        cooldown = kPurchaseCooldown;
      }
    }
    if (cooldown > 0) cooldown -= 1;
    DrawSprite(kSpritePointer, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15);
    ShowScreen();
  } while (KeyDown(scan::kC) != 0);
  DrawGrabbedScreenHalf();
  LoadSprite("", kScreenSlot);
  return 0;
}
