// A folder of the game's ("Maps", "Savegame") replaced whole by what a builder
// makes, with the record that lets the next start finish or undo a swap a kill
// interrupted; what lies at the names a swap uses and is not the game's stays
// the player's. What the folder holds is the caller's business.
#pragma once
#include <functional>

#include "runtime/values/rt_string.h"

// Fills the empty folder staging with the new contents; live is the folder it
// will replace (it may not exist). False when anything did not arrive.
using FolderBuilder = std::function<bool(const RtString& staging, const RtString& live)>;

// Replaces the folder (a name below StartDir; the folder a link there leads to
// when it is one) with what build makes, as one step: afterwards it is wholly
// new or, when false, wholly as it was. The player's own entries in it stay.
bool ReplaceFolder(const char* folder, const FolderBuilder& build);
// Finishes or undoes a replacement of folder that a kill interrupted; true
// when nothing of one is left.
bool SettleFolderSwap(const char* folder);
// At start-up, before anything reads the folder: removes a record's half-made
// temporary file, settles what a kill left, logs once what lies at the
// record's names without being a record the game can follow, and sets a file
// or a link of the player's at the folder's name aside.
void RecoverFolderSwap(const char* folder);
// Whether a replacement of folder is still unfinished: its save then waits
// beside it, and no empty folder may be made in its place.
bool FolderSwapUnfinished(const char* folder);

// Where the folder's contents live: StartDir + folder, or the folder the link
// folder leads to; "" when it is a link that leads to no folder.
RtString PlaceOfFolder(const char* folder);
// A real folder at path, not a link.
bool IsRealFolder(const RtString& path);
