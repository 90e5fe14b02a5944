// The game's number-a-line text and the map file format in it, apart from the
// running game: a map's cells and records as plain data, written as text and
// read back checked whole. The game, the data builder and the data check share
// this one reader and writer.
#pragma once
#include <string>
#include <vector>

// A map's cells: kMapColumns x kMapRows, each 16 x 16 pixels.
constexpr int kMapColumns = 40;
constexpr int kMapRows = 30;
constexpr int kCellLayers = 4;  // ground 0, ground 1, obstacle, overlay
constexpr int kFigureValues = 10;
// No map the game or the editor makes comes near this many records of one kind;
// it keeps a damaged count from asking for an absurd array.
constexpr int kMaxMapRecords = 10000;
// Lines of the largest map a reader takes.
constexpr int kMaxMapLines =
    kMapColumns * kMapRows * kCellLayers + 3 + kMaxMapRecords * ((3 + 1) + 2 * (3 + kFigureValues));

// --- number lines ---
// The number by the number-to-text rule, then CR LF; the largest doubles are
// written so that they read back finite.
void AppendNumberLine(std::string& text, double value);
// A number read from a file that is whole and within low..high: a count, an
// item number, a map coordinate.
bool IsWholeIn(double value, double low, double high);

// --- the map format ---
// An item, NPC or special tile as the file holds it.
struct MapRecordData {
  double number = 0;  // item number or script number
  double x = 0, y = 0;
  std::vector<double> values;  // item: {value}; NPC and special tile: ten values
};

struct MapData {
  double cells[kMapRows][kMapColumns][kCellLayers] = {};  // [y][x][layer]
  std::vector<MapRecordData> items, npcs, spcs;
};

// The file's text: the cells row by row, then the items, NPCs and special tiles,
// each block after its count. A missing value of a record is written as 0.
std::string MapDataText(const MapData& map);
// The numbers of a file's lines as a map; false, with what is wrong in fault,
// when they do not hold a whole one (a short block, a count that is not whole,
// negative, too large or past the lines left, a value that is no number).
// Lines after the last record are left unread.
bool MapDataFromNumbers(const std::vector<double>& numbers, MapData* map, std::string* fault);
// The numbers of a text's lines (CR LF or LF), read as the game reads them.
std::vector<double> NumbersOfLines(const std::string& text);
