// Save games and a new game: the map folders copied between "Initial Maps",
// "Maps" and "Savegame", and the player's values in "Game.sav".
#pragma once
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
