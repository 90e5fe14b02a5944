// Initial maps from text: a shared legend gives each one-character key a tile
// frame (or a choice of frames picked by the cell's place), each map source
// holds up to four 40 x 30 layer grids and its items, NPCs and special tiles.
// Written by the game's own map writer: one number a line, CR LF.
#pragma once
#include <string>
#include <vector>

#include "game/map_format.h"

namespace databuild {

struct MapObject {
  int kind = 0;  // 'i' item, 'n' NPC, 's' special tile
  int number = 0;  // item number or script number
  int x = 0, y = 0;
  std::vector<double> values;  // item: {value}; NPC and special tile: ten values
};

struct MapSource {
  std::string name;  // "100_100"
  // [layer][y][x] tile frames; layers ground 0, ground 1, obstacle, overlay
  std::vector<std::vector<std::vector<double>>> layers;
  std::vector<MapObject> objects;
};

MapSource ReadMapSource(const std::string& legendPath, const std::string& mapPath);
// The map file's text (4803 lines + 4 per item + 13 per NPC and special tile).
std::string MapFileText(const MapSource& map);

}  // namespace databuild
