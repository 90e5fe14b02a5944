// Map files and generated maps: the file name, the current map turned into the
// map format and back, written through a temporary file and read checked whole,
// and the wilderness made from the map's coordinates when a map has no file.
#include "game/map_files.h"

#include <memory>
#include <string>
#include <vector>

#include "game/game_files.h"
#include "game/globals.h"
#include "game/map_format.h"
#include "game/shots_and_ghosts.h"
#include "runtime/files/commands.h"
#include "runtime/values/commands.h"

namespace {

// A figure's fields the file holds, from NPC or Spc.
template <typename Figure>
std::vector<MapRecordData> FigureRecords(const RtArray<Figure>& figures, double count) {
  std::vector<MapRecordData> records;
  for (int i = 0; i <= TruncToInt(count) - 1; ++i) {
    const Figure& figure = figures(i);
    MapRecordData record{figure.scriptNo, figure.x, figure.y, {}};
    for (int k = 0; k < kFigureValues; ++k) record.values.push_back(figure.values(k));
    records.push_back(std::move(record));
  }
  return records;
}

// A record a resize keeps holds on to what the file does not say (its state,
// and a special tile's frame).
template <typename Figure>
void ApplyFigures(RtArray<Figure>& figures, const std::vector<MapRecordData>& records, bool resetFrame) {
  figures.Redim(static_cast<int>(records.size()));
  for (int i = 0; i < static_cast<int>(records.size()); ++i) {
    const MapRecordData& record = records[static_cast<size_t>(i)];
    Figure& figure = figures(i);
    figure.scriptNo = record.number;
    if (resetFrame) figure.frame = 0;
    figure.x = record.x;
    figure.y = record.y;
    for (int k = 0; k < kFigureValues; ++k) figure.values(k) = record.values[static_cast<size_t>(k)];
  }
}

// Fills the map and its record arrays from a map checked whole.
void ApplyMapData(const MapData& map) {
  for (int y = 0; y < kMapRows; ++y) {
    for (int x = 0; x < kMapColumns; ++x) {
      MapCell& cell = Map(x, y);
      const double* values = map.cells[y][x];
      cell.tiles(0) = values[0];
      cell.tiles(1) = values[1];
      cell.obstacle = values[2];
      cell.overlay = values[3];
    }
  }
  ItemCount = static_cast<double>(map.items.size());
  MapItems.Redim(static_cast<int>(map.items.size()));
  for (int i = 0; i < static_cast<int>(map.items.size()); ++i) {
    const MapRecordData& record = map.items[static_cast<size_t>(i)];
    MapItem& item = MapItems(i);
    item.itemNo = record.number;
    item.x = record.x;
    item.y = record.y;
    item.value = record.values[0];
  }
  NpcCount = static_cast<double>(map.npcs.size());
  ApplyFigures(NPC, map.npcs, true);
  SpcCount = static_cast<double>(map.spcs.size());
  ApplyFigures(Spc, map.spcs, false);
}

// Reads the map file on the game channel, checked whole before any global
// changes; false (with a line in the error log) when it is damaged, leaving
// the map as it was.
bool ReadMapFile(const RtString& name) {
  std::vector<double> numbers;
  if (!ReadNumberFile(name, kMaxMapLines, &numbers)) return false;
  std::unique_ptr<MapData> map(new MapData);
  std::string fault;
  if (MapDataFromNumbers(numbers, map.get(), &fault)) {
    for (const MapRecordData& item : map->items)
      if (!IsWholeIn(item.number, 0, kItemKinds - 1)) fault = "an item number out of range";
  }
  if (!fault.empty()) {
    AppendErrorLog(("map file " + std::string(name.c_str()) + " damaged (" + fault + "), generated instead\n").c_str());
    return false;
  }
  ApplyMapData(*map);
  GhostCount = 0;
  SaveOnLeave = 1;
  return true;
}

// Every cell gets ground ground0 and nothing in its other layers.
void FillMap(double ground0) {
  for (int y = 0; y < kMapRows; ++y) {
    for (int x = 0; x < kMapColumns; ++x) {
      MapCell& cell = Map(x, y);
      cell.tiles(0) = ground0;
      cell.tiles(1) = 0;
      cell.obstacle = 0;
      cell.overlay = 0;
    }
  }
}

// Set by every load; the hero's next step takes it (TakeHeroArrival).
bool heroArrived = false;

void GenerateMap() {
  FillMap(2);
  SeedRandom(TruncToInt(MapY + MapX));
  subRandomMap();
  SeedRandom(TruncToInt(ElapsedSinceStartMs()));
  subSpawnGhosts();
  ItemCount = 0;
  NpcCount = 0;
  SpcCount = 0;
  SaveOnLeave = 0;
}

}  // namespace

RtString MapFileName() { return RtString(MapX) + "_" + MapY + ".map"; }

std::string MapFileText() {
  std::unique_ptr<MapData> map(new MapData);
  for (int y = 0; y < kMapRows; ++y) {
    for (int x = 0; x < kMapColumns; ++x) {
      const MapCell& cell = Map(x, y);
      double* values = map->cells[y][x];
      values[0] = cell.tiles(0);
      values[1] = cell.tiles(1);
      values[2] = cell.obstacle;
      values[3] = cell.overlay;
    }
  }
  for (int i = 0; i <= TruncToInt(ItemCount) - 1; ++i) {
    const MapItem& item = MapItems(i);
    map->items.push_back({item.itemNo, item.x, item.y, {item.value}});
  }
  map->npcs = FigureRecords(NPC, NpcCount);
  map->spcs = FigureRecords(Spc, SpcCount);
  return MapDataText(*map);
}

bool WriteCurrentMap(double initial) {
  RtString folder = StartDir + (initial != 0 ? "Initial Maps" : "Maps");
  // a map written into whatever folder happens to be current would be lost to
  // the game: a missing folder is made
  if (DirectoryExists(folder) == 0) CreateDir(folder);
  bool written = false;
  if (SetCurrentDir(folder) == 0) {
    AppendErrorLog(("map not saved, no folder " + std::string(folder.c_str()) + "\n").c_str());
  } else {
    RtString name = MapFileName();
    std::string text = MapFileText();
    written = WriteGameFile(name, text);
    if (written && initial != 0) {
      if (DirectoryExists(StartDir + "Maps") == 0) CreateDir(StartDir + "Maps");
      written = WriteGameFile(StartDir + "Maps/" + name, text);
    }
  }
  SetCurrentDir(StartDir);
  return written;
}

double subSaveMap(double initial) {
  WriteCurrentMap(initial);
  return 0;
}

double subLoadMap() {
  SetCurrentDir(StartDir + "/Maps");
  RtString name = MapFileName();
  if (!(FileExists(name) && ReadMapFile(name))) GenerateMap();
  heroArrived = true;
  for (int i = 0; i <= TruncToInt(MagicCount) - 1; ++i) Shots(i).direction = -1;
  SetCurrentDir(StartDir);
  return 0;
}

bool TakeHeroArrival() {
  const bool arrived = heroArrived;
  heroArrived = false;
  return arrived;
}

double subRandomMap() {
  for (int y = 0; y < kMapRows; ++y) {
    for (int x = 0; x < kMapColumns; ++x) {
      MapCell& cell = Map(x, y);
      double ground = cell.tiles(0);
      if (ground >= 2 && ground <= 5) {
        cell.tiles(0) = RandomInt(3) + 2;
        if (RandomInt(24) == 0) {
          int decoration = RandomInt(19) + 10;
          cell.tiles(1) = decoration == 22 ? 0 : decoration;
        } else {
          cell.tiles(1) = 0;
        }
        bool inside = x >= 1 && x <= kMapColumns - 2 && y >= 1 && y <= kMapRows - 2;
        cell.obstacle = RandomInt(32) == 0 && inside ? RandomInt(4) + 67 : 0;
      } else if (ground >= 6 && ground <= 8) {
        cell.tiles(0) = RandomInt(2) + 6;
      }
    }
  }
  return 0;
}

double subClearMap() {
  FillMap(0);
  return 0;
}
