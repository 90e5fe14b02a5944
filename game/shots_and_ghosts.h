// Combat: the player's magic shots, the ghosts of generated maps with their
// own shots and gems, and the spawning of ghosts.
#pragma once

double subUpdateShots();
double subUpdateGhosts();
double subSpawnGhosts();
