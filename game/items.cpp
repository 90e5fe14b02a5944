// Items on the map and in the inventory: drawing, hover, the chosen actions,
// taking, using and combining.
#include "game/items.h"

#include "game/globals.h"

double ItemLoopIndex;
double subObjectAction() { return 0; }
double subTakeItem(double index) { return 0; }
double subUseItem(double index, double inInventory) { return 0; }
double subNeedInInventory(double index, double inInventory) { return 0; }
