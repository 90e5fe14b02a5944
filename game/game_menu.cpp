// The game menu on F12: new game, load and save, each after a yes/no question.
// A confirmed choice loads the current map and closes the menu; a refused load
// or a refused save keeps the running game as it is.
#include "game/game_menu.h"

#include "game/globals.h"
#include "game/map_files.h"
#include "game/message_box.h"
#include "game/save_games.h"
#include "game/shared_subs.h"
#include "runtime/devices/commands.h"
#include "runtime/files/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kIconX = 304;
constexpr double kCooldown = 7;

enum MenuIcon { kIconNewGame = 0, kIconLoad = 1, kIconSave = 2 };

struct IconRow {
  int y;
  const char* question;
};
const IconRow kIcons[] = {{160, "Neues Spiel ?"}, {224, "Spiel Laden ?"}, {288, "Spiel Speichern ?"}};

// The icon, highlighted while the pointer is over it; true on a left click then.
bool IconClicked(int icon) {
  const int y = kIcons[icon].y;
  if (FrameCollision(kSpritePointer, 0, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15, kSpriteMenuIcons, icon,
                     kIconX, y) == 0) {
    return false;
  }
  SetAlphaMode(0.5);
  DrawSpriteFrame(kSpriteMenuIcons, icon, kIconX, y);
  SetAlphaMode(0);
  return MouseButton1 != 0;
}

bool Confirmed(int icon) { return subAskYesNo(kIcons[icon].question, 450, kIcons[icon].y - 30) == 1; }

// Only a map read from "Maps" can be saved: a generated one has no file to keep.
bool CurrentMapHasFile() {
  SetCurrentDir(StartDir + "Maps");
  const bool found = FileExists(MapFileName()) != 0;
  SetCurrentDir(StartDir);
  return found;
}

// A load or a new game that is refused (no save, a damaged one, maps that
// cannot be copied) leaves its message request and must not replace the
// running map with the one on disk.
bool RunUnrefused(double (*step)()) {
  MessageMode = -1;
  step();
  return MessageMode == -1;
}

// The saved game holds the current map as the player sees it, not as it was
// when he entered it.
// A save goes on only when that map reached "Maps".
void SaveGame() {
  if (SaveOnLeave != 0 && !WriteCurrentMap(0)) {
    MessageMode = 0;
    MessageText = "Das Spiel kann nicht gespeichert werden";
    return;
  }
  subSaveGame();
}

// True when the icon's work was done and the menu closes.
bool ServeIcon(int icon, bool saveAllowed) {
  if (!IconClicked(icon) || !Confirmed(icon)) return false;
  switch (icon) {
    case kIconNewGame:
      if (RunUnrefused(subNewGame)) subLoadMap();
      break;
    case kIconLoad:
      if (RunUnrefused(subLoadGame)) subLoadMap();
      break;
    case kIconSave:
      if (!saveAllowed) {
        subShowMessage(0, "Du kannst hier nicht speichern", 0);
        return false;
      }
      SaveGame();
      break;
  }
  SetCurrentDir(StartDir);
  return true;
}

}  // namespace

double subGameMenu() {
  KeyCooldown = kCooldown;
  ScreenKeyActed(scan::kF12);
  bool done = false;
  while (!done) {
    subReadMouse();
    for (int icon = kIconNewGame; icon <= kIconSave; ++icon)
      DrawSpriteFrame(kSpriteMenuIcons, icon, kIconX, kIcons[icon].y);
    done = ServeIcon(kIconNewGame, false) || ServeIcon(kIconLoad, false) ||
           ServeIcon(kIconSave, CurrentMapHasFile());
    DrawSprite(kSpritePointer, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15);
    if (ScreenKeyPressed(scan::kF12) && KeyCooldown == 0) {
      ScreenKeyActed(scan::kF12);
      done = true;
    }
    KeyCooldown -= 1;
    if (KeyCooldown < 0) KeyCooldown = 0;
    ShowScreen();
  }
  KeyCooldown = kCooldown;
  return 0;
}
