// The special-tile scripts (the pig, the incinerator) called by name each
// frame, and their dispatcher.
#include "game/special_tiles.h"

#include "game/globals.h"

double subRunSpcScripts() { return 0; }
double subSpcTemplate() { return 0; }
double subSpc0() { return 0; }
double subSpc1() { return 0; }
double subSpcBlocksPlayer(double sprite, double frame, double pushBack) { return 0; }
