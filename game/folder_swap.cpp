// Replacing a folder of the game's whole: the new folder built beside it, the
// two renames, the player's entries carried over, and the record beside the
// folder that lets the next start finish or undo a swap a kill interrupted.
// Leans on the runtime's file commands only.
#include "game/folder_swap.h"

#include <string>
#include <vector>

#include "game/globals.h"
#include "runtime/files/commands.h"
#include "runtime/values/commands.h"

// A swap replaces a whole folder F at once (F is the folder a link F leads to
// when the player made F a link: everything is built and swapped beside it,
// on its own disk, and the link is never replaced): the new folder is built
// beside F as "F.new", made durable and renamed "F.ready"; then F becomes
// "F.old" and "F.ready" becomes F. What the player keeps in F besides the
// game's files moves from "F.old" into the new F, and only then does "F.old",
// holding nothing but the replaced save, go.
//
// Before its first step the swap writes its record "F.swap" beside F, and
// removes it after its last. The record names F by its last name alone, so it
// moves with the folder, and it lies where the swap happens, so a game folder
// that cannot be written works with linked folders. Killed at any moment, the
// next start (or the next swap of the folder) goes on from the record:
//   "undo"    F is the save: "F.new" and "F.ready" go
//   "finish"  "F.ready" is whole: it takes the place of F, "F.old" is emptied
//             into F and goes (F.old alone is the whole previous save)
// Earlier builds wrote the record into the game folder with F's absolute path;
// such a record is followed only where it was written: in this game folder,
// naming F as it is now. One that names another path (the game folder moved
// or copied since) stays, named in the log, and so do "F.ready" and "F.old".
//
// Every name here is taken exactly as it is spelt: "savegame.ready" beside
// "Savegame" is the player's. Only under a record does anything at "F.new",
// "F.ready" or "F.old" belong to the game. Without one, what lies there is the
// player's (a backup he copied, a link of his, one that leads nowhere too) and
// stays whole; when a swap needs the name, it is first set aside as it is (a
// link as a link) under a free name beside it ("F.old 2"), with a line in the
// log. So is anything at the record's own name that is not a record, and a
// file or a link of the player's at F itself when the game needs a folder
// there. No step goes into a folder through a link to delete or move
// anything, and no step deletes what the steps after it cannot yet replace.

namespace {

std::string Text(const RtString& path) { return std::string(path.c_str()); }

RtString ParentOf(const RtString& path) {
  const std::string text = Text(path);
  const size_t slash = text.rfind('/');
  return RtString(slash == std::string::npos || slash == 0 ? "/" : text.substr(0, slash).c_str());
}

std::string LastNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// --- whose an entry is ---

// Whether anything at all lies at exactly path: a file, a folder, a link (one
// that leads nowhere too).
bool EntryAt(const RtString& path) { return EntryAtExactly(path) != 0; }

// Whether a name is taken, in any letter case: a free name must be free on a
// disk that ignores case, too.
bool NameTaken(const RtString& path) {
  ExactNames caseBlind(false);
  return EntryAtExactly(path) != 0 || IsLinkEntry(path) != 0 || FileExists(path) != 0 || DirectoryExists(path) != 0;
}

// The game's own files in a replaced save, with the temporary files of their
// half-done writes; every other entry of the folder is the player's.
bool IsSaveFile(const std::string& name) {
  return IsMapName(name) || IsMapTemporary(name) || name == "Game.sav" || IsTemporaryOf(name.c_str(), "Game.sav") != 0;
}

// A name beside path that nothing holds: "path 2", "path 3", ...
RtString FreeNameBeside(const RtString& path) {
  for (int n = 2; n < 1000; ++n) {
    const RtString candidate = path + (" " + std::to_string(n)).c_str();
    if (!NameTaken(candidate)) return candidate;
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

// --- the five paths of a swap ---

// F, the three folders beside it and the record: where a swap of a folder
// happens.
struct SwapPaths {
  RtString live;    // F
  RtString fresh;   // "F.new", being built
  RtString ready;   // "F.ready", whole
  RtString old;     // "F.old", the replaced save with the player's entries
  RtString record;  // "F.swap"
};

// The paths for folder: F is StartDir + folder, or what the link folder leads
// to, whether a folder lies there or not (a kill between the two renames
// leaves none). False when the link leads where nothing can be reached (a
// disk not mounted): no record is read or written then.
bool FindSwapPaths(const char* folder, SwapPaths* paths) {
  const RtString local = StartDir + folder;
  paths->live = IsLinkEntry(local) != 0 ? LinkedPlace(local) : local;
  paths->fresh = paths->live + ".new";
  paths->ready = paths->live + ".ready";
  paths->old = paths->live + ".old";
  paths->record = paths->live + ".swap";
  return paths->live.length > 0;
}

// Where an earlier build wrote the record of folder.
RtString EarlierRecordPath(const char* folder) { return StartDir + folder + ".swap"; }

// --- the record of a swap ---

// Three lines, each ended by "\n": the mark, the step, F's last name (an
// absolute path in an earlier build's record).
const char kRecordMark[] = "Valdremo: a folder of maps being replaced";
const char kUndo[] = "undo";
const char kFinish[] = "finish";
// A record is far smaller; what is bigger at its name is not read further.
constexpr int kRecordLimit = 4096;

struct SwapRecord {
  std::string step;   // kUndo or kFinish
  std::string names;  // F's last name, or an earlier build's absolute path
  RtString path;      // where the record lies
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // a last line without its end: damage
  return lines;
}

bool ParseRecord(const std::string& text, SwapRecord* record) {
  const std::vector<std::string> lines = LinesOf(text);
  if (lines.size() != 3 || text.back() != '\n' || lines[0] != kRecordMark) return false;
  if (lines[1] != kUndo && lines[1] != kFinish) return false;
  if (lines[2].empty() || lines[2].find('\0') != std::string::npos) return false;
  record->step = lines[1];
  record->names = lines[2];
  return true;
}

enum class AtRecordName { kNothing, kPlayers, kRecord };

// What lies at exactly path (a name that differs in case is another entry).
AtRecordName ReadRecordAt(const RtString& path, SwapRecord* record) {
  if (!EntryAt(path)) return AtRecordName::kNothing;
  RtString contents;
  if (ReadSmallFileExactly(path, kRecordLimit, contents) == 0 ||
      !ParseRecord(std::string(contents.c_str(), contents.length), record)) {
    return AtRecordName::kPlayers;
  }
  record->path = path;
  return AtRecordName::kRecord;
}

// Whether the record found at its path is the record of a swap of F: this
// build's lies beside F and names it; an earlier build's lies in the game
// folder and names F by the path it has now, so that a copied or moved game
// folder never takes the "F.ready" or "F.old" beside it for the game's.
bool RecordFits(const SwapRecord& record, const char* folder, const SwapPaths& paths) {
  if (record.names[0] != '/') return record.path == paths.record && record.names == LastNameOf(Text(paths.live));
  return record.path == EarlierRecordPath(folder) && record.names == Text(paths.live);
}

// What FindRecord found.
enum class RecordFound { kNone, kFits, kNotFollowed };

// The record of an unfinished swap of folder that fits it: the one beside F,
// then one where an earlier build wrote it. With tell, what lies at either
// name and is not such a record goes into the log.
RecordFound FindRecord(const char* folder, SwapRecord* record, bool tell) {
  SwapPaths paths;
  const bool placed = FindSwapPaths(folder, &paths);
  std::vector<RtString> places;
  if (placed) places.push_back(paths.record);
  if (!placed || !(EarlierRecordPath(folder) == paths.record)) places.push_back(EarlierRecordPath(folder));
  RecordFound found = RecordFound::kNone;
  for (const RtString& path : places) {
    const AtRecordName at = ReadRecordAt(path, record);
    if (at == AtRecordName::kRecord && placed && RecordFits(*record, folder, paths)) return RecordFound::kFits;
    if (at == AtRecordName::kRecord) found = RecordFound::kNotFollowed;
    if (!tell || at == AtRecordName::kNothing) continue;
    if (at == AtRecordName::kPlayers) {
      AppendErrorLog(("not a record the game wrote, left as it is: " + Text(path) + "\n").c_str());
    } else if (!placed) {
      AppendErrorLog(("the record " + Text(path) + " waits: the link " + Text(StartDir + folder) +
                      " leads nowhere\n").c_str());
    } else {
      AppendErrorLog(("not followed: " + Text(path) + " names " + record->names + ", not " + Text(paths.live) +
                      "\n").c_str());
    }
  }
  return found;
}

// Writes the record durably (the file's own step makes its folder durable
// too); what lies at its name and is not this swap's record is set aside first.
bool WriteRecord(const SwapPaths& paths, const char* folder, const char* step) {
  SwapRecord earlier;
  const AtRecordName found = ReadRecordAt(paths.record, &earlier);
  if (found != AtRecordName::kNothing && !(found == AtRecordName::kRecord && RecordFits(earlier, folder, paths)) &&
      !SetAside(paths.record, "not a record of this swap")) {
    return false;
  }
  const std::string text = std::string(kRecordMark) + "\n" + step + "\n" + LastNameOf(Text(paths.live)) + "\n";
  if (ReplaceFileExactly(paths.record, text.c_str()) != 0) return true;
  AppendErrorLog(("can't write " + Text(paths.record) + "\n").c_str());
  return false;
}

bool RemoveRecord(const RtString& path) {
  const bool removed = DeleteFileExactly(path) != 0;
  SyncFolder(ParentOf(path));
  if (!removed) AppendErrorLog(("can't remove " + Text(path) + "\n").c_str());
  return removed;
}

// --- the steps of a swap ---

// With the new F in place: carries the player's entries of "F.old" over into
// F (an entry F holds under the same name stays, the older one comes in under
// a new name), makes them durable there, then removes "F.old" whole. False,
// with "F.old" left for the next try, when an entry could not be carried over
// or the folder not removed.
bool EmptyOldFolder(const SwapPaths& paths) {
  // the replaced save's files: the new F has its own, and one left behind
  // would come in beside them as the player's
  if (!DeleteGameFiles(paths.old, IsSaveFile)) {
    AppendErrorLog(("can't remove the replaced save's files from " + Text(paths.old) + "\n").c_str());
    return false;
  }
  const int moved = MoveDirEntries(paths.old, paths.live);
  // the entries now in F only, before the folder that held them goes
  SyncFolder(paths.live);
  if (moved < 0) {
    AppendErrorLog(("can't move the player's files from " + Text(paths.old) + " into " + Text(paths.live) + "\n").c_str());
    return false;
  }
  const bool removed = RemoveDirTree(paths.old) != 0;
  SyncFolder(ParentOf(paths.live));
  if (!removed) AppendErrorLog(("can't remove " + Text(paths.old) + "\n").c_str());
  return removed;
}

// Renames what lies at from to to; false, with a line in the log, when refused.
bool RenameLogged(const RtString& from, const RtString& to) {
  if (RenameEntry(from, to) != 0) return true;
  AppendErrorLog(("can't rename " + Text(from) + " to " + Text(to) + "\n").c_str());
  return false;
}

// Renames F to "F.old" (when there is a F) and "F.ready" to F; false, with F
// back as it was where that works, when either rename failed.
bool PutReadyInPlace(const SwapPaths& paths) {
  const bool hadLive = IsRealFolder(paths.live);
  bool swapped = !hadLive || RenameLogged(paths.live, paths.old);
  if (swapped && !RenameLogged(paths.ready, paths.live)) {
    // should the way back fail too, "F.old" is the whole previous save and
    // the record, still "finish", puts "F.ready" in place at the next start
    if (hadLive) RenameLogged(paths.old, paths.live);
    swapped = false;
  }
  SyncFolder(ParentOf(paths.live));
  return swapped;
}

// Removes what an undone swap built beside F, and then its record; false,
// with the record kept for the next try, when something is still there.
bool UndoSwap(const SwapPaths& paths, const RtString& recordPath) {
  bool undone = RemoveDirTree(paths.fresh) != 0;
  undone = RemoveDirTree(paths.ready) != 0 && undone;
  SyncFolder(ParentOf(paths.live));
  return undone && RemoveRecord(recordPath);
}

// The renames a "finish" record still asks for, each checked: "F.ready" is the
// newest save and takes F's place; "F.old" alone, with no "F.ready" and no F,
// is the previous save and goes back. Nothing is deleted here.
bool FinishRenames(const SwapPaths& paths) {
  if (!IsRealFolder(paths.ready)) return EntryAt(paths.live) || !IsRealFolder(paths.old) || RenameLogged(paths.old, paths.live);
  if (EntryAt(paths.old) || !IsRealFolder(paths.live)) {
    // the first rename was done (or there was no F): what lies at F now came
    // later (a sync tool, the player) and goes aside whole
    if (EntryAt(paths.live) && !SetAside(paths.live, "not the game's, where it finishes a swap")) return false;
    return RenameLogged(paths.ready, paths.live);
  }
  return RenameLogged(paths.live, paths.old) && RenameLogged(paths.ready, paths.live);
}

// The one settling of a swap, at a start and after a swap that failed half-way:
// carries out what the record asks. False when something of the swap is left;
// the record then stays for the next try.
bool SettleRecordedSwap(const SwapPaths& paths, const SwapRecord& record) {
  if (record.step == kUndo) return UndoSwap(paths, record.path);
  // a half-built folder: the ready one was whole before the record said so
  bool settled = RemoveDirTree(paths.fresh) != 0;
  settled = FinishRenames(paths) && settled;
  SyncFolder(ParentOf(paths.live));
  // only with the new F in place does "F.old" give up the replaced save; when
  // the player's entries there cannot be carried over they move out of the way
  if (settled && IsRealFolder(paths.old) && IsRealFolder(paths.live) && !EmptyOldFolder(paths)) {
    settled = SetAside(paths.old, "the player's entries that could not be moved into " + Text(paths.live) +
                                      " wait beside it");
  }
  SyncFolder(ParentOf(paths.live));
  if (!settled) AppendErrorLog(("can't settle the swap of " + Text(paths.live) + "; its record stays\n").c_str());
  return settled && RemoveRecord(record.path);
}

bool SettleSwap(const char* folder, bool tell) {
  SwapRecord record;
  SwapPaths paths;
  if (FindRecord(folder, &record, tell) != RecordFound::kFits || !FindSwapPaths(folder, &paths)) return true;
  return SettleRecordedSwap(paths, record);
}

// Builds "F.new" through build and makes it "F.ready"; false when anything did
// not arrive.
bool BuildReadyFolder(const SwapPaths& paths, const FolderBuilder& build) {
  if (CreateDir(paths.fresh) == 0) {
    AppendErrorLog(("can't make the folder " + Text(paths.fresh) + "\n").c_str());
    return false;
  }
  if (!build(paths.fresh, paths.live) || SyncFolder(paths.fresh) == 0 || RenameEntry(paths.fresh, paths.ready) == 0) {
    return false;
  }
  SyncFolder(ParentOf(paths.live));
  return true;
}

// The names the game uses beside F and F itself, each with a line in the log
// for an entry beside it whose name differs from it in letter case only: the
// player's, left as it is.
void LogLookAlikes(const SwapPaths& paths) {
  const std::string live = LastNameOf(Text(paths.live));
  RtArray<RtString> names;
  const RtString parent = ParentOf(paths.live);
  const int count = ListFolderEntries(parent, names);
  for (int i = 0; i < count; ++i) {
    const std::string name = names(i).c_str();
    for (const char* suffix : {"", ".new", ".ready", ".old", ".swap"}) {
      const std::string games = live + suffix;
      if (name != games && CompareNamesNoCase(name.c_str(), games.c_str()) == 0) {
        const std::string where = Text(parent) == "/" ? "" : Text(parent);
        AppendErrorLog(("not the game's " + games + " (its name differs in case), left as it is: " + where + "/" +
                        name + "\n").c_str());
      }
    }
  }
}

}  // namespace

bool IsRealFolder(const RtString& path) {
  ExactNames exact;
  return IsLinkEntry(path) == 0 && DirectoryExists(path) != 0;
}

RtString PlaceOfFolder(const char* folder) {
  ExactNames exact;
  const RtString entry = StartDir + folder;
  return IsLinkEntry(entry) != 0 ? LinkedFolder(entry) : entry;
}

RtString ResolvedPlaceOfFolder(const char* folder) {
  ExactNames exact;
  const RtString entry = StartDir + folder;
  if (IsLinkEntry(entry) != 0) return LinkedPlace(entry);
  const RtString parent = LinkedFolder(StartDir);
  if (parent.length == 0) return RtString();
  return (Text(parent) == "/" ? RtString("/") : parent + "/") + folder;
}

bool IsMapName(const std::string& name) { return name.size() > 4 && EndsWith(name, ".map"); }

bool IsMapTemporary(const std::string& name) {
  const size_t mark = name.rfind(".map.~");
  return mark != std::string::npos && IsTemporaryOf(name.c_str(), name.substr(0, mark + 4).c_str()) != 0 &&
         IsMapName(name.substr(0, mark + 4));
}

bool DeleteGameFiles(const RtString& path, bool (*isGames)(const std::string& name)) {
  ExactNames exact;
  RtArray<RtString> names;
  const int count = ListFolderEntries(path, names);
  bool deleted = count >= 0;
  for (int i = 0; i < count; ++i) {
    const RtString entry = path + "/" + names(i);
    // a folder, or a link to one, is never a file of the game's
    if (isGames(names(i).c_str()) && DirectoryExists(entry) == 0) deleted = DeleteFileExactly(entry) != 0 && deleted;
  }
  return deleted;
}

bool ReplaceFolder(const char* folder, const FolderBuilder& build) {
  ExactNames exact;
  // a swap a kill left comes first: the names it uses are its own
  if (!SettleSwap(folder, false)) return false;
  SwapPaths paths;
  if (!FindSwapPaths(folder, &paths) || PlaceOfFolder(folder).length == 0) {
    AppendErrorLog(("the link " + Text(StartDir + folder) + " leads to no folder\n").c_str());
    return false;
  }
  // F is a folder, and the names the swap uses are free
  if (!ClearForFolder(paths.live)) return false;
  for (const RtString& name : {paths.fresh, paths.ready, paths.old}) {
    if (EntryAt(name) && !SetAside(name, "the player's, where the game replaces " + Text(paths.live))) return false;
  }
  // the record says "undo" while the new folder is built
  if (!WriteRecord(paths, folder, kUndo)) return false;
  SwapRecord record{kUndo, LastNameOf(Text(paths.live)), paths.record};
  if (!BuildReadyFolder(paths, build) || !WriteRecord(paths, folder, kFinish)) {
    SettleRecordedSwap(paths, record);
    return false;
  }
  // "finish": the two renames
  const bool hadLive = IsRealFolder(paths.live);
  if (!PutReadyInPlace(paths)) {
    AppendErrorLog(("can't put " + Text(paths.ready) + " in place\n").c_str());
    // a refused save is not completed later behind the player's back: while
    // the previous save is whole in F the record turns back to "undo";
    // otherwise the settling finishes what it can, and the record keeps the rest
    const bool undo = hadLive && IsRealFolder(paths.live) && !EntryAt(paths.old) && WriteRecord(paths, folder, kUndo);
    record.step = undo ? kUndo : kFinish;
    return SettleRecordedSwap(paths, record) && !undo;
  }
  // the player's entries out of "F.old"; what it still holds, the record's
  // next settling carries over
  if (hadLive && !EmptyOldFolder(paths)) {
    AppendErrorLog(("the new " + Text(paths.live) + " is in place; " + Text(paths.old) + " waits for the next start\n")
                       .c_str());
    return true;
  }
  RemoveRecord(paths.record);
  return true;
}

bool SettleFolderSwap(const char* folder) {
  ExactNames exact;
  return SettleSwap(folder, false);
}

void RecoverFolderSwap(const char* folder) {
  ExactNames exact;
  // a record's write killed half-way leaves its temporary file beside it, in
  // the game folder (an earlier build's) or beside F
  SwapPaths paths;
  const bool placed = FindSwapPaths(folder, &paths);
  std::vector<RtString> records = {EarlierRecordPath(folder)};
  if (placed && !(paths.record == records[0])) records.push_back(paths.record);
  std::vector<RtString> temporaries;
  for (const RtString& record : records) {
    RtArray<RtString> names;
    const RtString parent = ParentOf(record);
    const int count = ListFolderEntries(parent, names);
    for (int i = 0; i < count; ++i) {
      if (IsTemporaryOf(names(i), LastNameOf(Text(record)).c_str()) != 0) temporaries.push_back(parent + "/" + names(i));
    }
  }
  for (const RtString& temporary : temporaries) DeleteFileExactly(temporary);
  SettleSwap(folder, true);
  if (placed) LogLookAlikes(paths);
  // a swap of a version that wrote no record, or one whose record is not
  // followed here, leaves "F.ready" or "F.old": they stay the player's, but he
  // is told where a save may wait
  SwapRecord record;
  const RecordFound found = FindRecord(folder, &record, false);
  if (placed && found != RecordFound::kFits && (!EntryAt(paths.live) || found == RecordFound::kNotFollowed)) {
    for (const RtString& beside : {paths.ready, paths.old}) {
      if (IsRealFolder(beside)) {
        AppendErrorLog(("no record for " + Text(paths.live) + " to follow; " + Text(beside) +
                        " may hold a save of an earlier version, left as it is\n").c_str());
      }
    }
  }
  // the game keeps its folder here; a file of the player's goes aside, and so
  // does a link to one (a link that leads nowhere waits for its disk)
  const RtString local = StartDir + folder;
  if (IsLinkEntry(local) == 0) {
    ClearForFolder(local);
  } else if (FileExists(local) != 0) {
    SetAside(local, "a link to no folder");
  }
}

void LogRecordsOfOtherFolders(const char* const* folders, int count) {
  ExactNames exact;
  std::vector<RtString> records, parents;
  for (int i = 0; i < count; ++i) {
    SwapPaths paths;
    records.push_back(EarlierRecordPath(folders[i]));
    if (!FindSwapPaths(folders[i], &paths)) continue;
    records.push_back(paths.record);
    const RtString parent = ParentOf(paths.live);
    bool listed = false;
    for (const RtString& seen : parents) listed = listed || seen == parent;
    if (!listed) parents.push_back(parent);
  }
  for (const RtString& parent : parents) {
    RtArray<RtString> names;
    const int listed = ListFolderEntries(parent, names);
    for (int i = 0; i < listed; ++i) {
      const std::string name = names(i).c_str();
      const RtString path = parent + "/" + names(i);
      SwapRecord record;
      if (!EndsWith(name, ".swap") || ReadRecordAt(path, &record) != AtRecordName::kRecord) continue;
      bool ours = false;
      for (const RtString& own : records) ours = ours || own == path;
      if (!ours && record.names == name.substr(0, name.size() - 5)) {
        AppendErrorLog(("the record " + Text(path) + " of a swap of " + record.names +
                        " waits: no folder of the game's is there, left as it is\n").c_str());
      }
    }
  }
}

bool FolderSwapUnfinished(const char* folder) {
  ExactNames exact;
  SwapRecord record;
  if (FindRecord(folder, &record, false) == RecordFound::kFits) return true;
  // a record that waits for the folder its link will lead to again
  SwapPaths paths;
  return !FindSwapPaths(folder, &paths) && ReadRecordAt(EarlierRecordPath(folder), &record) == AtRecordName::kRecord;
}
