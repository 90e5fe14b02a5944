// The map editor that runs inside the game, and the values it keeps between
// uses.
#pragma once
#include "runtime/values/rt_string.h"

extern double EditorMode;  // 0 ground, 1 obstacle, 2 overlay, 3 item, 4 NPC, 5 special
extern double EditorTile;
extern double EditorItem;  // -1 none
extern double EditorNpc;   // -1 none
extern double EditorSpc;
extern double ShowGround, ShowObstacle, ShowOverlay;

double subEditor();
