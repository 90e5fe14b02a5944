// Map files: the round trip of every kept field, the file's exact lines, maps
// generated from their coordinates, damaged files taken as missing, and writes
// that never lose the old file.
#include "game/map_files.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/globals.h"
#include "tests/game/world_fixture.h"

namespace {

using worldtest::GameFolderTest;

struct CellValues {
  double ground0, ground1, obstacle, overlay;
  bool operator==(const CellValues& o) const {
    return ground0 == o.ground0 && ground1 == o.ground1 && obstacle == o.obstacle && overlay == o.overlay;
  }
};

std::vector<CellValues> Cells() {
  std::vector<CellValues> cells;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const MapCell& c = Map(x, y);
      cells.push_back({c.tiles(0), c.tiles(1), c.obstacle, c.overlay});
    }
  return cells;
}

// FNV-1a over the four values of every cell, row by row.
uint32_t CellChecksum() {
  uint32_t hash = 2166136261u;
  for (const CellValues& c : Cells()) {
    for (double v : {c.ground0, c.ground1, c.obstacle, c.overlay}) {
      hash ^= static_cast<uint32_t>(static_cast<int>(v));
      hash *= 16777619u;
    }
  }
  return hash;
}

void FillFigure(NpcRecord& figure, double script, double base) {
  figure.scriptNo = script;
  figure.x = base + 1;
  figure.y = base + 2;
  for (int k = 0; k < 10; ++k) figure.values(k) = base + k * 0.5;
}

// A map with something in every kept field: cells, two items, two NPCs and a
// special tile.
void MakeRichMap() {
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      MapCell& c = Map(x, y);
      c.tiles(0) = (x * 7 + y) % 9;
      c.tiles(1) = (x + y * 3) % 30;
      c.obstacle = (x * y) % 72;
      c.overlay = (x + y) % 5 == 0 ? 80 : 0;
    }
  Map(3, 4).tiles(1) = 307.5;
  Map(5, 6).overlay = 1.23456789012;  // more digits than a file keeps
  ItemCount = 2;
  MapItems.Dim(2);
  MapItems(0) = MapItem{4, 100, 200, 1, 0};
  MapItems(1) = MapItem{19, 16.5, 32, 0, 25};
  NpcCount = 2;
  NPC.Dim(2);
  FillFigure(NPC(0), 15, 300);
  FillFigure(NPC(1), 18, 40);
  NPC(1).frame = 3;
  NPC(1).state = 4;
  SpcCount = 1;
  Spc.Dim(1);
  FillFigure(Spc(0), 1, 500);
}

TEST_F(GameFolderTest, WrittenMapReadsBackWithEveryKeptField) {
  MakeRichMap();
  subSaveMap(0);
  EXPECT_EQ(GetCurrentDir(), StartDir);
  ASSERT_TRUE(folder.Exists("Maps/100_100.map"));

  subClearMap();
  ItemCount = NpcCount = SpcCount = 0;
  NPC(0).frame = 2;
  Spc(0).frame = 6;  // a special tile keeps the frame the file does not hold
  Shots(1).direction = 45;
  GhostCount = 4;
  subLoadMap();

  EXPECT_EQ(Map(3, 4).tiles(1), 307.5);
  EXPECT_EQ(Map(5, 6).overlay, 1.234567890);
  EXPECT_EQ(Map(7, 9).obstacle, 63);
  EXPECT_EQ(Map(10, 0).overlay, 80);
  ASSERT_EQ(ItemCount, 2);
  EXPECT_EQ(MapItems(1).itemNo, 19);
  EXPECT_EQ(MapItems(1).x, 16.5);
  EXPECT_EQ(MapItems(1).value, 25);
  EXPECT_EQ(MapItems(0).state, 1) << "a record the resize keeps keeps its state";
  ASSERT_EQ(NpcCount, 2);
  EXPECT_EQ(NPC(1).scriptNo, 18);
  EXPECT_EQ(NPC(1).y, 42);
  EXPECT_EQ(NPC(1).values(9), 44.5);
  EXPECT_EQ(NPC(0).frame, 0);
  EXPECT_EQ(NPC(1).frame, 0);
  ASSERT_EQ(SpcCount, 1);
  EXPECT_EQ(Spc(0).values(3), 501.5);
  EXPECT_EQ(Spc(0).frame, 6);
  EXPECT_EQ(GhostCount, 0);
  EXPECT_EQ(SaveOnLeave, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Shots(i).direction, -1);
  EXPECT_EQ(GetCurrentDir(), StartDir);
}

TEST_F(GameFolderTest, CellsSurviveTheRoundTripExactly) {
  MakeRichMap();
  Map(5, 6).overlay = 2;
  std::vector<CellValues> written = Cells();
  subSaveMap(0);
  subClearMap();
  subLoadMap();
  EXPECT_TRUE(Cells() == written);
}

TEST_F(GameFolderTest, EmptyMapFileHas4803LinesEndingInThreeZeroCounts) {
  MapY = 99;
  EXPECT_EQ(MapFileName(), "100_99.map");
  subSaveMap(1);
  std::vector<std::string> lines = Lines("Initial Maps/100_99.map");
  ASSERT_EQ(lines.size(), 4803u);
  EXPECT_EQ(lines[4800], "0");
  EXPECT_EQ(lines[4801], "0");
  EXPECT_EQ(lines[4802], "0");
  EXPECT_EQ(folder.Read("Initial Maps/100_99.map").find("0\r\n0\r\n"), 0u) << "each line ends in CR LF";
  EXPECT_EQ(folder.Read("Maps/100_99.map"), folder.Read("Initial Maps/100_99.map"));
  EXPECT_EQ(GetCurrentDir(), StartDir);
}

TEST_F(GameFolderTest, MapsWithTheSameCoordinateSumGenerateTheSameCells) {
  MapX = 100;
  MapY = 101;
  Shots(2).direction = 90;
  subLoadMap();
  EXPECT_EQ(SaveOnLeave, 0);
  EXPECT_EQ(Shots(2).direction, -1);
  std::vector<CellValues> first = Cells();
  EXPECT_EQ(CellChecksum(), 2803736402u) << "the cells of seed 201";

  int obstacles = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const MapCell& c = Map(x, y);
      EXPECT_TRUE(c.tiles(0) >= 2 && c.tiles(0) <= 5) << x << "," << y;
      EXPECT_NE(c.tiles(1), 22);
      if (c.obstacle != 0) {
        ++obstacles;
        EXPECT_TRUE(x >= 1 && x <= 38 && y >= 1 && y <= 28) << "obstacle on the border at " << x << "," << y;
        EXPECT_TRUE(c.obstacle >= 67 && c.obstacle <= 71);
      }
    }
  EXPECT_GT(obstacles, 0);

  EXPECT_FALSE(folder.Exists("Maps/100_101.map")) << "generating writes no file";

  MapX = 101;
  MapY = 100;
  subLoadMap();
  EXPECT_TRUE(Cells() == first);
  MapX = 100;
  MapY = 101;
  subLoadMap();
  EXPECT_TRUE(Cells() == first) << "the next visit generates the same cells";
}

TEST_F(GameFolderTest, TruncatedMapFilesLoadAsGenerated) {
  MakeRichMap();
  subSaveMap(0);
  std::vector<std::string> lines = Lines("Maps/100_100.map");
  ASSERT_EQ(lines.size(), 4803u + 2 * 4 + 3 * 13);
  MapX = 99;  // the same seed as 100/100
  MapY = 101;
  subLoadMap();
  std::vector<CellValues> generated = Cells();
  MapX = 100;
  MapY = 100;

  for (size_t cut = 0; cut < lines.size(); cut += 500) {
    SCOPED_TRACE(cut);
    WriteLines("Maps/100_100.map", lines, cut);
    MakeRichMap();
    subLoadMap();
    EXPECT_EQ(SaveOnLeave, 0);
    EXPECT_EQ(ItemCount, 0);
    EXPECT_TRUE(Cells() == generated);
  }
  EXPECT_NE(ErrorLog().find("100_100.map damaged"), std::string::npos) << ErrorLog();
}

TEST_F(GameFolderTest, DamagedCountsAndItemNumbersLoadAsGenerated) {
  MakeRichMap();
  subSaveMap(0);
  const std::vector<std::string> good = Lines("Maps/100_100.map");
  struct Damage {
    size_t line;
    const char* text;
  } const damages[] = {
      {4800, "13"},        // more items than lines left
      {4800, "-1"},        // a negative count
      {4800, "1.5"},       // not a whole count
      {4800, "100000000"}, // a count far beyond any map
      {4801, "20"},        // an item number ItemAtt does not have
      {4809, "7"},         // an NPC count the file cannot hold
      {4836, "2"},         // a special-tile count past the end
      {17, "1e999"},       // a cell value that is no number
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(std::string("line ") + std::to_string(damage.line) + " = " + damage.text);
    std::vector<std::string> lines = good;
    lines[damage.line] = damage.text;
    WriteLines("Maps/100_100.map", lines, lines.size());
    MakeRichMap();
    subLoadMap();
    EXPECT_EQ(SaveOnLeave, 0);
    EXPECT_EQ(NpcCount, 0);
  }
  // the undamaged file still loads
  WriteLines("Maps/100_100.map", good, good.size());
  subLoadMap();
  EXPECT_EQ(SaveOnLeave, 1);
  EXPECT_EQ(SpcCount, 1);
}

TEST_F(GameFolderTest, RandomMapTouchesOnlyGrassAndPathCells) {
  subClearMap();
  subRandomMap();
  for (const CellValues& c : Cells()) EXPECT_TRUE(c == (CellValues{0, 0, 0, 0}));

  Map(0, 0).tiles(0) = 7;
  Map(1, 0).tiles(0) = 9;
  Map(1, 0).tiles(1) = 12;
  Map(1, 0).obstacle = 70;
  Map(2, 0).tiles(0) = 4;
  Map(2, 0).overlay = 33;
  subRandomMap();
  EXPECT_TRUE(Map(0, 0).tiles(0) >= 6 && Map(0, 0).tiles(0) <= 8);
  EXPECT_TRUE(Cells()[1] == (CellValues{9, 12, 70, 0}));
  EXPECT_EQ(Map(2, 0).overlay, 33);
  EXPECT_EQ(Map(2, 0).obstacle, 0) << "no obstacle in row 0";
}

// A write that fails part-way (here: the file-size limit) keeps the old file.
TEST_F(GameFolderTest, FailedMapWriteKeepsTheOldFile) {
  folder.Write("Maps/100_100.map", "old map");
  MakeRichMap();
  int code = filetest::RunInChild([] {
    subSaveMap(0);
    _exit(0);
  }, 1000);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(folder.Read("Maps/100_100.map"), "old map");
}

// A missing map folder is made, so the map is never lost and reads back from
// where the game looks for it, not from the start folder.
TEST_F(GameFolderTest, MapWithoutItsFolderMakesTheFolderAndKeepsTheMap) {
  rmdir(folder.At("Maps").c_str());
  rmdir(folder.At("Initial Maps").c_str());
  MakeRichMap();
  Map(5, 6).overlay = 2;
  const std::vector<CellValues> written = Cells();
  subSaveMap(0);
  EXPECT_FALSE(folder.Exists("100_100.map"));
  EXPECT_EQ(GetCurrentDir(), StartDir);
  ASSERT_TRUE(folder.Exists("Maps/100_100.map"));
  subClearMap();
  subLoadMap();
  EXPECT_EQ(SaveOnLeave, 1);
  EXPECT_TRUE(Cells() == written);

  rmdir(folder.At("Initial Maps").c_str());
  MapY = 99;
  subSaveMap(1);
  EXPECT_TRUE(folder.Exists("Initial Maps/100_99.map"));
  EXPECT_EQ(folder.Read("Maps/100_99.map"), folder.Read("Initial Maps/100_99.map"));
}

// Ten digits round the largest doubles up past the largest double; what the
// writer writes must still read back as a number, or the map is taken as damaged.
TEST_F(GameFolderTest, ValuesNearTheLargestDoubleReadBackFinite) {
  const double values[] = {DBL_MAX, -DBL_MAX, 1.7976931345e308, 1.797693134e308, 5e-324, -1e300};
  for (double value : values) {
    SCOPED_TRACE(value);
    MakeRichMap();
    Map(2, 3).overlay = value;
    MapItems(1).x = value;
    subSaveMap(0);
    subClearMap();
    subLoadMap();
    ASSERT_EQ(SaveOnLeave, 1) << "read, not generated";
    EXPECT_TRUE(std::isfinite(Map(2, 3).overlay));
    EXPECT_NEAR(Map(2, 3).overlay / value, 1, 1e-9);
    EXPECT_EQ(MapItems(1).x, Map(2, 3).overlay);
  }
}

}  // namespace
