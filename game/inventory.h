// The inventory screen, open while Space is held, and the item menu of a slot.
#pragma once
#include "runtime/values/rt_string.h"

double subInventory();
double subItemMenu(double slot);
