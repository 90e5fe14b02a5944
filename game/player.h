// The player's step each frame: hit-point regeneration, the walking keys,
// the animation frame, obstacle and NPC blocking, and the map change at the edges.
#pragma once
#include "runtime/values/rt_string.h"

double subMovePlayer();
// The same step for walking keys given as their code instead of read: A 1, D 10,
// W 100, S 1000, summed (A over D and W over S as the keys are read).
void MovePlayerByKeys(int keyCode);
// Builds the hero's collision body from the loaded character strip; until it is
// built, obstacles are tested against the frame he shows.
void MakeHeroBody();
