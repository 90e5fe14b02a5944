// The NPC scripts called by name each frame and their dispatcher.
#include "game/npc_scripts.h"

#include "game/globals.h"

double Sub17Countdown;
double subRunNpcScripts() { return 0; }
double subTemplate() { return 0; }
double sub15() { return 0; }
double sub16() { return 0; }
double sub17() { return 0; }
double sub18() { return 0; }
double sub19() { return 0; }
