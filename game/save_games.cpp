// Save games and the new game: the map files copied between "Initial Maps",
// "Maps" and "Savegame", each copy replacing its target folder whole, and
// "Game.sav", the player's 114 numbers, checked whole before a load changes
// anything; the record of each replacement, and the start-up's recovery of one
// that a kill interrupted.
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
// A save, a load or a new game replaces a whole folder F of maps at once (F is
// the folder a link F leads to when the player made F a link: everything is
// built and swapped beside it, on its own disk, and the link is never
// replaced): the new folder is built beside F as "F.new", made durable and
// renamed "F.ready"; then F becomes "F.old" and "F.ready" becomes F. What the
// player keeps in F besides the game's files (notes, screenshots, folders of
// any depth) moves from "F.old" into the new F, and only then does "F.old",
// holding nothing but the replaced save, go.
//
// Before its first step the swap writes its record, "Maps.swap" or
// "Savegame.swap" in the game folder, naming F and its step, and removes it
// after its last; killed at any moment, the next start (or the next swap of
// the folder) goes on from the record:
//   "undo"    F is the save: "F.new" and "F.ready" go
//   "finish"  "F.ready" is whole: it takes the place of F, "F.old" is emptied
//             into F and goes (F.old alone is the whole previous save)
// Only under a record does anything at "F.new", "F.ready" or "F.old" belong to
// the game. Without one, what lies there is the player's (a backup he copied,
// a link of his, one that leads nowhere too) and stays whole; when a swap needs
// the name, it is first set aside as it is (a link as a link) under a free
// name beside it ("F.old 2"), with a line in the log. So is a file or a link
// of the player's at F itself when the game needs a folder there. No step goes
// into a folder through a link to delete or move anything.

// The game's own files in a folder of maps, with the temporary files of their
// half-done writes; every other entry of the folder is the player's.
const char* const kGameFilePatterns[] = {"*.map", "*.map.~*", "Game.sav", "Game.sav.~*"};

std::string Text(const RtString& path) { return std::string(path.c_str()); }

RtString ParentOf(const RtString& path) {
  const std::string text = Text(path);
  const size_t slash = text.rfind('/');
  return RtString(slash == std::string::npos || slash == 0 ? "/" : text.substr(0, slash).c_str());
}

bool IsRealFolder(const RtString& path) { return IsLinkEntry(path) == 0 && DirectoryExists(path) != 0; }

// Where the save of F lives: StartDir + F, or the folder the link F leads to;
// "" when F is a link that leads to no folder.
RtString PlaceOf(const char* folder) {
  const RtString entry = StartDir + folder;
  return IsLinkEntry(entry) != 0 ? LinkedFolder(entry) : entry;
}

// Whether anything at all lies at path: a file, a folder, a link (one that
// leads nowhere too).
bool EntryAt(const RtString& path) {
  return IsLinkEntry(path) != 0 || FileExists(path) != 0 || DirectoryExists(path) != 0;
}

// A name beside path that nothing holds: "path 2", "path 3", ...
RtString FreeNameBeside(const RtString& path) {
  for (int n = 2; n < 1000; ++n) {
    const RtString candidate = path + (" " + std::to_string(n)).c_str();
    if (!EntryAt(candidate)) return candidate;
  }
  return RtString();
}

// Renames what lies at path (a link as a link) to a free name beside it, so
// that it no longer takes the game's name; says so in the log.
bool SetAside(const RtString& path, const std::string& why) {
  const RtString aside = FreeNameBeside(path);
  const bool moved = aside.length > 0 && RenameEntry(path, aside) != 0;
  SyncFolder(ParentOf(path));
  AppendErrorLog((moved ? why + ": " + Text(path) + " is now " + Text(aside) + "\n"
                        : why + ": can't rename " + Text(path) + " out of the way\n").c_str());
  return moved;
}

// What lies at path where the game keeps one of its folders, when it is no
// folder (a file, a link), is the player's and goes aside; false when it is
// still there.
bool ClearForFolder(const RtString& path) {
  return !EntryAt(path) || IsRealFolder(path) || SetAside(path, "not a folder the game made");
}

// Deletes the files at the top of the folder at path that match pattern; a
// link there is not entered.
void DeleteListedFiles(const RtString& path, const char* pattern) {
  if (IsLinkEntry(path) == 0 && SetCurrentDir(path) != 0) {
    for (const RtString& name : ListedFiles(pattern)) DeleteFileByName(name);
  }
  SetCurrentDir(StartDir);
}

// --- the record of a swap ---

const char kRecordMark[] = "Valdremo: a folder of maps being replaced";
const char kUndo[] = "undo";
const char kFinish[] = "finish";

struct SwapRecord {
  std::string step;  // kUndo or kFinish
  RtString place;    // F, an absolute path
};

RtString RecordPath(const char* folder) { return StartDir + folder + ".swap"; }

// The record of an unfinished swap of folder; false when there is none, or
// what lies at its name is not one the game wrote (that is the player's).
bool ReadRecord(const char* folder, SwapRecord* record) {
  const RtString path = RecordPath(folder);
  RtString contents;
  if (IsLinkEntry(path) != 0 || FileExists(path) == 0 || ReadWholeFile(path, contents) == 0) return false;
  const std::string text(contents.c_str(), contents.length);
  const std::string mark = std::string(kRecordMark) + "\n";
  if (text.compare(0, mark.size(), mark) != 0) return false;
  const size_t stepEnd = text.find('\n', mark.size());
  if (stepEnd == std::string::npos || text.empty() || text.back() != '\n') return false;
  record->step = text.substr(mark.size(), stepEnd - mark.size());
  const std::string place = text.substr(stepEnd + 1, text.size() - stepEnd - 2);
  if ((record->step != kUndo && record->step != kFinish) || place.empty() || place[0] != '/') return false;
  record->place = place.c_str();
  return true;
}

// Writes the record durably (the file's own step makes its folder durable
// too); a file of the player's at its name is set aside first.
bool WriteRecord(const char* folder, const char* step, const RtString& place) {
  const RtString path = RecordPath(folder);
  SwapRecord earlier;
  if (EntryAt(path) && !ReadRecord(folder, &earlier) && !SetAside(path, "not a record the game wrote")) return false;
  return WriteGameFile(path, std::string(kRecordMark) + "\n" + step + "\n" + Text(place) + "\n");
}

bool RemoveRecord(const char* folder) {
  const bool removed = DeleteFileByName(RecordPath(folder)) != 0;
  SyncFolder(StartDir);
  if (!removed) AppendErrorLog(("can't remove " + Text(RecordPath(folder)) + "\n").c_str());
  return removed;
}

// --- the steps of a swap ---

// With the new F in place: carries the player's entries of "F.old" over into
// F (an entry F holds under the same name stays, the older one comes in under
// a new name), then removes "F.old" whole. False, with "F.old" left for the
// next try, when an entry could not be carried over or the folder not removed.
bool EmptyOldFolder(const RtString& live) {
  const RtString old = live + ".old";
  // the replaced save's files: the new F has its own
  for (const char* pattern : kGameFilePatterns) DeleteListedFiles(old, pattern);
  const int moved = MoveDirEntries(old, live);
  SyncFolder(live);
  if (moved < 0) {
    AppendErrorLog(("can't move the player's files from " + Text(old) + " into " + Text(live) + "\n").c_str());
    return false;
  }
  const bool removed = RemoveDirTree(old) != 0;
  SyncFolder(ParentOf(live));
  if (!removed) AppendErrorLog(("can't remove " + Text(old) + "\n").c_str());
  return removed;
}

// Renames F to "F.old" (when there is a F) and "F.ready" to F; false, with F
// back as it was where that works, when either rename failed.
bool PutReadyInPlace(const RtString& live) {
  const RtString ready = live + ".ready", old = live + ".old";
  const bool hadLive = IsRealFolder(live);
  bool swapped = !hadLive || RenameEntry(live, old) != 0;
  if (swapped && RenameEntry(ready, live) == 0) {
    // should the way back fail too, "F.old" is the whole previous save
    if (hadLive) RenameEntry(old, live);
    swapped = false;
  }
  SyncFolder(ParentOf(live));
  return swapped;
}

// Removes what an undone swap built beside F, and then its record; false,
// with the record kept for the next try, when something is still there.
bool UndoSwap(const char* folder, const RtString& live) {
  bool undone = RemoveDirTree(live + ".new") != 0;
  undone = RemoveDirTree(live + ".ready") != 0 && undone;
  SyncFolder(ParentOf(live));
  return undone && RemoveRecord(folder);
}

// Carries out what the record of folder asks. False when something of the
// swap is left; the record then stays for the next try.
bool SettleRecordedSwap(const char* folder, const SwapRecord& record) {
  const RtString live = record.place, ready = live + ".ready", old = live + ".old";
  if (record.step == kUndo) return UndoSwap(folder, live);
  // a half-built folder: the ready one was whole before the record said so
  bool settled = RemoveDirTree(live + ".new") != 0;
  if (!EntryAt(live) && IsRealFolder(old) && !IsRealFolder(ready)) RenameEntry(old, live);
  if (IsRealFolder(ready)) settled = PutReadyInPlace(live) && settled;
  // F is whole: "F.old" holds the replaced save and maybe the player's entries;
  // when those cannot be carried over they move out of the way of later saves
  if (IsRealFolder(old) && IsRealFolder(live) && !EmptyOldFolder(live)) {
    settled = SetAside(old, "can't settle " + Text(old)) && settled;
  }
  SyncFolder(ParentOf(live));
  if (!settled) AppendErrorLog(("can't settle the swap of " + Text(live) + "; its record stays\n").c_str());
  return settled && RemoveRecord(folder);
}

// The record names F as it was when the swap began: the folder itself, or the
// one its link led to, where the link now leads, or nowhere when a kill came
// between the two renames. One that names anything else (the game folder
// moved, the record damaged) is not followed: it would delete beside a folder
// that is not the game's.
bool RecordFits(const char* folder, const SwapRecord& record) {
  const RtString local = StartDir + folder;
  if (IsLinkEntry(local) == 0) return record.place == local;
  const RtString now = LinkedFolder(local);
  return now.length == 0 || now == record.place;
}

// The record of an unfinished swap of folder that fits it.
bool ReadFittingRecord(const char* folder, SwapRecord* record) {
  if (!ReadRecord(folder, record)) return false;
  if (RecordFits(folder, *record)) return true;
  AppendErrorLog(("not followed: " + Text(RecordPath(folder)) + " names " + Text(record->place) + "\n").c_str());
  return false;
}

// Settles a swap of folder that the game began and did not finish; true when
// nothing of one is left.
bool SettleSwapOf(const char* folder) {
  SwapRecord record;
  return !ReadFittingRecord(folder, &record) || SettleRecordedSwap(folder, record);
}

// Builds "F.new" from the maps of source, overlaid with F's own maps that
// source lacks when withOwnMaps, then adds the extra file (its text given, or
// copied from source when there is one there), and makes it "F.ready". False
// when any file did not arrive.
bool StageFolder(const RtString& live, const RtString& source, bool withOwnMaps, const char* extraName,
                 const std::string* extraText) {
  const RtString staging = live + ".new";
  if (CreateDir(staging) == 0) {
    AppendErrorLog(("can't make the folder " + Text(staging) + "\n").c_str());
    return false;
  }
  // source's maps first, then only those of F's own that source lacks: no map
  // is copied twice
  bool whole = CopyMapFolder(source, staging);
  if (withOwnMaps) whole = whole && CopyMapFolder(live, staging, true);
  if (whole && extraName != nullptr) {
    if (extraText != nullptr) {
      SetCurrentDir(staging);
      whole = WriteGameFile(extraName, *extraText);
      SetCurrentDir(StartDir);
    } else if (FileExists(source + "/" + extraName) != 0) {
      whole = CopyGameFile(source + "/" + extraName, staging + "/" + extraName);
    }
  }
  whole = whole && SyncFolder(staging) != 0;
  if (!whole || RenameEntry(staging, live + ".ready") == 0) return false;
  SyncFolder(ParentOf(live));
  return true;
}

// Copies source's maps over F's as one step: afterwards F is wholly new, or,
// when false, wholly as it was. The player's own entries in F stay.
bool ReplaceMapFolder(const char* folder, const char* source, const char* extraName = nullptr,
                      const std::string* extraText = nullptr) {
  if (!SettleSwapOf(folder)) return false;
  const RtString live = PlaceOf(folder);
  if (live.length == 0) {
    AppendErrorLog(("the link " + Text(StartDir + folder) + " leads to no folder\n").c_str());
    return false;
  }
  if (!ClearForFolder(live)) return false;
  for (const char* suffix : {".new", ".ready", ".old"}) {
    const RtString name = live + suffix;
    if (EntryAt(name) && !SetAside(name, "the player's, where the game replaces " + Text(live))) return false;
  }
  if (!WriteRecord(folder, kUndo, live)) return false;
  if (!StageFolder(live, StartDir + source, true, extraName, extraText) || !WriteRecord(folder, kFinish, live)) {
    UndoSwap(folder, live);
    return false;
  }
  const bool hadLive = IsRealFolder(live);
  if (!PutReadyInPlace(live)) {
    AppendErrorLog(("can't put " + Text(live + ".ready") + " in place\n").c_str());
    // a refused save is not completed later behind the player's back, but the
    // ready folder goes only while the previous save is whole in F and the
    // record no longer asks to finish
    if (hadLive && IsRealFolder(live) && !EntryAt(live + ".old") && WriteRecord(folder, kUndo, live)) {
      UndoSwap(folder, live);
    }
    return false;
  }
  // the new save is whole in place; what "F.old" still holds, the record's next settling carries over
  if (hadLive && !EmptyOldFolder(live)) {
    AppendErrorLog(("the new " + Text(live) + " is in place; " + Text(live + ".old") + " waits for the next start\n").c_str());
    return true;
  }
  RemoveRecord(folder);
  return true;
}

// MagicCount inactive shots, the next shot fired from slot 0 again.
void ResetShots() {
  NextShot = 0;
  Shots.Redim(TruncToInt(MagicCount));
  for (int i = 0; i <= TruncToInt(MagicCount) - 1; ++i) Shots(i).direction = -1;
}

// True when "Maps" holds a map of each name that "Initial Maps" has.
bool MapsHoldTheInitialMaps() {
  bool all = SetCurrentDir(StartDir + "Initial Maps") != 0;
  if (all) {
    for (const RtString& name : ListedFiles("*.map")) all = all && FileExists(StartDir + "Maps/" + name) != 0;
  }
  SetCurrentDir(StartDir);
  return all;
}

// The initial maps over those in "Maps", as one step; false, with the folder
// named in the log, when they did not all arrive ("Maps" is then as it was).
bool CopyInitialMaps() {
  const bool copied = ReplaceMapFolder("Maps", "Initial Maps");
  SetCurrentDir(StartDir);
  if (!copied) {
    const RtString place = PlaceOf("Maps");
    AppendErrorLog(("new game: the initial maps were not all copied into " +
                    Text(place.length > 0 ? place : StartDir + "Maps") + "\n").c_str());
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

void RecoverGameFolders() {
  for (const char* folder : {"Maps", "Savegame"}) {
    // a record's write killed half-way leaves its temporary file beside it
    DeleteListedFiles(StartDir, (std::string(folder) + ".swap.~*").c_str());
    SettleSwapOf(folder);
    // the game keeps its folder here; a file of the player's goes aside
    const RtString local = StartDir + folder;
    if (IsLinkEntry(local) == 0) ClearForFolder(local);
  }
  // a map write killed half-way leaves its temporary file beside the map;
  // nothing else will ever take it away
  for (const char* folder : {"Maps", "Initial Maps", "Savegame"}) {
    const RtString place = PlaceOf(folder);
    if (place.length > 0) DeleteListedFiles(place, "*.map.~*");
  }
}

bool SwapUnfinished(const char* folder) {
  SwapRecord record;
  return ReadFittingRecord(folder, &record);
}

bool StartNewGame() {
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
  if (!CopyInitialMaps()) {
    TellPlayer(kCannotBeginText);
    return 0;
  }
  ResetPlayer();
  return 0;
}

double subSaveGame() {
  // without its folder there is no save to replace; one is never made elsewhere
  SettleSwapOf("Savegame");
  if (!IsRealFolder(PlaceOf("Savegame"))) {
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
  SettleSwapOf("Savegame");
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
