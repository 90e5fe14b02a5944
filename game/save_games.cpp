// Save games and the new game: copying the map files between "Initial Maps",
// "Maps" and "Savegame", and "Game.sav", the player's 114 numbers, written
// through a temporary file and checked whole before a load changes anything.
#include "game/save_games.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/game_startup.h"
#include "game/globals.h"
#include "game/map_files.h"
#include "runtime/files/error_log.h"
#include "runtime/files/file_commands.h"
#include "runtime/files/file_paths.h"
#include "runtime/values/number_convert.h"

namespace {

constexpr int kInventorySlots = 100;
constexpr int kSaveLines = kInventorySlots + 14;
// More shots than any game can buy; a larger count in "Game.sav" is damage.
constexpr double kMaxMagicCount = 10000;
// Map coordinates stay far inside this; larger ones would not even name a file.
constexpr double kMaxMapCoordinate = 1e6;

const char kCannotSaveText[] = "Das Spiel kann nicht gespeichert werden";
const char kNoSaveText[] = "Es gibt keinen gespeicherten Spielstand";
const char kDamagedSaveText[] = "Der Spielstand ist besch\xE4" "digt";

// The player's values after the inventory, in the order of the file.
double* const kSavedValues[] = {&XP,        &Gems,       &PlayerX, &PlayerY, &Speed,  &MagicDamage, &MagicInterval,
                                &MagicSpeed, &MagicCount, &HP,      &MaxHP,   &HPRegen, &MapX,       &MapY};
static_assert(sizeof kSavedValues / sizeof kSavedValues[0] == kSaveLines - kInventorySlots, "14 values");
// Places in kSavedValues of the values a load checks.
constexpr int kMagicCountAt = 8;
constexpr int kMapXAt = 12;
constexpr int kMapYAt = 13;

// The request the frame loop serves with the message box once the menu is gone.
void TellPlayer(const char* text) {
  MessageMode = 0;
  MessageText = text;
}

// An empty text when the numbers are a save game the running game can take.
std::string CheckSaveNumbers(const std::vector<double>& numbers) {
  if (numbers.size() < static_cast<size_t>(kSaveLines)) return "fewer than 114 lines";
  for (double v : numbers)
    if (!std::isfinite(v)) return "a value that is no number";
  for (int i = 0; i < kInventorySlots; ++i)
    if (!IsWholeIn(numbers[i], -1, kItemKinds - 1)) return "an inventory slot out of range";
  const double* values = numbers.data() + kInventorySlots;
  if (!IsWholeIn(values[kMagicCountAt], 1, kMaxMagicCount)) return "a shot count out of range";
  if (!IsWholeIn(values[kMapXAt], -kMaxMapCoordinate, kMaxMapCoordinate) ||
      !IsWholeIn(values[kMapYAt], -kMaxMapCoordinate, kMaxMapCoordinate)) {
    return "map coordinates out of range";
  }
  return "";
}

// A file copied whole over target through WriteGameFile, so a failed copy
// keeps the old target. False, with a line in the error log, when it failed.
bool CopyGameFile(const RtString& source, const RtString& target) {
  std::string path;
  FileBytes bytes;
  if (!LocatePath(source.c_str(), &path) || !LoadWholeFile(path, &bytes)) {
    AppendErrorLog(("can't read " + std::string(source.c_str()) + "\n").c_str());
    return false;
  }
  return WriteGameFile(target, std::string(reinterpret_cast<const char*>(bytes.data.get()), bytes.size));
}

// Copies every map file of StartDir/source over its namesake in StartDir/target;
// files only in target stay. Nothing is copied when source cannot be entered,
// so the start folder's own files never pass for maps. False when a copy failed.
bool CopyMapFolder(const char* source, const char* target) {
  if (SetCurrentDir(StartDir + "/" + source) == 0) return true;
  double listed = ListFiles("*.map", FileList);
  // the listing puts every folder first, "." and ".." among them
  int firstFile = TruncToInt(listed / 65536);
  bool copied = true;
  for (int i = firstFile; i <= FileList.size0 - 1; ++i) {
    copied = CopyGameFile(StartDir + source + "/" + FileList(i), StartDir + target + "/" + FileList(i)) && copied;
  }
  return copied;
}

// MagicCount inactive shots, the next shot fired from slot 0 again.
void ResetShots() {
  NextShot = 0;
  Shots.Redim(TruncToInt(MagicCount));
  for (int i = 0; i <= TruncToInt(MagicCount) - 1; ++i) Shots(i).direction = -1;
}

}  // namespace

double subNewGame() {
  CopyMapFolder("Initial Maps", "Maps");
  SetCurrentDir(StartDir);
  PlayerX = kStartX;
  PlayerY = kStartY;
  Speed = 3;
  MagicCount = 3;
  MagicDamage = 1;
  HP = 100;
  MaxHP = 100;
  MagicInterval = 15;
  MagicSpeed = 4;
  HPRegen = 0.01;
  Gems = 0;
  ResetShots();
  for (int i = 0; i < kInventorySlots; ++i) Inventory(i) = -1;
  MapX = kStartMap;
  MapY = kStartMap;
  XP = 0;
  Combining = 0;
  return 0;
}

double subSaveGame() {
  RtString saveFolder = StartDir + "Savegame/";
  // without its folder the save would land in whatever folder is current
  if (SetCurrentDir(saveFolder) == 0) {
    AppendErrorLog("game not saved: no folder Savegame\n");
    TellPlayer(kCannotSaveText);
    return 0;
  }
  // a "Game.sav" beside maps that did not all arrive would claim a save that is not whole
  bool mapsCopied = CopyMapFolder("Maps", "Savegame");
  SetCurrentDir(saveFolder);
  std::string text;
  for (int i = 0; i < kInventorySlots; ++i) AppendNumberLine(text, Inventory(i));
  for (double* value : kSavedValues) AppendNumberLine(text, *value);
  if (!mapsCopied || !WriteGameFile("Game.sav", text)) TellPlayer(kCannotSaveText);
  return 0;
}

double subLoadGame() {
  RtString saveFolder = StartDir + "Savegame/";
  if (SetCurrentDir(saveFolder) == 0 || FileExists("Game.sav") == 0) {
    AppendErrorLog("no game to load: Savegame/Game.sav missing\n");
    TellPlayer(kNoSaveText);
    return 0;
  }
  std::vector<double> numbers;
  ReadNumberFile("Game.sav", kSaveLines, &numbers);
  std::string fault = CheckSaveNumbers(numbers);
  if (!fault.empty()) {
    AppendErrorLog(("Savegame/Game.sav damaged (" + fault + "), not loaded\n").c_str());
    TellPlayer(kDamagedSaveText);
    return 0;
  }
  CopyMapFolder("Savegame", "Maps");
  SetCurrentDir(saveFolder);
  for (int i = 0; i < kInventorySlots; ++i) Inventory(i) = numbers[i];
  int at = kInventorySlots;
  for (double* value : kSavedValues) *value = numbers[at++];
  Combining = 0;
  ResetShots();
  return 0;
}
