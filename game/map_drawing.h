// The tile map: the three lower layers drawn every frame, the pixel-exact
// obstacle test around a figure, and the overlay layer over the player.
#pragma once

double subDrawMap();
// 1 when that frame of the sprite, top left at (x, y), overlaps the obstacle
// frame of a cell of the 3 x 3 block around the cell holding (x, y).
double subHitsObstacle(double x, double y, double spriteId, double frame);
// True when that frame of the sprite, width x height with its top left at (x, y),
// overlaps the obstacle frame of any cell it covers: the 3 x 3 block above
// misses the far column of a figure wider than 16 that stands right of a cell's
// middle.
bool FrameHitsObstacles(double x, double y, int spriteId, int frame, int width, int height);
double subPlayerTiles();
// Tiles frame (truncated) drawn on the cell at column, row.
void DrawTile(double frame, int column, int row);
