// The NPC scripts called by name each frame and their dispatcher.
#pragma once
#include "runtime/values/rt_string.h"

// The one countdown every NPC running sub17 shares.
extern double Sub17Countdown;

double subRunNpcScripts();
double subTemplate();
double sub15();
double sub16();
double sub17();
double sub18();
double sub19();
