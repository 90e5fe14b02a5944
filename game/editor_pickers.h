// The editor's pickers for tiles, items and NPCs, open while Space is held; the
// choices the editor keeps between uses, which the pickers set; and the backdrop
// and pointer both draw.
#pragma once
#include "runtime/values/rt_string.h"

extern double EditorMode;  // 0 ground, 1 obstacle, 2 overlay, 3 item, 4 NPC, 5 special
extern double EditorTile;  // Tiles frame painted; the tile picker may leave a fraction
extern double EditorItem;  // -1 none
extern double EditorNpc;   // -1 none
extern double EditorSpc;
extern double ShowGround, ShowObstacle, ShowOverlay;

double subPickTile();
// The chosen item number, -1 for none.
double subPickItem();
double subPickNpc();

// The whole screen in the editor's colour.
void DrawEditorBackground();
// The pointer sprite, its hot spot at the pointer.
void DrawEditorPointer();
