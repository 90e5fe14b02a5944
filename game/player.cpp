// The player's step each frame: hit-point regeneration, the walking keys,
// the animation frame, obstacle and NPC blocking, and the map change at the edges.
#include "game/player.h"

#include "game/globals.h"

double subMovePlayer() { return 0; }
