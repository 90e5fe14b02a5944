// Save games and a new game: the map folders copied between "Initial Maps",
// "Maps" and "Savegame", and the player's values in "Game.sav".
#pragma once
#include "runtime/values/rt_string.h"

double subNewGame();
// subNewGame's work: false when the initial maps could not be copied into
// "Maps" and it does not hold them all from before (the village is missing).
bool StartNewGame();
double subSaveGame();
double subLoadGame();
// Run at start-up before anything reads the map folders: completes or undoes a
// folder replacement a kill interrupted, and removes half-written map files.
void RecoverGameFolders();
