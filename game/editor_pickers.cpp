// The editor's pickers for tiles, items and NPCs, open while Space is held.
#include "game/editor_pickers.h"

#include "game/globals.h"

double subPickTile() { return 0; }
double subPickItem() { return -1; }
double subPickNpc() { return 0; }
