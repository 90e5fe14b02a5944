// Map files and generated maps: writing and reading the current map,
// generating a map without a file, re-randomising and clearing the cells, and
// the game's way of writing a file whole.
#pragma once
#include <string>

#include "runtime/values/rt_string.h"

// "x_y.map" of the current map coordinates.
RtString MapFileName();
// The current map in the map file format, CR LF after every number.
std::string MapFileText();
// subSaveMap's work: false, with a line in the error log, when the map did not
// reach its folder (a missing folder is made first).
bool WriteCurrentMap(double initial);
double subSaveMap(double initial);
double subLoadMap();
double subRandomMap();
double subClearMap();

// --- writing game files ---
// The number by the number-to-text rule, then CR LF.
void AppendNumberLine(std::string& text, double value);
// Replaces the file (relative to the current directory) with text through a
// temporary file and a rename, so a failed write leaves the old file whole.
// False, with a line in the error log and error 3, when it failed.
bool WriteGameFile(const RtString& name, const std::string& text);
