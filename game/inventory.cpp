// The inventory screen, open while Space is held, and the item menu of a slot.
#include "game/inventory.h"

#include "game/globals.h"

double subInventory() { return 0; }
double subItemMenu(double slot) { return 0; }
