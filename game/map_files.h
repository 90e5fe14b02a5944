// Map files and generated maps: writing and reading the current map,
// generating a map without a file, re-randomising and clearing the cells.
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
// True once after each subLoadMap: the hero was just put down on a map, maybe
// inside a wall or an NPC.
bool TakeHeroArrival();
double subRandomMap();
double subClearMap();
