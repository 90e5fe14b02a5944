// The tile map: the three lower layers drawn every frame, the pixel-exact
// obstacle test around a figure, and the overlay layer over the player.
#include "game/map_drawing.h"

#include "game/globals.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {


// The 3 x 3 block of cells around (cx, cy), cut at the map's edges.
struct CellBlock {
  int firstColumn, lastColumn, firstRow, lastRow;
};

CellBlock BlockAround(int cx, int cy) {
  CellBlock block{cx - 1, cx + 1, cy - 1, cy + 1};
  if (block.firstColumn < 0) block.firstColumn = 0;
  if (block.lastColumn > kMapColumns - 1) block.lastColumn = kMapColumns - 1;
  if (block.firstRow < 0) block.firstRow = 0;
  if (block.lastRow > kMapRows - 1) block.lastRow = kMapRows - 1;
  return block;
}

// Whether the figure's frame overlaps a tile of one layer in the block; every
// cell is tested, as the figure may touch several.
template <typename LayerOf>
bool FrameHitsLayer(const CellBlock& block, int spriteId, int frame, int x, int y, LayerOf layerOf) {
  bool hit = false;
  for (int row = block.firstRow; row <= block.lastRow; ++row)
    for (int column = block.firstColumn; column <= block.lastColumn; ++column) {
      int tile = static_cast<int>(layerOf(Map(column, row)));
      if (FrameCollision(spriteId, frame, x, y, kSpriteTiles, tile, 16 * column, 16 * row)) hit = true;
    }
  return hit;
}

}  // namespace

void DrawTile(double frame, int column, int row) {
  DrawSpriteFrame(kSpriteTiles, TruncToInt(frame), 16 * column, 16 * row);
}

double subDrawMap() {
  for (int y = 0; y < kMapRows; ++y)
    for (int x = 0; x < kMapColumns; ++x) {
      MapCell& cell = Map(x, y);
      DrawTile(cell.tiles(0), x, y);
      DrawTile(cell.tiles(1), x, y);
      DrawTile(cell.obstacle, x, y);
    }
  return 0;
}

double subHitsObstacle(double x, double y, double spriteId, double frame) {
  // the cell is found from the position as a single-precision number
  int cx = static_cast<int>(static_cast<float>(x) * 0.0625);
  int cy = static_cast<int>(static_cast<float>(y) * 0.0625);
  bool hit = FrameHitsLayer(BlockAround(cx, cy), static_cast<int>(spriteId), static_cast<int>(frame),
                            static_cast<int>(x), static_cast<int>(y), [](MapCell& cell) { return cell.obstacle; });
  return hit ? 1 : 0;
}

bool FrameHitsObstacles(double x, double y, int spriteId, int frame, int width, int height) {
  const int left = static_cast<int>(x), top = static_cast<int>(y);
  // floor division: a figure may stand partly left of or above the map
  auto cellOf = [](int pixel) { return pixel >= 0 ? pixel / 16 : -((15 - pixel) / 16); };
  CellBlock block{cellOf(left), cellOf(left + width - 1), cellOf(top), cellOf(top + height - 1)};
  if (block.firstColumn < 0) block.firstColumn = 0;
  if (block.lastColumn > kMapColumns - 1) block.lastColumn = kMapColumns - 1;
  if (block.firstRow < 0) block.firstRow = 0;
  if (block.lastRow > kMapRows - 1) block.lastRow = kMapRows - 1;
  return FrameHitsLayer(block, spriteId, frame, left, top, [](MapCell& cell) { return cell.obstacle; });
}

double subPlayerTiles() {
  CellBlock block = BlockAround(static_cast<int>(PlayerCellX), static_cast<int>(PlayerCellY));
  bool underOverlay = FrameHitsLayer(block, kSpriteCharacter, static_cast<int>(PlayerFrame), static_cast<int>(PlayerX),
                                     static_cast<int>(PlayerY), [](MapCell& cell) { return cell.overlay; });
  if (underOverlay) return 0;
  for (int y = 0; y < kMapRows; ++y)
    for (int x = 0; x < kMapColumns; ++x) DrawTile(Map(x, y).overlay, x, y);
  return 0;
}
