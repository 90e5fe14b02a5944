// The character development screen, open while C is held: values bought
// with experience points.
#include "game/character_screen.h"

#include "game/globals.h"

double subCharacterScreen() { return 0; }
