// The tile map: layer order within a cell, the overlay that vanishes while the
// player stands under it, and the obstacle test over the block around a figure.
#include <gtest/gtest.h>

#include "game/globals.h"
#include "game/map_drawing.h"
#include "tests/game/game_sprites.h"

namespace {

using namespace gametest;

// Puts single-colour tiles into chosen map cells, runs the game's drawing or collision code, and
// reads back pixels or the returned hit value. The tests share the global map and player position,
// which the two helpers fill before each call. Expected colours are read at cell centres, 16 times
// the cell number plus 8. Without a screen each test returns early and checks nothing.
class MapDrawingTest : public GameSpritesTest {
 protected:
  void SetCell(int x, int y, int ground0, int ground1, int obstacle, int overlay) {
    MapCell& cell = Map(x, y);
    cell.tiles(0) = ground0;
    cell.tiles(1) = ground1;
    cell.obstacle = obstacle;
    cell.overlay = overlay;
  }
  void PlacePlayer(double x, double y) {
    PlayerX = x;
    PlayerY = y;
    // The cell is the one under the middle of the 26 x 16 figure: x 476 gives 489 / 16, so column
    // 30, and y 160 gives 168 / 16, so row 10.
    PlayerCellX = static_cast<int>((x + 13) * 0.0625);
    PlayerCellY = static_cast<int>((y + 8) * 0.0625);
  }
};

TEST_F(MapDrawingTest, LayersOfACellDrawGroundThenSecondGroundThenObstacle) {
  if (!screen) return;
  SetCell(5, 5, kTileRed, kTileEmpty, kTileEmpty, kTileEmpty);
  SetCell(6, 5, kTileRed, kTileGreen, kTileEmpty, kTileEmpty);
  SetCell(7, 5, kTileRed, kTileGreen, kTileBlue, kTileEmpty);
  SetCell(8, 5, kTileRed, kTileEmpty, kTileCorner, kTileEmpty);
  SetCell(9, 5, kTileEmpty, kTileEmpty, kTileEmpty, kTileGreen);  // overlay only: not a lower layer
  subDrawMap();
  EXPECT_EQ(gltest::BackColour(5 * 16 + 8, 88), kRed);
  EXPECT_EQ(gltest::BackColour(6 * 16 + 8, 88), kGreen);
  EXPECT_EQ(gltest::BackColour(7 * 16 + 8, 88), kBlue);
  // The corner tile is opaque one pixel in from the cell's top left at (128, 80), but empty at its
  // middle, where the red ground shows through.
  EXPECT_EQ(gltest::BackColour(8 * 16 + 1, 81), kYellow);
  EXPECT_EQ(gltest::BackColour(8 * 16 + 8, 88), kRed);
  EXPECT_EQ(gltest::BackColour(9 * 16 + 8, 88), 0u);
  gltest::SaveBackBuffer(::testing::TempDir() + "map_layers.png");
}

TEST_F(MapDrawingTest, OverlayCoversTheMapUnlessThePlayerOverlapsAnOverlayTileNearHim) {
  if (!screen) return;
  SetCell(20, 20, kTileEmpty, kTileEmpty, kTileEmpty, kTileGreen);  // far from the player
  SetCell(30, 10, kTileEmpty, kTileEmpty, kTileEmpty, kTileBlue);   // where the player may stand
  PlacePlayer(100, 100);
  subPlayerTiles();
  EXPECT_EQ(gltest::BackColour(20 * 16 + 8, 20 * 16 + 8), kGreen);
  EXPECT_EQ(gltest::BackColour(30 * 16 + 8, 10 * 16 + 8), kBlue);

  // Wipes the overlay of the pass before, whose pixels would otherwise still be there when nothing
  // is drawn.
  glClear(GL_COLOR_BUFFER_BIT);
  PlacePlayer(30 * 16 - 4, 10 * 16);  // overlapping the blue overlay tile
  subPlayerTiles();
  // One overlapped tile hides the whole overlay, even this cell far from the player.
  EXPECT_EQ(gltest::BackColour(20 * 16 + 8, 20 * 16 + 8), 0u);
  EXPECT_EQ(gltest::BackColour(30 * 16 + 8, 10 * 16 + 8), 0u);

  glClear(GL_COLOR_BUFFER_BIT);
  SetCell(30, 10, kTileEmpty, kTileEmpty, kTileEmpty, kTileClear);  // an overlay frame without pixels
  subPlayerTiles();
  EXPECT_EQ(gltest::BackColour(20 * 16 + 8, 20 * 16 + 8), kGreen);
}

// The block is centred on the cell of the position, not of the figure's middle: x 15 lies in
// column 0, so column 2 goes untested although the figure reaches x 40.
TEST_F(MapDrawingTest, ObstacleTestLooksAtTheThreeByThreeCellsAroundThePosition) {
  if (!screen) return;
  struct Case {
    const char* what;
    int obstacleColumn, obstacleRow, obstacleFrame;
    double x, y;
    double expected;
  };
  // the character is 26 x 16: from x it reaches x + 25
  const Case cases[] = {
      {"overlapping", 10, 10, kTileRed, 150, 160, 1},
      {"beside it", 10, 10, kTileRed, 134, 160, 0},
      {"frame without pixels", 10, 10, kTileClear, 150, 160, 0},
      {"only the corner is solid, figure past it", 10, 10, kTileCorner, 164, 164, 0},
      {"only the corner is solid, figure on it", 10, 10, kTileCorner, 162, 162, 1},
      {"left edge: column 1 is tested", 1, 5, kTileRed, 5, 80, 1},
      {"left edge: column 2 lies outside the block", 2, 5, kTileRed, 15, 80, 0},
      {"from x 16 on column 2 is tested", 2, 5, kTileRed, 16, 80, 1},
      {"right edge: the block ends at column 39", 39, 5, kTileRed, 630, 80, 1},
      {"negative position counts as cell 0", 0, 0, kTileRed, -10, -5, 1},
      {"bottom row", 20, 29, kTileRed, 320, 470, 1},
  };
  for (const Case& c : cases) {
    // Each case needs an empty map: the red tile left in column 1 would make the next case, at x
    // 15, a hit.
    Map.Dim(40, 30);
    Map(c.obstacleColumn, c.obstacleRow).obstacle = c.obstacleFrame;
    EXPECT_EQ(subHitsObstacle(c.x, c.y, kSpriteCharacter, 0), c.expected) << c.what;
  }
}

}  // namespace
