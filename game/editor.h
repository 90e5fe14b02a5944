// The map editor that runs inside the game, the values it keeps between uses,
// and what its pickers draw the same way.
#pragma once
#include "runtime/values/rt_string.h"

extern double EditorMode;  // 0 ground, 1 obstacle, 2 overlay, 3 item, 4 NPC, 5 special
extern double EditorTile;  // Tiles frame painted; the tile picker may leave a fraction
extern double EditorItem;  // -1 none
extern double EditorNpc;   // -1 none
extern double EditorSpc;
extern double ShowGround, ShowObstacle, ShowOverlay;

double subEditor();

// --- shared with the pickers ---
// The whole screen in the editor's colour.
void DrawEditorBackground();
// The pointer sprite, its hot spot at the pointer.
void DrawEditorPointer();
