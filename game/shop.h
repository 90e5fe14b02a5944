// Buying a map item that is for sale.
#pragma once
#include "runtime/values/rt_string.h"

double subShop(double index);
