// The player's step each frame: hit-point regeneration, the walking keys,
// the animation frame, obstacle and NPC blocking, and the map change at the edges.
#pragma once
#include "runtime/values/rt_string.h"

double subMovePlayer();
// Builds the hero's collision body from the loaded character strip; until it is
// built, obstacles are tested against the frame he shows.
void MakeHeroBody();
