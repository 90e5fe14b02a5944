// The character development screen, open while C is held: values bought
// with experience points.
#pragma once
#include "runtime/values/rt_string.h"

double subCharacterScreen();
