// Map files and generated maps: writing and reading the current map,
// generating a map without a file, re-randomising and clearing the cells.
#include "game/map_files.h"

#include "game/globals.h"

RtString MapFileName() { return RtString(MapX) + "_" + MapY + ".map"; }
double subSaveMap(double initial) { return 0; }
double subLoadMap() { return 0; }
double subRandomMap() { return 0; }
double subClearMap() { return 0; }
