// The ring of action icons around the pointer while the right button is held.
#include "game/action_menu.h"

#include "game/globals.h"

double subActionMenu() { return 0; }
