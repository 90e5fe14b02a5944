// The editor's pickers for tiles, items and NPCs, open while Space is held.
#pragma once
#include "runtime/values/rt_string.h"

double subPickTile();
// The chosen item number, -1 for none.
double subPickItem();
double subPickNpc();
