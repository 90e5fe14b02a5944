// The map editor that runs inside the game, and the values it keeps between
// uses.
#include "game/editor.h"

#include "game/globals.h"

double EditorMode;
double EditorTile;
double EditorItem = -1;
double EditorNpc = -1;
double EditorSpc;
double ShowGround = 1, ShowObstacle = 1, ShowOverlay = 1;
double subEditor() { return 0; }
