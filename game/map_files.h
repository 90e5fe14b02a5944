// Map files and generated maps: writing and reading the current map,
// generating a map without a file, re-randomising and clearing the cells.
#pragma once
#include "runtime/values/rt_string.h"

// "x_y.map" of the current map coordinates.
RtString MapFileName();
double subSaveMap(double initial);
double subLoadMap();
double subRandomMap();
double subClearMap();
