// The player's step each frame: hit-point regeneration, the walking keys,
// the animation frame, obstacle and NPC blocking, and the map change at the edges.
#pragma once
#include "runtime/values/rt_string.h"

double subMovePlayer();
