// A folder of the game's ("Maps", "Savegame") replaced whole by what a builder
// makes, with the record that lets the next start finish or undo a swap a kill
// interrupted; what lies at the names a swap uses and is not the game's stays
// the player's. What the folder holds is the caller's business.
#pragma once
#include <functional>
#include <string>

#include "runtime/files/commands.h"
#include "runtime/values/rt_string.h"

// While one lives, the file commands take every name exactly as given: the
// game's names ("Savegame", "Savegame.ready", "Game.sav", ...) say whose an
// entry is, and one that differs in case is the player's.
class ExactNames {
 public:
  explicit ExactNames(bool exact = true) : was_(SetExactNames(exact ? 1 : 0)) {}
  ~ExactNames() { SetExactNames(was_); }
  ExactNames(const ExactNames&) = delete;
  ExactNames& operator=(const ExactNames&) = delete;

 private:
  int was_;
};

// Fills the empty folder staging with the new contents; live is the folder it
// will replace (it may not exist). False when anything did not arrive.
using FolderBuilder = std::function<bool(const RtString& staging, const RtString& live)>;

// Replaces the folder (a name below StartDir; the folder a link there leads to
// when it is one) with what build makes, as one step: afterwards it is wholly
// new or, when false, wholly as it was; only when the disk refuses the way
// back as well does the swap wait under its record, both saves beside the
// folder, for the next start to finish. The player's own entries in it stay.
bool ReplaceFolder(const char* folder, const FolderBuilder& build);
// Finishes or undoes a replacement of folder that a kill interrupted; true
// when nothing of one is left.
bool SettleFolderSwap(const char* folder);
// At start-up, before anything reads the folder: removes a record's half-made
// temporary file, settles what a kill left, logs once what lies at the
// record's names without being a record the game can follow and what lies
// beside the folder under a name of the game's in other letter case, and sets
// a file of the player's at the folder's name aside (a link there too, when
// it leads to something that is no folder; one that leads nowhere stays, for
// the disk it waits for).
void RecoverFolderSwap(const char* folder);
// Names in the log the records of swaps that lie beside the places of the
// folders and belong to none of them (a linked folder renamed or linked anew
// while its save waited): left as they are, for the player to finish.
void LogRecordsOfOtherFolders(const char* const* folders, int count);
// Whether a replacement of folder is still unfinished: its save then waits
// beside it, and no empty folder may be made in its place.
bool FolderSwapUnfinished(const char* folder);

// Where the folder's contents live: StartDir + folder, or the folder the link
// folder leads to; "" when it is a link that leads to no folder.
RtString PlaceOfFolder(const char* folder);
// Where the folder is or would be made, every link resolved: its place, or
// where a link that leads nowhere would lead; "" when not even that is known.
RtString ResolvedPlaceOfFolder(const char* folder);
// A real folder at exactly path, not a link.
bool IsRealFolder(const RtString& path);

// Deletes the files and links right in the folder at path whose names
// isGames says are the game's (a folder of that name stays); a link at path
// is not entered. False when one stays or the folder could not be listed.
bool DeleteGameFiles(const RtString& path, bool (*isGames)(const std::string& name));
// A map's name: something, then exactly ".map".
bool IsMapName(const std::string& name);
// The temporary file a write of a map left, in its exact form.
bool IsMapTemporary(const std::string& name);
