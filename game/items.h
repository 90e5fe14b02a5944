// Items on the map and in the inventory: drawing, hover, the chosen actions,
// taking, using and combining.
#pragma once
#include "runtime/values/rt_string.h"

// The map item subObjectAction is processing; a take steps it back.
extern double ItemLoopIndex;

double subObjectAction();
double subTakeItem(double index);
double subUseItem(double index, double inInventory);
double subNeedInInventory(double index, double inInventory);
