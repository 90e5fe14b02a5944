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
// A save, a load or a new game replaces a whole folder F of maps at once: the
// new folder is built beside F as "F.new", made durable and renamed "F.ready";
// then F becomes "F.old" and "F.ready" becomes F. What the player keeps in F
// besides the game's files (notes, screenshots, folders of any depth) then
// moves from "F.old" into the new F, and only after that does "F.old", holding
// nothing but the replaced save, go. Killed at any moment, the game finds a
// whole save in F, "F.ready" or "F.old", and SettleFolder puts the right one
// in place:
//   F + "F.new" (half built)  -> F; "F.new" goes whole
//   F + "F.ready"             -> "F.ready"
//   "F.old" + "F.ready"       -> "F.ready"
//   "F.old" + F               -> F
//   "F.old" alone             -> "F.old"
// A "F.ready" is never left half removed under its own name: a refused save
// renames it "F.new" before it goes.

// The game's own files in a folder of maps, with the temporary files of their
// half-done writes; every other entry of the folder is the player's.
const char* const kGameFilePatterns[] = {"*.map", "*.map.~*", "Game.sav", "Game.sav.~*"};

RtString Beside(const char* folder, const char* suffix) { return StartDir + folder + suffix; }

// Deletes the files of folder (below StartDir) that match pattern.
void DeleteListedFiles(const RtString& folder, const char* pattern) {
  if (SetCurrentDir(StartDir + folder) != 0) {
    for (const RtString& name : ListedFiles(pattern)) DeleteFileByName(name);
  }
  SetCurrentDir(StartDir);
}

// With the new F in place: carries the player's entries of "F.old" over into
// F, then removes "F.old" whole. False, with "F.old" left for the next try,
// when an entry could not be carried over or the folder not removed.
bool EmptyOldFolder(const char* folder) {
  const RtString live = StartDir + folder, old = Beside(folder, ".old");
  // the replaced save's files: the new F has its own
  for (const char* pattern : kGameFilePatterns) DeleteListedFiles(RtString(folder) + ".old", pattern);
  const int kept = MoveDirEntries(old, live);
  SyncFolder(live);
  if (kept < 0) {
    AppendErrorLog(("can't move the player's files from " + std::string(old.c_str()) + " into its place\n").c_str());
    return false;
  }
  if (kept > 0) {
    AppendErrorLog((std::to_string(kept) + " entries of " + old.c_str() + " dropped: " + folder +
                    " holds its own under their names\n").c_str());
  }
  const bool removed = RemoveDirTree(old) != 0;
  SyncFolder(StartDir);
  if (!removed) AppendErrorLog(("can't remove " + std::string(old.c_str()) + "\n").c_str());
  return removed;
}

// Removes the "F.ready" of a refused save by way of the staging name.
void DiscardReady(const char* folder) {
  const RtString staging = Beside(folder, ".new");
  if (RemoveDirTree(staging) != 0 && RenameEntry(Beside(folder, ".ready"), staging) != 0) RemoveDirTree(staging);
  SyncFolder(StartDir);
}

// Puts "F.ready" in the place of F (there is no "F.old" yet) and carries the
// player's entries over. On failure F stays or comes back as it was, and with
// discard the ready folder goes, so that a refused save is not completed later
// behind the player's back.
bool SwapInReady(const char* folder, bool discard) {
  const RtString live = StartDir + folder, ready = Beside(folder, ".ready"), old = Beside(folder, ".old");
  const bool hadLive = DirectoryExists(live) != 0;
  bool swapped = !hadLive || RenameEntry(live, old) != 0;
  if (swapped && RenameEntry(ready, live) == 0) {
    // should the way back fail too, "F.old" is the whole previous save
    if (hadLive) RenameEntry(old, live);
    swapped = false;
  }
  SyncFolder(StartDir);
  if (!swapped) {
    AppendErrorLog(("can't put " + std::string(ready.c_str()) + " in place\n").c_str());
    // only while the previous save is whole beside it
    if (discard && hadLive) DiscardReady(folder);
    return false;
  }
  // the new save is in place: what is left undone here, the next settling does
  if (hadLive) EmptyOldFolder(folder);
  return true;
}

// Completes or undoes a folder replacement that a kill or a failure
// interrupted; true when nothing of it is left beside F.
bool SettleFolder(const char* folder) {
  const RtString live = StartDir + folder, ready = Beside(folder, ".ready"), old = Beside(folder, ".old");
  bool settled = RemoveDirTree(Beside(folder, ".new")) != 0;
  if (DirectoryExists(old) != 0) {
    if (DirectoryExists(live) == 0) {
      RenameEntry(DirectoryExists(ready) != 0 ? ready : old, live);
      SyncFolder(StartDir);
    }
    // F is whole: "F.old" holds a replaced save and maybe the player's entries
    settled = DirectoryExists(live) != 0 && EmptyOldFolder(folder) && settled;
  }
  if (DirectoryExists(old) == 0 && DirectoryExists(ready) != 0) settled = SwapInReady(folder, false) && settled;
  return settled;
}

// Builds "F.new" from F's own maps overlaid by those of source, with the extra
// file when one is named, and makes it "F.ready". False, with nothing left
// beside F, when any file did not arrive.
bool StageFolder(const char* folder, const char* source, const char* extraName, const std::string& extraText) {
  const RtString staging = Beside(folder, ".new");
  if (CreateDir(staging) == 0) return false;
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
    RemoveDirTree(staging);
    return false;
  }
  SyncFolder(StartDir);
  return true;
}

// Copies source's maps over F's as one step: afterwards F is wholly new, or,
// when false, wholly as it was. The player's own entries in F stay.
bool ReplaceMapFolder(const char* folder, const char* source, const char* extraName = nullptr,
                      const std::string& extraText = std::string()) {
  return SettleFolder(folder) && StageFolder(folder, source, extraName, extraText) && SwapInReady(folder, true);
}

// MagicCount inactive shots, the next shot fired from slot 0 again.
void ResetShots() {
  NextShot = 0;
  Shots.Redim(TruncToInt(MagicCount));
  for (int i = 0; i <= TruncToInt(MagicCount) - 1; ++i) Shots(i).direction = -1;
}

}  // namespace

void RecoverGameFolders() {
  for (const char* folder : {"Maps", "Savegame"}) SettleFolder(folder);
  // a map write killed half-way leaves its temporary file beside the map;
  // nothing else will ever take it away
  for (const char* folder : {"Maps", "Initial Maps", "Savegame"}) DeleteListedFiles(folder, "*.map.~*");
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
  SettleFolder("Savegame");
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
  SettleFolder("Savegame");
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
