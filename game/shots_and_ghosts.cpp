// Combat: the player's magic shots, the ghosts of generated maps with their
// own shots and gems, and the spawning of ghosts.
#include "game/shots_and_ghosts.h"

#include "game/globals.h"

double subUpdateShots() { return 0; }
double subUpdateGhosts() { return 0; }
double subSpawnGhosts() { return 0; }
