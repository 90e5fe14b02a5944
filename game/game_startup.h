// Preparing a game before the first frame (screen mode, character values,
// item attributes, images, first map).
#pragma once
#include "runtime/values/rt_string.h"

double subINI();

// --- helpers of the start-up ---
// ItemAtt from "ItemAtt.txt" in the current directory; a missing or short file
// ends the program after a line in the error log and a message box.
void ReadItemAttributes();
// The font and every picture from "Media/GFX" below StartDir (left current); a
// missing or damaged one ends the program after a line in the error log and a
// message box.
void LoadGameImages();
// "Maps" and "Savegame" below StartDir, made when they are missing, after a
// save or load that a kill interrupted was completed or undone. False, the
// program ended with a line in the log and a box, when "Savegame", "Maps" and
// "Initial Maps" are not three folders apart (or "Maps" holds a "Game.sav"):
// then nothing was written, moved or deleted.
bool MakeGameFolders();
// The new game and its first map; when the initial maps cannot be copied into
// "Maps" and it lacks some of them, the program ends after a line in the error
// log and a message box naming the folder.
void StartFirstGame();
