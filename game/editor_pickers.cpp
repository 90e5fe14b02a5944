// The editor's pickers for tiles, items and NPCs: each runs frames of its own
// while Space is held, over the editor's background, and takes a left click as
// the choice.
#include "game/editor_pickers.h"

#include "game/globals.h"
#include "game/shared_subs.h"
#include "runtime/devices/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kBackgroundColour = 0x8000FF;
constexpr int kTileChoices = 76;  // frames 0..39 in row 0, 40..75 in row 1
constexpr int kItemChoices = 20;  // one row, x 0..319

struct NpcStrip {
  int id;
  int x;
};
// The strips differ in width, so their places do too.
constexpr NpcStrip kNpcStrips[] = {{15, 0}, {16, 32}, {17, 64}, {18, 100}, {19, 140}};

// Frames while Space is held, none when it is not down at the start; each
// frame the pointer is read, the background drawn, then the picker's own part,
// then the pointer and the frame shown.
template <typename PickerFrame>
void WhileSpaceHeld(PickerFrame pickerFrame) {
  if (!KeyDown(scan::kSpace)) return;
  do {
    subReadMouse();
    DrawEditorBackground();
    pickerFrame();
    DrawEditorPointer();
    ShowScreen();
  } while (KeyDown(scan::kSpace));
}

// Frames side by side in the map's 40-column grid.
void DrawChoices(int sprite, int count) {
  for (int n = 0; n < count; ++n) DrawSpriteFrame(sprite, n, 16 * (n % kMapColumns), 16 * (n / kMapColumns));
}

void DrawSelectorUnderPointer() { DrawSprite(kSpriteSelector, TruncToInt(MouseX) & ~15, TruncToInt(MouseY) & ~15); }

// The grid index under the pointer; its x part keeps the fraction of the cell.
double PointerIndex() { return MouseX * 0.0625 + kMapColumns * (TruncToInt(MouseY) / 16); }

}  // namespace

double subPickTile() {
  WhileSpaceHeld([] {
    DrawChoices(kSpriteTiles, kTileChoices);
    DrawSelectorUnderPointer();
    const double p = PointerIndex();
    if (MouseButton1 != 0) EditorTile = p < kTileChoices ? p : 0;
    if (MouseButton2 != 0) {
      for (int y = 0; y < kMapRows; ++y)
        for (int x = 0; x < kMapColumns; ++x) Map(x, y).tiles(0) = p;
    }
  });
  return 0;
}

double subPickItem() {
  double choice = -1;
  WhileSpaceHeld([&choice] {
    DrawChoices(kSpriteItems, kItemChoices);
    DrawSelectorUnderPointer();
    const double p = PointerIndex();
    if (MouseButton1 != 0) choice = p < kItemChoices ? p : -1;
  });
  return TruncToInt(choice);
}

double subPickNpc() {
  WhileSpaceHeld([] {
    for (const NpcStrip& strip : kNpcStrips) {
      DrawSpriteFrame(strip.id, 0, strip.x, 0);
      if (FrameCollision(strip.id, 0, strip.x, 0, kSpritePointer, 0, TruncToInt(MouseX - 15),
                         TruncToInt(MouseY - 15)) != 0) {
        // drawn once more, additively, as the highlight
        SetAlphaMode(0.5);
        DrawSpriteFrame(strip.id, 0, strip.x, 0);
        SetAlphaMode(0);
        if (MouseButton1 != 0) EditorNpc = strip.id;
      }
    }
  });
  return 0;
}

void DrawEditorBackground() { DrawRect(0, 0, 640, 480, kBackgroundColour); }

void DrawEditorPointer() { DrawSprite(kSpritePointer, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15); }
