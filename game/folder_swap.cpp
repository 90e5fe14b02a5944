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
// such a record is still followed where it names this F.
//
// Only under a record does anything at "F.new", "F.ready" or "F.old" belong to
// the game. Without one, what lies there is the player's (a backup he copied,
// a link of his, one that leads nowhere too) and stays whole; when a swap needs
// the name, it is first set aside as it is (a link as a link) under a free
// name beside it ("F.old 2"), with a line in the log. So is anything at the
// record's own name that is not a record, and a file or a link of the
// player's at F itself when the game needs a folder there. No step goes into
// a folder through a link to delete or move anything, and no step deletes
// what the steps after it cannot yet replace.

namespace {

// The game's own files in a folder of maps, with the temporary files of their
// half-done writes; every other entry of the folder is the player's.
const char* const kGameFilePatterns[] = {"*.map", "*.map.~*", "Game.sav", "Game.sav.~*"};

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

// Whether anything at all lies at path: a file, a folder, a link (one that
// leads nowhere too). Names that differ only in case count: a free name must
// be free on a disk that ignores case, too.
bool EntryAt(const RtString& path) {
  return EntryAtExactly(path) != 0 || IsLinkEntry(path) != 0 || FileExists(path) != 0 || DirectoryExists(path) != 0;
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

// Deletes the files at the top of the folder at path that match pattern and
// begin with prefix exactly; a link there is not entered.
void DeleteListedFiles(const RtString& path, const char* pattern, const std::string& prefix = "") {
  if (IsLinkEntry(path) == 0 && SetCurrentDir(path) != 0) {
    RtArray<RtString> listing;
    const double listed = ListFiles(pattern, listing);
    // the listing puts every folder first, "." and ".." among them
    for (int i = TruncToInt(listed / 65536); i <= listing.size0 - 1; ++i) {
      if (Text(listing(i)).compare(0, prefix.size(), prefix) == 0) DeleteFileByName(listing(i));
    }
  }
  SetCurrentDir(StartDir);
}

// --- the record of a swap ---

// Three lines, each ended by "\n": the mark, the step, F's last name (an
// absolute path in an earlier build's record).
const char kRecordMark[] = "Valdremo: a folder of maps being replaced";
const char kUndo[] = "undo";
const char kFinish[] = "finish";
// A record is far smaller; what is bigger at its name is not read further.
constexpr int kRecordLimit = 4096;

// Where a swap of a folder happens: F, and the record beside it.
struct SwapPlace {
  RtString live;
  RtString record;
};

struct SwapRecord {
  std::string step;  // kUndo or kFinish
  std::string names;  // F's last name, or an earlier build's absolute path
  RtString path;     // where the record lies
};

// F for folder: StartDir + folder, or what the link folder leads to, whether a
// folder lies there or not (a kill between the two renames leaves none). False
// when the link leads where nothing can be reached (a disk not mounted): no
// record is read or written then.
bool FindSwapPlace(const char* folder, SwapPlace* place) {
  const RtString local = StartDir + folder;
  place->live = IsLinkEntry(local) != 0 ? LinkedPlace(local) : local;
  place->record = place->live + ".swap";
  return place->live.length > 0;
}

// Where an earlier build wrote the record of folder.
RtString EarlierRecordPath(const char* folder) { return StartDir + folder + ".swap"; }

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
  if (EntryAtExactly(path) == 0) return AtRecordName::kNothing;
  RtString contents;
  if (ReadSmallFileExactly(path, kRecordLimit, contents) == 0 ||
      !ParseRecord(std::string(contents.c_str(), contents.length), record)) {
    return AtRecordName::kPlayers;
  }
  record->path = path;
  return AtRecordName::kRecord;
}

// Whether the record found at its path is the record of a swap of F.
bool RecordFits(const SwapRecord& record, const char* folder, const SwapPlace& place) {
  const std::string live = Text(place.live);
  if (record.names[0] != '/') return record.path == place.record && record.names == LastNameOf(live);
  // an earlier build's: in the game folder, naming F where it is; beside a
  // folder of the game folder's own, the game folder may have moved since
  if (record.path != EarlierRecordPath(folder)) return false;
  const bool ownFolder = IsLinkEntry(StartDir + folder) == 0;
  return record.names == live || (ownFolder && LastNameOf(record.names) == LastNameOf(live));
}

// The record of an unfinished swap of folder that fits it: the one beside F,
// then one where an earlier build wrote it. With tell, what lies at either
// name and is not such a record goes into the log.
bool FindRecord(const char* folder, SwapRecord* record, bool tell) {
  SwapPlace place;
  const bool placed = FindSwapPlace(folder, &place);
  std::vector<RtString> paths;
  if (placed) paths.push_back(place.record);
  if (!placed || !(EarlierRecordPath(folder) == place.record)) paths.push_back(EarlierRecordPath(folder));
  for (const RtString& path : paths) {
    const AtRecordName found = ReadRecordAt(path, record);
    if (found == AtRecordName::kRecord && placed && RecordFits(*record, folder, place)) return true;
    if (!tell || found == AtRecordName::kNothing) continue;
    if (found == AtRecordName::kPlayers) {
      AppendErrorLog(("not a record the game wrote, left as it is: " + Text(path) + "\n").c_str());
    } else if (!placed) {
      AppendErrorLog(("the record " + Text(path) + " waits: the link " + Text(StartDir + folder) +
                      " leads nowhere\n").c_str());
    } else {
      AppendErrorLog(("not followed: " + Text(path) + " names " + record->names + "\n").c_str());
    }
  }
  return false;
}

// Writes the record durably (the file's own step makes its folder durable
// too); what lies at its name and is not this swap's record is set aside first.
bool WriteRecord(const SwapPlace& place, const char* folder, const char* step) {
  SwapRecord earlier;
  const AtRecordName found = ReadRecordAt(place.record, &earlier);
  if (found != AtRecordName::kNothing && !(found == AtRecordName::kRecord && RecordFits(earlier, folder, place)) &&
      !SetAside(place.record, "not a record of this swap")) {
    return false;
  }
  const std::string text = std::string(kRecordMark) + "\n" + step + "\n" + LastNameOf(Text(place.live)) + "\n";
  if (ReplaceFileExactly(place.record, text.c_str()) != 0) return true;
  AppendErrorLog(("can't write " + Text(place.record) + "\n").c_str());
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

// Renames what lies at from to to; false, with a line in the log, when refused.
bool RenameLogged(const RtString& from, const RtString& to) {
  if (RenameEntry(from, to) != 0) return true;
  AppendErrorLog(("can't rename " + Text(from) + " to " + Text(to) + "\n").c_str());
  return false;
}

// Renames F to "F.old" (when there is a F) and "F.ready" to F; false, with F
// back as it was where that works, when either rename failed.
bool PutReadyInPlace(const RtString& live) {
  const RtString ready = live + ".ready", old = live + ".old";
  const bool hadLive = IsRealFolder(live);
  bool swapped = !hadLive || RenameLogged(live, old);
  if (swapped && !RenameLogged(ready, live)) {
    // should the way back fail too, "F.old" is the whole previous save and
    // the record, still "finish", puts "F.ready" in place at the next start
    if (hadLive) RenameLogged(old, live);
    swapped = false;
  }
  SyncFolder(ParentOf(live));
  return swapped;
}

// Removes what an undone swap built beside F, and then its record; false,
// with the record kept for the next try, when something is still there.
bool UndoSwap(const RtString& live, const RtString& recordPath) {
  bool undone = RemoveDirTree(live + ".new") != 0;
  undone = RemoveDirTree(live + ".ready") != 0 && undone;
  SyncFolder(ParentOf(live));
  return undone && RemoveRecord(recordPath);
}

// The renames a "finish" record still asks for, each checked: "F.ready" is the
// newest save and takes F's place; "F.old" alone, with no "F.ready" and no F,
// is the previous save and goes back. Nothing is deleted here.
bool FinishRenames(const RtString& live) {
  const RtString ready = live + ".ready", old = live + ".old";
  if (!IsRealFolder(ready)) return EntryAt(live) || !IsRealFolder(old) || RenameLogged(old, live);
  if (EntryAt(old) || !IsRealFolder(live)) {
    // the first rename was done (or there was no F): what lies at F now came
    // later (a sync tool, the player) and goes aside whole
    if (EntryAt(live) && !SetAside(live, "not the game's, where it finishes a swap")) return false;
    return RenameLogged(ready, live);
  }
  return RenameLogged(live, old) && RenameLogged(ready, live);
}

// Carries out what the record asks. False when something of the swap is left;
// the record then stays for the next try.
bool SettleRecordedSwap(const RtString& live, const SwapRecord& record) {
  if (record.step == kUndo) return UndoSwap(live, record.path);
  const RtString old = live + ".old";
  // a half-built folder: the ready one was whole before the record said so
  bool settled = RemoveDirTree(live + ".new") != 0;
  settled = FinishRenames(live) && settled;
  SyncFolder(ParentOf(live));
  // only with the new F in place does "F.old" give up the replaced save; when
  // the player's entries there cannot be carried over they move out of the way
  if (settled && IsRealFolder(old) && IsRealFolder(live) && !EmptyOldFolder(live)) {
    settled = SetAside(old, "can't settle " + Text(old));
  }
  SyncFolder(ParentOf(live));
  if (!settled) AppendErrorLog(("can't settle the swap of " + Text(live) + "; its record stays\n").c_str());
  return settled && RemoveRecord(record.path);
}

bool SettleSwap(const char* folder, bool tell) {
  SwapRecord record;
  SwapPlace place;
  if (!FindRecord(folder, &record, tell) || !FindSwapPlace(folder, &place)) return true;
  return SettleRecordedSwap(place.live, record);
}

// Builds "F.new" through build and makes it "F.ready"; false when anything did
// not arrive.
bool BuildReadyFolder(const RtString& live, const FolderBuilder& build) {
  const RtString staging = live + ".new";
  if (CreateDir(staging) == 0) {
    AppendErrorLog(("can't make the folder " + Text(staging) + "\n").c_str());
    return false;
  }
  if (!build(staging, live) || SyncFolder(staging) == 0 || RenameEntry(staging, live + ".ready") == 0) return false;
  SyncFolder(ParentOf(live));
  return true;
}

}  // namespace

bool IsRealFolder(const RtString& path) { return IsLinkEntry(path) == 0 && DirectoryExists(path) != 0; }

RtString PlaceOfFolder(const char* folder) {
  const RtString entry = StartDir + folder;
  return IsLinkEntry(entry) != 0 ? LinkedFolder(entry) : entry;
}

bool ReplaceFolder(const char* folder, const FolderBuilder& build) {
  // a swap a kill left comes first: the names it uses are its own
  if (!SettleSwap(folder, false)) return false;
  SwapPlace place;
  if (!FindSwapPlace(folder, &place) || PlaceOfFolder(folder).length == 0) {
    AppendErrorLog(("the link " + Text(StartDir + folder) + " leads to no folder\n").c_str());
    return false;
  }
  const RtString live = place.live;
  // F is a folder, and the names the swap uses are free
  if (!ClearForFolder(live)) return false;
  for (const char* suffix : {".new", ".ready", ".old"}) {
    const RtString name = live + suffix;
    if (EntryAt(name) && !SetAside(name, "the player's, where the game replaces " + Text(live))) return false;
  }
  // the record says "undo" while the new folder is built
  if (!WriteRecord(place, folder, kUndo)) return false;
  if (!BuildReadyFolder(live, build) || !WriteRecord(place, folder, kFinish)) {
    UndoSwap(live, place.record);
    return false;
  }
  // "finish": the two renames
  const bool hadLive = IsRealFolder(live);
  if (!PutReadyInPlace(live)) {
    AppendErrorLog(("can't put " + Text(live + ".ready") + " in place\n").c_str());
    // a refused save is not completed later behind the player's back, but the
    // ready folder goes only while the previous save is whole in F and the
    // record no longer asks to finish
    if (hadLive && IsRealFolder(live) && !EntryAt(live + ".old") && WriteRecord(place, folder, kUndo)) {
      UndoSwap(live, place.record);
    }
    return false;
  }
  // the player's entries out of "F.old"; what it still holds, the record's
  // next settling carries over
  if (hadLive && !EmptyOldFolder(live)) {
    AppendErrorLog(
        ("the new " + Text(live) + " is in place; " + Text(live + ".old") + " waits for the next start\n").c_str());
    return true;
  }
  RemoveRecord(place.record);
  return true;
}

bool SettleFolderSwap(const char* folder) { return SettleSwap(folder, false); }

void RecoverFolderSwap(const char* folder) {
  // a record's write killed half-way leaves its temporary file beside it
  const std::string recordName = std::string(folder) + ".swap";
  DeleteListedFiles(StartDir, (recordName + ".~*").c_str(), recordName + ".~");
  SwapPlace place;
  if (FindSwapPlace(folder, &place)) {
    const std::string besideName = LastNameOf(Text(place.record));
    DeleteListedFiles(ParentOf(place.live), (besideName + ".~*").c_str(), besideName + ".~");
  }
  SettleSwap(folder, true);
  // a swap of a version that wrote no record leaves "F.ready" or "F.old"
  // without F: they stay the player's, but he is told where a save may wait
  SwapRecord record;
  if (place.live.length > 0 && !EntryAt(place.live) && !FindRecord(folder, &record, false)) {
    for (const char* suffix : {".ready", ".old"}) {
      if (IsRealFolder(place.live + suffix)) {
        AppendErrorLog(("no " + Text(place.live) + "; " + Text(place.live + suffix) +
                        " may hold a save of an earlier version, left as it is\n").c_str());
      }
    }
  }
  // the game keeps its folder here; a file of the player's goes aside
  const RtString local = StartDir + folder;
  if (IsLinkEntry(local) == 0) ClearForFolder(local);
}

bool FolderSwapUnfinished(const char* folder) {
  SwapRecord record;
  if (FindRecord(folder, &record, false)) return true;
  // a record that waits for the folder its link will lead to again
  SwapPlace place;
  return !FindSwapPlace(folder, &place) && ReadRecordAt(EarlierRecordPath(folder), &record) == AtRecordName::kRecord;
}
