// The special-tile scripts (the pig, the incinerator) called by name each
// frame, and their dispatcher.
#pragma once
#include "runtime/values/rt_string.h"

double subRunSpcScripts();
double subSpcTemplate();
double subSpc0();
double subSpc1();
double subSpcBlocksPlayer(double sprite, double frame, double pushBack);
