// The ring of action icons around the pointer while the right button is held.
#pragma once
#include "runtime/values/rt_string.h"

double subActionMenu();
