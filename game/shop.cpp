// Buying a map item that is for sale.
#include "game/shop.h"

#include "game/globals.h"

double subShop(double index) { return 0; }
