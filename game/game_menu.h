// The game menu: new game, load and save, each after a yes/no question.
#pragma once
#include "runtime/values/rt_string.h"

double subGameMenu();
