// Save games and the new game: the map files copied between "Initial Maps",
// "Maps" and "Savegame", each copy replacing its target folder whole, and
// "Game.sav", the player's 114 numbers, checked whole before a load changes
// anything. The swap of a whole folder is folder_swap's.
#include "game/save_games.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/folder_swap.h"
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
const char kCannotBeginText[] = "Das neue Spiel kann nicht begonnen werden";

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

// The maps right in the folder at path (folders and links to folders left
// out); none when it cannot be listed.
std::vector<RtString> MapsIn(const RtString& path) {
  RtArray<RtString> names;
  std::vector<RtString> maps;
  const int count = ListFolderEntries(path, names);
  for (int i = 0; i < count; ++i) {
    if (IsMapName(names(i).c_str()) && DirectoryExists(path + "/" + names(i)) == 0) maps.push_back(names(i));
  }
  return maps;
}

// Copies every map file of the folder source over its namesake in target (both
// full paths); files only in target stay, and with keepTarget so do the files
// target already has. False when a copy failed.
bool CopyMapFolder(const RtString& source, const RtString& target, bool keepTarget = false) {
  bool copied = true;
  if (source.length == 0) return copied;
  for (const RtString& name : MapsIn(source)) {
    const RtString to = target + "/" + name;
    if (keepTarget && FileExists(to) != 0) continue;
    copied = CopyGameFile(source + "/" + name, to) && copied;
  }
  return copied;
}

// Copies source's maps over F's as one step (F's own maps that source lacks
// stay, and the extra file comes with them: its text given, or copied from
// source when there is one there): afterwards F is wholly new, or, when
// false, wholly as it was. The player's own entries in F stay.
bool ReplaceMapFolder(const char* folder, const char* source, const char* extraName = nullptr,
                      const std::string* extraText = nullptr) {
  // a link source is read where it leads; one that leads nowhere has no maps
  const RtString from = PlaceOfFolder(source);
  return ReplaceFolder(folder, [&](const RtString& staging, const RtString& live) {
    // source's maps first, then only those of F's own that source lacks: no
    // map is copied twice
    bool whole = CopyMapFolder(from, staging) && CopyMapFolder(live, staging, true);
    if (whole && extraName != nullptr) {
      if (extraText != nullptr) {
        whole = WriteGameFile(staging + "/" + extraName, *extraText);
      } else if (from.length > 0 && FileExists(from + "/" + extraName) != 0) {
        whole = CopyGameFile(from + "/" + extraName, staging + "/" + extraName);
      }
    }
    return whole;
  });
}

// MagicCount inactive shots, the next shot fired from slot 0 again.
void ResetShots() {
  NextShot = 0;
  Shots.Redim(TruncToInt(MagicCount));
  for (int i = 0; i <= TruncToInt(MagicCount) - 1; ++i) Shots(i).direction = -1;
}

// True when "Maps" holds a map of each name that "Initial Maps" has.
bool MapsHoldTheInitialMaps() {
  const RtString initial = PlaceOfFolder("Initial Maps");
  if (initial.length == 0 || DirectoryExists(initial) == 0) return false;
  bool all = true;
  for (const RtString& name : MapsIn(initial)) all = all && FileExists(StartDir + "Maps/" + name) != 0;
  return all;
}

// The initial maps over those in "Maps", as one step; false, with the folder
// named in the log, when they did not all arrive ("Maps" is then as it was).
bool CopyInitialMaps() {
  const bool copied = ReplaceMapFolder("Maps", "Initial Maps");
  SetCurrentDir(StartDir);
  if (!copied) {
    const RtString place = PlaceOfFolder("Maps");
    AppendErrorLog(("new game: the initial maps were not all copied into " +
                    std::string((place.length > 0 ? place : StartDir + "Maps").c_str()) + "\n").c_str());
  }
  return copied;
}

void ResetPlayer() {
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
}

}  // namespace

std::string OverlapOfGameFolders() {
  ExactNames exact;
  const char* const folders[] = {"Savegame", "Maps", "Initial Maps"};
  RtString places[3];
  for (int i = 0; i < 3; ++i) places[i] = ResolvedPlaceOfFolder(folders[i]);
  auto named = [&](int i) { return std::string(folders[i]) + " (" + places[i].c_str() + ")"; };
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (places[i].length == 0 || places[j].length == 0) continue;
      switch (HowPlacesMeet(places[i], places[j])) {
        case 1: return named(i) + " and " + named(j) + " are one folder";
        case 2: return named(i) + " lies inside " + named(j);
        case 3: return named(j) + " lies inside " + named(i);
        default: break;
      }
    }
  }
  // another install's save: its maps would pass for the running game's
  if (places[1].length > 0 && EntryAtExactly(places[1] + "/Game.sav") != 0) {
    return named(1) + " holds a Game.sav, as " + named(0) + " would";
  }
  return "";
}

void RecoverGameFolders() {
  ExactNames exact;
  const char* const swapped[] = {"Maps", "Savegame"};
  for (const char* folder : swapped) RecoverFolderSwap(folder);
  LogRecordsOfOtherFolders(swapped, 2);
  // a map write killed half-way leaves its temporary file beside the map;
  // nothing else will ever take it away
  for (const char* folder : {"Maps", "Initial Maps", "Savegame"}) {
    const RtString place = PlaceOfFolder(folder);
    if (place.length > 0) DeleteGameFiles(place, IsMapTemporary);
  }
}

bool StartNewGame() {
  ExactNames exact;
  bool copied = CopyInitialMaps();
  if (!copied) {
    copied = MapsHoldTheInitialMaps();
    if (copied) AppendErrorLog("new game: Maps holds every initial map from before, the game goes on with them\n");
  }
  ResetPlayer();
  return copied;
}

// From the menu a new game begins on the initial maps or not at all: the
// running game stays as it was and the player is told.
double subNewGame() {
  ExactNames exact;
  if (!CopyInitialMaps()) {
    TellPlayer(kCannotBeginText);
    return 0;
  }
  ResetPlayer();
  return 0;
}

double subSaveGame() {
  ExactNames exact;
  // without its folder there is no save to replace; one is never made elsewhere
  SettleFolderSwap("Savegame");
  if (!IsRealFolder(PlaceOfFolder("Savegame"))) {
    AppendErrorLog("game not saved: no folder Savegame\n");
    TellPlayer(kCannotSaveText);
    return 0;
  }
  std::string text;
  for (int i = 0; i < kInventorySlots; ++i) AppendNumberLine(text, Inventory(i));
  for (double* value : kSavedValues) AppendNumberLine(text, *value);
  // the maps and "Game.sav" go in together: a save never pairs new maps with old values
  if (!ReplaceMapFolder("Savegame", "Maps", "Game.sav", &text)) {
    AppendErrorLog("game not saved: the save folder could not be replaced whole\n");
    TellPlayer(kCannotSaveText);
  }
  SetCurrentDir(StartDir + "Savegame/");
  return 0;
}

double subLoadGame() {
  ExactNames exact;
  SettleFolderSwap("Savegame");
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
