// Save games and the new game: the map files copied between "Initial Maps",
// "Maps" and "Savegame", each copy replacing its target folder whole, and
// "Game.sav", the player's 114 numbers, checked whole before a load changes
// anything; the start-up's recovery of a save or load that a kill interrupted.
#include "game/save_games.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/game_files.h"
#include "game/globals.h"
#include "runtime/files/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kInventorySlots = 100;
constexpr int kSaveLines = kInventorySlots + 14;
// More shots than any game can buy; a larger count in "Game.sav" is damage.
constexpr double kMaxMagicCount = 10000;
// Map coordinates stay far inside this; larger ones would not even name a file.
constexpr double kMaxMapCoordinate = 1e6;

const char kCannotSaveText[] = "Das Spiel kann nicht gespeichert werden";
const char kNoSaveText[] = "Es gibt keinen gespeicherten Spielstand";
const char kCannotLoadText[] = "Das Spiel kann nicht geladen werden";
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
  RtString contents;
  if (ReadWholeFile(source, contents) == 0) {
    AppendErrorLog(("can't read " + std::string(source.c_str()) + "\n").c_str());
    return false;
  }
  return WriteGameFile(target, std::string(contents.c_str(), contents.length));
}

// The files of the current folder matching pattern, folders left out.
std::vector<RtString> ListedFiles(const char* pattern) {
  RtArray<RtString> listing;
  double listed = ListFiles(pattern, listing);
  // the listing puts every folder first, "." and ".." among them
  std::vector<RtString> files;
  for (int i = TruncToInt(listed / 65536); i <= listing.size0 - 1; ++i) files.push_back(listing(i));
  return files;
}

// Copies every map file of the folder source over its namesake in target (both
// full paths); files only in target stay, and with keepTarget so do the files
// target already has. Nothing is copied when source cannot be entered, so the
// start folder's own files never pass for maps. False when a copy failed.
bool CopyMapFolder(const RtString& source, const RtString& target, bool keepTarget = false) {
  bool copied = true;
  if (SetCurrentDir(source) != 0) {
    for (const RtString& name : ListedFiles("*.map")) {
      const RtString to = target + "/" + name;
      if (keepTarget && FileExists(to) != 0) continue;
      copied = CopyGameFile(source + "/" + name, to) && copied;
    }
  }
  SetCurrentDir(StartDir);
  return copied;
}

// --- folders replaced whole ---
// A save or a load changes a whole folder of maps at once: the new folder is
// built beside the live one as "F.new", made durable and renamed "F.ready",
// then the live folder becomes "F.old", "F.ready" becomes F, and "F.old" goes.
// Killed at any moment, the game finds at its next start either the old F
// whole or a whole "F.ready", which FinishFolderSwap puts in place.

RtString Beside(const char* folder, const char* suffix) { return StartDir + folder + suffix; }

// Deletes the folder's files, then the folder; true when it is gone.
bool RemoveFolder(const RtString& path) {
  if (DirectoryExists(path) == 0) return true;
  if (SetCurrentDir(path) != 0) {
    for (const RtString& name : ListedFiles("*")) DeleteFileByName(name);
  }
  SetCurrentDir(StartDir);
  return RemoveDir(path) != 0;
}

// Puts "F.ready" in the place of F; on failure F stays as it was and the
// ready folder goes, so a refused save is not completed later behind the
// player's back.
bool SwapInReady(const char* folder) {
  const RtString live = StartDir + folder, ready = Beside(folder, ".ready"), old = Beside(folder, ".old");
  bool swapped = RemoveFolder(old);
  const bool hadLive = DirectoryExists(live) != 0;
  if (swapped && hadLive) swapped = RenameEntry(live, old) != 0;
  if (swapped && RenameEntry(ready, live) == 0) {
    if (hadLive) RenameEntry(old, live);
    swapped = false;
  }
  SyncFolder(StartDir);
  if (!swapped) {
    AppendErrorLog(("can't put " + std::string(ready.c_str()) + " in place\n").c_str());
    RemoveFolder(ready);
    return false;
  }
  RemoveFolder(old);
  return true;
}

// Completes or undoes a folder replacement that a kill interrupted.
void FinishFolderSwap(const char* folder) {
  const RtString live = StartDir + folder, old = Beside(folder, ".old");
  RemoveFolder(Beside(folder, ".new"));
  if (DirectoryExists(Beside(folder, ".ready")) != 0) {
    SwapInReady(folder);
  } else if (DirectoryExists(live) == 0 && DirectoryExists(old) != 0) {
    RenameEntry(old, live);
    SyncFolder(StartDir);
  }
  RemoveFolder(old);
}

// Builds "F.new" from F's own maps overlaid by those of source, with the extra
// file when one is named, and makes it "F.ready". False, with nothing left
// beside F, when any file did not arrive.
bool StageFolder(const char* folder, const char* source, const char* extraName, const std::string& extraText) {
  const RtString staging = Beside(folder, ".new");
  if (!RemoveFolder(staging) || CreateDir(staging) == 0) return false;
  // source's maps first, then only those of F's own that source lacks: no map
  // is copied twice
  bool whole = CopyMapFolder(StartDir + source, staging);
  whole = whole && CopyMapFolder(StartDir + folder, staging, true);
  if (whole && extraName != nullptr) {
    SetCurrentDir(staging);
    whole = WriteGameFile(extraName, extraText);
    SetCurrentDir(StartDir);
  }
  whole = whole && SyncFolder(staging) != 0;
  if (!whole || RenameEntry(staging, Beside(folder, ".ready")) == 0) {
    RemoveFolder(staging);
    return false;
  }
  SyncFolder(StartDir);
  return true;
}

// Copies source's maps over F's as one step: afterwards F is wholly new, or,
// when false, wholly as it was.
bool ReplaceMapFolder(const char* folder, const char* source, const char* extraName = nullptr,
                      const std::string& extraText = std::string()) {
  FinishFolderSwap(folder);
  return StageFolder(folder, source, extraName, extraText) && SwapInReady(folder);
}

// A map write killed half-way leaves its temporary file ("name.map.~...")
// beside the map; nothing else will ever take it away.
void RemoveHalfWrittenMaps(const char* folder) {
  if (SetCurrentDir(StartDir + folder) != 0) {
    for (const RtString& name : ListedFiles("*.map.~*")) DeleteFileByName(name);
  }
  SetCurrentDir(StartDir);
}

// MagicCount inactive shots, the next shot fired from slot 0 again.
void ResetShots() {
  NextShot = 0;
  Shots.Redim(TruncToInt(MagicCount));
  for (int i = 0; i <= TruncToInt(MagicCount) - 1; ++i) Shots(i).direction = -1;
}

}  // namespace

void RecoverGameFolders() {
  for (const char* folder : {"Maps", "Savegame"}) FinishFolderSwap(folder);
  for (const char* folder : {"Maps", "Initial Maps", "Savegame"}) RemoveHalfWrittenMaps(folder);
}

double subNewGame() {
  if (!ReplaceMapFolder("Maps", "Initial Maps")) AppendErrorLog("new game: the initial maps were not all copied\n");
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
  // without its folder there is no save to replace; one is never made elsewhere
  if (DirectoryExists(StartDir + "Savegame") == 0) {
    AppendErrorLog("game not saved: no folder Savegame\n");
    TellPlayer(kCannotSaveText);
    return 0;
  }
  std::string text;
  for (int i = 0; i < kInventorySlots; ++i) AppendNumberLine(text, Inventory(i));
  for (double* value : kSavedValues) AppendNumberLine(text, *value);
  // the maps and "Game.sav" go in together: a save never pairs new maps with old values
  if (!ReplaceMapFolder("Savegame", "Maps", "Game.sav", text)) {
    AppendErrorLog("game not saved: the save folder could not be replaced whole\n");
    TellPlayer(kCannotSaveText);
  }
  SetCurrentDir(StartDir + "Savegame/");
  return 0;
}

double subLoadGame() {
  FinishFolderSwap("Savegame");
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
  // the running game stays as it is unless every saved map arrived
  if (!ReplaceMapFolder("Maps", "Savegame")) {
    AppendErrorLog("game not loaded: the saved maps could not all be copied\n");
    TellPlayer(kCannotLoadText);
    return 0;
  }
  SetCurrentDir(saveFolder);
  for (int i = 0; i < kInventorySlots; ++i) Inventory(i) = numbers[i];
  int at = kInventorySlots;
  for (double* value : kSavedValues) *value = numbers[at++];
  Combining = 0;
  ResetShots();
  return 0;
}
