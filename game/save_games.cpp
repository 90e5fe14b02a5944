// Save games and the new game: the map files copied between "Initial Maps",
// "Maps" and "Savegame", each copy replacing its target folder whole, and
// "Game.sav", the player's 114 numbers, checked whole before a load changes
// anything; the start-up's recovery of a save or load that a kill interrupted.
#include "game/save_games.h"

#include <algorithm>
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
// A save, a load or a new game replaces a whole folder F of maps at once: the
// new folder is built beside F as "F.new", made durable and renamed "F.ready";
// then F becomes "F.old" and "F.ready" becomes F. What the player keeps in F
// besides the game's files (notes, screenshots, folders of any depth) then
// moves from "F.old" into the new F, and only after that does "F.old", holding
// nothing but the replaced save, go. Killed at any moment, the game finds a
// whole save in F, "F.ready" or "F.old", and SettlePlace puts the right one
// in place:
//   F + "F.new" (half built)  -> F; "F.new" goes whole
//   F + "F.ready"             -> "F.ready"
//   "F.old" + "F.ready"       -> "F.ready"
//   "F.old" + F               -> F
//   "F.old" alone             -> "F.old"
// A "F.ready" is never left half removed under its own name: a refused save
// renames it "F.new" before it goes.
//
// Players link "Maps" or "Savegame" to a folder elsewhere (a synced or a larger
// disk). Then F above is the folder the link leads to, resolved once per step:
// everything is built and swapped beside it, on its own disk, and the link,
// which goes on naming the same path, is never replaced. No step goes into a
// folder through a link to delete or move anything; a link where the game
// keeps its own folders is renamed or removed as a link.
//
// Nothing else of the player's at these names is removed or written over: a
// file or a link at F, "F.new", "F.ready" or "F.old", where the game keeps its
// folders, and a link "F.old" that leads back to F or into a loop of such
// links, is set aside as it is under a free name beside it ("F.old 2"), with a
// line in the log, before a folder of the game's needs the name.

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

// A half-built "F.new" goes whole; anything else there is set aside.
bool RemoveHalfBuilt(const RtString& staging) { return ClearForFolder(staging) && RemoveDirTree(staging) != 0; }

// Deletes the files at the top of the folder at path that match pattern; a
// link there is not entered.
void DeleteListedFiles(const RtString& path, const char* pattern) {
  if (IsLinkEntry(path) == 0 && SetCurrentDir(path) != 0) {
    for (const RtString& name : ListedFiles(pattern)) DeleteFileByName(name);
  }
  SetCurrentDir(StartDir);
}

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

// Removes the "F.ready" of a refused save by way of the staging name.
void DiscardReady(const RtString& live) {
  const RtString staging = live + ".new";
  if (RemoveDirTree(staging) != 0 && RenameEntry(live + ".ready", staging) != 0) RemoveDirTree(staging);
  SyncFolder(ParentOf(live));
}

// Puts "F.ready" in the place of F (there is no "F.old" yet) and carries the
// player's entries over. False when the new save is not in place: F stays or
// comes back as it was, and with discard the ready folder goes, so that a
// refused save is not completed later behind the player's back.
bool SwapInReady(const RtString& live, bool discard) {
  const RtString ready = live + ".ready", old = live + ".old";
  const bool hadLive = IsRealFolder(live);
  bool swapped = !hadLive || RenameEntry(live, old) != 0;
  if (swapped && RenameEntry(ready, live) == 0) {
    // should the way back fail too, "F.old" is the whole previous save
    if (hadLive) RenameEntry(old, live);
    swapped = false;
  }
  SyncFolder(ParentOf(live));
  if (!swapped) {
    AppendErrorLog(("can't put " + Text(ready) + " in place\n").c_str());
    // only while the previous save is whole beside it
    if (discard && hadLive) DiscardReady(live);
    return false;
  }
  // the new save is whole in place; what "F.old" still holds, the next settling carries over
  if (hadLive && !EmptyOldFolder(live)) {
    AppendErrorLog(("the new " + Text(live) + " is in place; " + Text(old) + " waits for the next start\n").c_str());
  }
  return true;
}

// Builds "F.new" from the maps of source, overlaid with F's own maps that
// source lacks when withOwnMaps, then adds the extra file (its text given, or
// copied from source when there is one there), and makes it "F.ready". False,
// with nothing left beside F, when any file did not arrive.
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
  if (!whole || RenameEntry(staging, live + ".ready") == 0) {
    RemoveDirTree(staging);
    return false;
  }
  SyncFolder(ParentOf(live));
  return true;
}

// What the folder at from held besides the game's files goes into the folder
// at to, then from itself; what cannot go is set aside under a free name.
void MergeInto(const RtString& from, const RtString& to) {
  for (const char* pattern : kGameFilePatterns) DeleteListedFiles(from, pattern);
  if (MoveDirEntries(from, to) >= 0 && RemoveDirTree(from) != 0) {
    SyncFolder(to);
    SyncFolder(ParentOf(from));
    return;
  }
  SetAside(from, "can't carry the player's files over into " + Text(to));
}

bool SettlePlace(const RtString& live);

// Earlier versions left one link, so a chain of them longer than this is none
// of theirs.
constexpr int kMaxOldLinks = 8;

// The absolute path without links of what path names, itself missing or not.
std::string RealPathOf(const RtString& path) {
  const RtString real = LinkedFolder(path);
  if (real.length > 0) return Text(real);
  const std::string text = Text(path);
  return Text(LinkedFolder(ParentOf(path))) + text.substr(text.rfind('/'));
}

// Whether the "F.old" links, followed from F to the folder each leads to and
// on to that folder's ".old", come back to a folder passed before (F itself
// among them) or go on past kMaxOldLinks: settling them would never end.
bool OldLinksLoop(const RtString& live) {
  std::vector<std::string> passed = {RealPathOf(live)};
  RtString at = live;
  for (int step = 0; step < kMaxOldLinks; ++step) {
    const RtString next = IsLinkEntry(at + ".old") != 0 ? LinkedFolder(at + ".old") : RtString();
    if (next.length == 0) return false;
    if (std::find(passed.begin(), passed.end(), Text(next)) != passed.end()) return true;
    passed.push_back(Text(next));
    at = next;
  }
  return true;
}

// Earlier versions swapped a linked F like a folder and left the link as
// "F.old", with the newer save in a folder F (or "F.ready") beside it. That
// save goes into the folder the link leads to, the player's entries after it,
// and the link back to F. Should the save not get there, the link is set aside
// so that it cannot stop the saves in F. A link that leads back to F, or into
// a loop of such links, is no earlier version's: it is set aside and F stays
// as it is.
bool SettleOldLink(const RtString& live) {
  const RtString old = live + ".old", ready = live + ".ready";
  if (OldLinksLoop(live)) return SetAside(old, "the link leads back to " + Text(live) + " in a loop");
  const RtString newest = IsRealFolder(ready) ? ready : IsRealFolder(live) ? live : RtString();
  if (newest.length == 0) {
    // the link alone is the player's folder as it was
    const bool back = IsLinkEntry(live) == 0 && DirectoryExists(live) == 0 && RenameEntry(old, live) != 0;
    SyncFolder(ParentOf(live));
    if (!back) AppendErrorLog(("can't rename the link " + Text(old) + " back to " + Text(live) + "\n").c_str());
    return back;
  }
  const RtString target = LinkedFolder(old);
  if (target.length == 0) return SetAside(old, "a link that leads to no folder");
  AppendErrorLog(("the link " + Text(old) + " leads to an older save: the save in " + Text(newest) +
                  " goes into " + Text(target) + "\n").c_str());
  if (SettlePlace(target) && StageFolder(target, newest, false, "Game.sav", nullptr) && SwapInReady(target, true)) {
    for (const RtString& local : {ready, live})
      if (IsRealFolder(local)) MergeInto(local, target);
    const bool back = !IsRealFolder(live) && RenameEntry(old, live) != 0;
    SyncFolder(ParentOf(live));
    if (!back) AppendErrorLog(("can't rename the link " + Text(old) + " back to " + Text(live) + "\n").c_str());
    return back;
  }
  return SetAside(old, "can't put the save of " + Text(newest) + " into " + Text(target));
}

// Completes or undoes a folder replacement that a kill or a failure
// interrupted beside the folder at live; true when nothing of it is left.
bool SettlePlace(const RtString& live) {
  const RtString ready = live + ".ready", old = live + ".old";
  bool settled = RemoveHalfBuilt(live + ".new");
  settled = ClearForFolder(ready) && settled;
  // before a link "F.old" comes back to F
  settled = ClearForFolder(live) && settled;
  if (IsLinkEntry(old) != 0) {
    settled = SettleOldLink(live) && settled;
  } else {
    settled = ClearForFolder(old) && settled;
  }
  if (IsRealFolder(old)) {
    if (IsLinkEntry(live) == 0 && DirectoryExists(live) == 0) {
      RenameEntry(IsRealFolder(ready) ? ready : old, live);
      SyncFolder(ParentOf(live));
    }
    // F is whole: "F.old" holds a replaced save and maybe the player's entries;
    // when those cannot be carried over they move out of the way of later saves
    if (IsRealFolder(old) && !(IsRealFolder(live) && EmptyOldFolder(live))) {
      settled = IsRealFolder(live) && SetAside(old, "can't settle " + Text(old)) && settled;
    }
  }
  if (!IsRealFolder(old) && IsRealFolder(ready)) settled = SwapInReady(live, false) && settled;
  return settled;
}

// Earlier versions built a linked F's replacement beside the link: a "F.ready"
// there is a newer save than the linked folder holds and goes into it; a
// "F.old" gives the player's entries over; a link at either is removed as a
// link. What cannot be settled is named in the log and stops no save.
void SettleBesideLink(const char* folder, const RtString& place) {
  const RtString local = StartDir + folder, ready = local + ".ready", old = local + ".old";
  RemoveHalfBuilt(local + ".new");
  if (ClearForFolder(ready) && IsRealFolder(ready)) {
    if (SettlePlace(place) && StageFolder(place, ready, false, "Game.sav", nullptr) && SwapInReady(place, true)) {
      RemoveDirTree(ready);
      SyncFolder(StartDir);
    } else {
      AppendErrorLog(("can't put the save of " + Text(ready) + " into " + Text(place) + "; it stays there\n").c_str());
    }
  }
  if (IsLinkEntry(old) != 0) {
    SetAside(old, "a link beside the link " + Text(local));
  } else if (IsRealFolder(old)) {
    MergeInto(old, place);
  }
}

// Settles F and returns where its save lives ("" when F is a link that leads
// to no folder); settled tells whether that place is free for a replacement.
RtString SettleFolder(const char* folder, bool* settled) {
  const RtString local = StartDir + folder;
  *settled = true;
  // a link left as "F.old" may come back to F here
  if (IsLinkEntry(local) == 0) *settled = SettlePlace(local);
  if (IsLinkEntry(local) == 0) return local;
  const RtString place = LinkedFolder(local);
  if (place.length == 0) {
    AppendErrorLog(("the link " + Text(local) + " leads to no folder\n").c_str());
    *settled = false;
    return place;
  }
  SettleBesideLink(folder, place);
  *settled = SettlePlace(place) && *settled;
  return place;
}

// Copies source's maps over F's as one step: afterwards F is wholly new, or,
// when false, wholly as it was. The player's own entries in F stay.
bool ReplaceMapFolder(const char* folder, const char* source, const char* extraName = nullptr,
                      const std::string* extraText = nullptr) {
  bool settled = false;
  const RtString place = SettleFolder(folder, &settled);
  if (!settled || !StageFolder(place, StartDir + source, true, extraName, extraText) || !SwapInReady(place, true)) {
    return false;
  }
  // a save left beside the link by an earlier version is older than this one
  const RtString staleReady = StartDir + folder + ".ready";
  if (place != StartDir + folder && IsRealFolder(staleReady) && RemoveDirTree(staleReady) != 0) {
    AppendErrorLog(("removed " + Text(staleReady) + ": " + Text(place) + " holds a newer one\n").c_str());
  }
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
    bool settled = false;
    SettleFolder(folder, &settled);
  }
  // a map write killed half-way leaves its temporary file beside the map;
  // nothing else will ever take it away
  for (const char* folder : {"Maps", "Initial Maps", "Savegame"}) {
    const RtString place = PlaceOf(folder);
    if (place.length > 0) DeleteListedFiles(place, "*.map.~*");
  }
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
  bool settled = false;
  if (!IsRealFolder(SettleFolder("Savegame", &settled))) {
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
  bool settled = false;
  SettleFolder("Savegame", &settled);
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
