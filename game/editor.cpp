// The map editor that runs inside the game: a frame loop of its own over the
// current map that paints the four cell values, places and erases items, NPCs
// and special tiles, and serves its key table (modes, layers shown, neighbour
// maps, pickers, randomise, clear, save, leave).
#include "game/editor.h"

#include "game/editor_pickers.h"
#include "game/globals.h"
#include "game/map_drawing.h"
#include "game/map_files.h"
#include "game/shared_subs.h"
#include "runtime/devices/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kCooldownFrames = 7;
// NPC 15's four values are drawn when it is placed.
constexpr double kRandomValuesNpc = 15;

enum Mode { kGroundMode, kObstacleMode, kOverlayMode, kItemMode, kNpcMode, kSpecialMode };
const char* const kModeNames[] = {"Ground Mode", "Obstacle Mode", "Overlay Mode",
                                  "Item Mode",   "NPC Mode",      "Special Mode"};

// Cleared by Tab: the loop ends after the frame in which it was pressed.
bool editorOpen = false;

// The map cell under the pointer, computed once a frame. The pointer may stand
// at x 640 or y 480, one cell beyond the map: such a cell is drawn at but never
// painted, erased or picked.
struct PointerCell {
  int x = 0, y = 0;
  bool OnMap() const { return x >= 0 && x < kMapColumns && y >= 0 && y < kMapRows; }
};
PointerCell pointerCell;

int CurrentMode() { return TruncToInt(EditorMode); }

bool LeftShiftDown() { return KeyDown(scan::kLeftShift) != 0; }

// --- drawing ---

void DrawCells() {
  for (int y = 0; y < kMapRows; ++y)
    for (int x = 0; x < kMapColumns; ++x) {
      MapCell& cell = Map(x, y);
      if (ShowGround != 0) {
        DrawTile(cell.tiles(0), x, y);
        DrawTile(cell.tiles(1), x, y);
      }
      if (ShowObstacle != 0) DrawTile(cell.obstacle, x, y);
    }
}

void DrawRecords() {
  for (int i = 0; i <= TruncToInt(ItemCount) - 1; ++i) {
    const MapItem& item = MapItems(i);
    DrawSpriteFrame(kSpriteItems, TruncToInt(item.itemNo), TruncToInt(item.x), TruncToInt(item.y));
  }
  for (int i = 0; i <= TruncToInt(NpcCount) - 1; ++i) {
    const NpcRecord& npc = NPC(i);
    DrawSpriteFrame(TruncToInt(npc.scriptNo), 0, TruncToInt(npc.x), TruncToInt(npc.y));
  }
  if (ShowOverlay != 0) {
    for (int y = 0; y < kMapRows; ++y)
      for (int x = 0; x < kMapColumns; ++x) DrawTile(Map(x, y).overlay, x, y);
  }
  // special tiles have no picture in the game: a black square with the script number
  for (int i = 0; i <= TruncToInt(SpcCount) - 1; ++i) {
    const SpecialTile& spc = Spc(i);
    DrawRect(TruncToInt(spc.x), TruncToInt(spc.y), 16, 16, 0);
    subPrintAligned(RtString(spc.scriptNo), spc.x, spc.y, 2, 0);
  }
}

void DrawCursor() {
  if (MouseButton2 != 0) {
    DrawSprite(kSpriteSelector, 16 * pointerCell.x, 16 * pointerCell.y);
    return;
  }
  switch (CurrentMode()) {
    case kItemMode:
      if (EditorItem != -1)
        DrawSpriteFrame(kSpriteItems, TruncToInt(EditorItem), TruncToInt(MouseX - 8), TruncToInt(MouseY - 8));
      break;
    case kNpcMode:
      if (EditorNpc != -1) DrawSpriteFrame(TruncToInt(EditorNpc), 0, TruncToInt(MouseX), TruncToInt(MouseY));
      break;
    case kSpecialMode:
      subPrintAligned(Concat("Spc", EditorSpc), MouseX, MouseY - 24, 1, 0);
      break;
    default:
      DrawTile(EditorTile, pointerCell.x, pointerCell.y);
  }
}

void DrawTexts() {
  SetAlphaMode(-0.7);
  const int mode = CurrentMode();
  if (mode >= kGroundMode && mode <= kSpecialMode) PrintText(kModeNames[mode], 0, 0, 0);
  PrintText(RtString(MapX) + "/" + MapY, 0, 16, 0);
  SetAlphaMode(0);
}

// What is drawn shows the map before this frame's edits.
void DrawEditorFrame() {
  DrawEditorBackground();
  DrawCells();
  DrawRecords();
  DrawCursor();
  DrawEditorPointer();
  DrawTexts();
}

// --- mouse actions ---

// The value the tile modes paint, erase and pick in a cell.
double& LayerOfMode(MapCell& cell, int mode) {
  if (mode == kObstacleMode) return cell.obstacle;
  if (mode == kOverlayMode) return cell.overlay;
  return cell.tiles(LeftShiftDown() ? 1 : 0);
}

bool InTileMode() {
  const int mode = CurrentMode();
  return mode == kGroundMode || mode == kObstacleMode || mode == kOverlayMode;
}

// The record a resize appended, with every field 0: a shorter count than the
// array (after a generated map) must not hand an old record's fields on.
template <typename Record>
Record& AppendRecord(RtArray<Record>& records, double* count) {
  *count += 1;
  const int n = TruncToInt(*count);
  records.Redim(n);
  Record& record = records(n - 1);
  record = Record();
  KeyCooldown = kCooldownFrames;
  return record;
}

void PlaceItem() {
  MapItem& item = AppendRecord(MapItems, &ItemCount);
  item.itemNo = EditorItem;
  item.x = MouseX - 8;  // the 16 x 16 item centred on the pointer
  item.y = MouseY - 8;
  item.value = LeftShiftDown() ? 1 : 0;  // for sale
}

void PlaceNpc() {
  NpcRecord& npc = AppendRecord(NPC, &NpcCount);
  npc.scriptNo = EditorNpc;
  npc.x = MouseX;
  npc.y = MouseY;
  if (EditorNpc == kRandomValuesNpc) {
    static const double kSecondValues[] = {0, 6, 9};
    npc.values(0) = RandomInt(3);
    npc.values(1) = kSecondValues[RandomInt(2)];
    npc.values(2) = RandomInt(15) + 15;
    npc.values(3) = RandomInt(2);
  }
}

void PlaceSpecialTile() {
  SpecialTile& spc = AppendRecord(Spc, &SpcCount);
  spc.scriptNo = EditorSpc;
  spc.x = MouseX;
  spc.y = MouseY;
  if (EditorSpc == 0) spc.values(0) = 1;
}

struct SpriteFrame {
  int id, frame;
};

// Removes every record whose picture the eraser (the item selector, its top
// left 16 pixels above and left of the pointer) overlaps. The record that
// moves into a removed one's place is tested in the next frame.
template <typename Record, typename PictureOf>
void EraseUnderPointer(RtArray<Record>& records, double* count, PictureOf pictureOf) {
  for (int i = 0; i <= TruncToInt(*count) - 1; ++i) {
    const Record& record = records(i);
    const SpriteFrame picture = pictureOf(record);
    if (FrameCollision(kSpriteItemSelector, 0, TruncToInt(MouseX - 16), TruncToInt(MouseY - 16), picture.id,
                       picture.frame, TruncToInt(record.x), TruncToInt(record.y)) != 0) {
      *count -= 1;
      records.RemoveAt(i);
    }
  }
}

void LeftButton() {
  const int mode = CurrentMode();
  if (InTileMode()) {
    if (pointerCell.OnMap()) LayerOfMode(Map(pointerCell.x, pointerCell.y), mode) = EditorTile;
  } else if (mode == kItemMode) {
    if (KeyCooldown == 0 && EditorItem != -1) PlaceItem();
  } else if (mode == kNpcMode) {
    if (KeyCooldown == 0 && EditorNpc != -1) PlaceNpc();
  } else if (mode == kSpecialMode) {
    if (KeyCooldown == 0) PlaceSpecialTile();
  }
}

void RightButton() {
  const int mode = CurrentMode();
  if (InTileMode()) {
    if (pointerCell.OnMap()) LayerOfMode(Map(pointerCell.x, pointerCell.y), mode) = 0;
  } else if (mode == kItemMode) {
    EraseUnderPointer(MapItems, &ItemCount, [](const MapItem& item) {
      return SpriteFrame{kSpriteItems, TruncToInt(item.itemNo)};
    });
  } else if (mode == kNpcMode) {
    EraseUnderPointer(NPC, &NpcCount, [](const NpcRecord& npc) { return SpriteFrame{TruncToInt(npc.scriptNo), 0}; });
  } else if (mode == kSpecialMode) {
    SpcCount = 0;
    Spc.Redim(0);
  }
}

void MiddleButton() {
  if (InTileMode() && pointerCell.OnMap()) EditorTile = LayerOfMode(Map(pointerCell.x, pointerCell.y), CurrentMode());
}

// --- the key table ---

// An action answers whether it acted; a key with a cooldown starts it only then.
using KeyAction = bool (*)(int argument);

struct EditorKey {
  int scanCode;
  bool cooldown;
  KeyAction action;
  int argument;
};

bool Toggle(double* shown) {
  *shown = 1 - *shown;
  return true;
}
bool ToggleOverlay(int) { return Toggle(&ShowOverlay); }
bool ToggleObstacle(int) { return Toggle(&ShowObstacle); }
bool ToggleGround(int) { return Toggle(&ShowGround); }

bool SetMode(int mode) {
  EditorMode = mode;
  return true;
}

bool SetSpecialScript(int script) {
  EditorSpc = script;
  return true;
}

// Down and Right have no limit; Up and Left stop at coordinate 0. The map left
// is not saved.
bool StepMap(double* coordinate, int step) {
  if (step < 0 && !(*coordinate > 0)) return false;
  *coordinate += step;
  subLoadMap();
  return true;
}
bool StepMapX(int step) { return StepMap(&MapX, step); }
bool StepMapY(int step) { return StepMap(&MapY, step); }

bool OpenPicker(int) {
  const int mode = CurrentMode();
  if (mode == kItemMode) {
    EditorItem = subPickItem();
  } else if (mode == kNpcMode) {
    subPickNpc();
  } else {
    subPickTile();
  }
  return true;
}

bool RandomiseMap(int) {
  subRandomMap();
  return true;
}

bool ClearMap(int) {
  subClearMap();
  return true;
}

bool SaveInitialMap(int) {
  subSaveMap(1);
  return true;
}

bool LeaveEditor(int) {
  ScreenKeyActed(scan::kTab);
  editorOpen = false;
  return true;
}

// Tested in this order every frame, so of several keys down the later rows win.
const EditorKey kEditorKeys[] = {
    {72, true, ToggleOverlay, 0},         // numpad 8
    {76, true, ToggleObstacle, 0},        // numpad 5
    {80, true, ToggleGround, 0},          // numpad 2
    {71, false, SetMode, kOverlayMode},   // numpad 7
    {75, false, SetMode, kObstacleMode},  // numpad 4
    {79, false, SetMode, kGroundMode},    // numpad 1
    {81, false, SetMode, kItemMode},      // numpad 3
    {77, false, SetMode, kNpcMode},       // numpad 6
    {73, false, SetMode, kSpecialMode},   // numpad 9
    {200, true, StepMapY, -1},            // Up
    {208, true, StepMapY, 1},             // Down
    {203, true, StepMapX, -1},            // Left
    {205, true, StepMapX, 1},             // Right
    {57, false, OpenPicker, 0},           // Space
    {11, false, SetSpecialScript, 0},     // 0
    {2, false, SetSpecialScript, 1},      // 1 .. 9
    {3, false, SetSpecialScript, 2},
    {4, false, SetSpecialScript, 3},
    {5, false, SetSpecialScript, 4},
    {6, false, SetSpecialScript, 5},
    {7, false, SetSpecialScript, 6},
    {8, false, SetSpecialScript, 7},
    {9, false, SetSpecialScript, 8},
    {10, false, SetSpecialScript, 9},
    {156, false, RandomiseMap, 0},   // numpad Enter
    {74, false, ClearMap, 0},        // numpad -
    {63, false, SaveInitialMap, 0},  // F5
    {15, true, LeaveEditor, 0},      // Tab
};

void ServeKeys() {
  for (const EditorKey& key : kEditorKeys) {
    const bool down = key.scanCode == scan::kTab ? ScreenKeyPressed(key.scanCode) : KeyDown(key.scanCode) != 0;
    if (!down) continue;
    if (key.cooldown && KeyCooldown != 0) continue;
    if (key.action(key.argument) && key.cooldown) KeyCooldown = kCooldownFrames;
  }
}

void RunEditorFrame() {
  subReadMouse();
  pointerCell.x = TruncToInt(MouseX * 0.0625);
  pointerCell.y = TruncToInt(MouseY * 0.0625);
  DrawEditorFrame();
  if (MouseButton1 != 0) LeftButton();
  if (MouseButton2 != 0) RightButton();
  if (MouseButton3 != 0) MiddleButton();
  KeyCooldown -= 1;
  if (KeyCooldown < 0) KeyCooldown = 0;
  ServeKeys();
  ShowScreen();
}

}  // namespace

double subEditor() {
  editorOpen = true;
  // the Tab that opened the editor must not close it
  KeyCooldown = kCooldownFrames;
  ScreenKeyActed(scan::kTab);
  while (editorOpen) RunEditorFrame();
  return 0;
}
