// Save games and a new game: the map folders copied between "Initial Maps",
// "Maps" and "Savegame", and the player's values in "Game.sav".
#include "game/save_games.h"

#include "game/globals.h"

double subNewGame() { return 0; }
double subSaveGame() { return 0; }
double subLoadGame() { return 0; }
