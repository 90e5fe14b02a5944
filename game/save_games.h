// Save games and a new game: the map folders copied between "Initial Maps",
// "Maps" and "Savegame", and the player's values in "Game.sav".
#pragma once
#include <string>

#include "runtime/values/rt_string.h"

// The menu's new game: when the initial maps cannot all be copied into "Maps"
// it leaves the running game as it is and asks the message box to say so.
double subNewGame();
// The first game at start-up: false when the initial maps could not be copied
// into "Maps" and it does not hold them all from before (the village is missing).
bool StartNewGame();
double subSaveGame();
double subLoadGame();
// Run at start-up before anything reads the map folders: completes or undoes a
// folder replacement a kill interrupted, sets a file of the player's at "Maps"
// or "Savegame" aside, and removes half-written map files.
void RecoverGameFolders();
// Before anything else at start-up: "" when "Savegame", "Maps" and "Initial
// Maps" are three folders apart, wherever links lead, and "Maps" holds no
// "Game.sav"; otherwise the line that names the two places. A save swapped
// into a folder that is also "Maps" would be deleted with the next new game.
std::string OverlapOfGameFolders();
