// Legend and map source reading; the map file is written by the game's own
// map format.
// Legend lines: <key> <frame> | <key> pick <frame> <frame>...
// Map lines: "layer ground0|ground1|obstacle|overlay" and 30 grid rows;
//   item <number> <x> <y> <value>; npc|spc <script> <x> <y> [up to ten values]
#include "tools/data_builder/map_sources.h"

#include <map>
#include <memory>

#include "tools/data_builder/source_text.h"

namespace databuild {

namespace {

// Turns a legend and a map source into the text of a map file, in two steps. ReadMapSource loads
// the legend first, then walks the map's lines with one cursor, which a layer block also moves
// past its grid rows. Each grid key becomes a tile frame through the legend and PickFor, and
// object lines are collected in source order. MapFileText copies that result into a MapData and
// leaves the writing to MapDataText. A bad line throws through Fail, so no half-read map is
// returned.
std::map<char, std::vector<int>> ReadLegend(const std::string& path) {
  std::map<char, std::vector<int>> legend;
  for (const SourceLine& line : ReadSourceLines(path)) {
    if (line.text.empty() || line.text[0] == '#') continue;
    const std::vector<std::string> w = SplitWords(line.text);
    if (w.size() < 2 || w[0].size() != 1) Fail(path, line.number, "expected: <key> <frame> or <key> pick <frames>");
    std::vector<int> frames;
    // "g 3" has its one frame at word 1; "g pick 3 4 5" has its frames from word 2 on.
    const size_t first = w[1] == "pick" ? 2 : 1;
    for (size_t i = first; i < w.size(); ++i) {
      const int frame = ParseInt(w[i], path, line.number);
      if (frame < 0 || frame > 75) Fail(path, line.number, "tile frames run from 0 to 75");
      frames.push_back(frame);
    }
    // An entry without frames must not pass: PickFor divides by the number of frames.
    if (frames.empty() || (first == 1 && frames.size() != 1)) Fail(path, line.number, "bad legend entry");
    if (legend.count(w[0][0])) Fail(path, line.number, "key used twice");
    legend[w[0][0]] = frames;
  }
  return legend;
}

// The same map source always gives the same cells.
int PickFor(const std::string& mapName, int layer, int x, int y, size_t choices) {
  uint32_t h = 2166136261u;
  for (char c : mapName) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  for (int v : {layer, x, y}) h = (h ^ static_cast<uint32_t>(v + 7)) * 16777619u;
  // The remainder below depends on the low bits alone when choices is a power of two, so the high
  // bits are folded down first.
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h % choices);
}

}  // namespace

// The map's name goes into PickFor, so renaming a map source can change its picked tiles. A layer
// that the source leaves out stays all 0, and one given twice keeps the later grid.
MapSource ReadMapSource(const std::string& legendPath, const std::string& mapPath) {
  const std::map<char, std::vector<int>> legend = ReadLegend(legendPath);
  static const char* const kLayerNames[] = {"ground0", "ground1", "obstacle", "overlay"};
  MapSource map;
  const size_t slash = mapPath.find_last_of('/');
  map.name = mapPath.substr(slash == std::string::npos ? 0 : slash + 1);
  // "maps/100_100.txt" gives "100_100": the folder is cut off first, then everything from the
  // first dot.
  map.name = map.name.substr(0, map.name.find('.'));
  map.layers.assign(4, std::vector<std::vector<double>>(kMapRows, std::vector<double>(kMapColumns, 0.0)));
  const std::vector<SourceLine> lines = ReadSourceLines(mapPath);
  for (size_t at = 0; at < lines.size();) {
    const SourceLine& line = lines[at++];
    if (line.text.empty() || line.text[0] == '#') continue;
    const std::vector<std::string> w = SplitWords(line.text);
    if (w[0] == "layer" && w.size() == 2) {
      int layer = -1;
      for (int i = 0; i < 4; ++i)
        if (w[1] == kLayerNames[i]) layer = i;
      if (layer < 0) Fail(mapPath, line.number, "unknown layer " + w[1]);
      // Within a layer each line is a grid row, so a blank or '#' line is not skipped here. After
      // the last row the cursor stands on the line that follows the grid.
      for (int y = 0; y < kMapRows; ++y, ++at) {
        if (at >= lines.size() || lines[at].text.size() != kMapColumns)
          Fail(mapPath, at < lines.size() ? lines[at].number : line.number, "a layer has 30 rows of 40 keys");
        for (int x = 0; x < kMapColumns; ++x) {
          const char key = lines[at].text[static_cast<size_t>(x)];
          const auto entry = legend.find(key);
          if (entry == legend.end()) Fail(mapPath, lines[at].number, std::string("key not in the legend: ") + key);
          const std::vector<int>& frames = entry->second;
          map.layers[static_cast<size_t>(layer)][static_cast<size_t>(y)][static_cast<size_t>(x)] =
              frames[static_cast<size_t>(PickFor(map.name, layer, x, y, frames.size()))];
        }
      }
    } else if (w[0] == "item" || w[0] == "npc" || w[0] == "spc") {
      MapObject object;
      object.kind = w[0][0];
      if (w.size() < 4) Fail(mapPath, line.number, w[0] + " needs a number and a position");
      object.number = ParseInt(w[1], mapPath, line.number);
      object.x = ParseInt(w[2], mapPath, line.number);
      object.y = ParseInt(w[3], mapPath, line.number);
      for (size_t i = 4; i < w.size(); ++i) object.values.push_back(ParseNumber(w[i], mapPath, line.number));
      if (object.kind == 'i') {
        if (object.values.size() != 1 || object.number < 0 || object.number > 19)
          Fail(mapPath, line.number, "item <0..19> <x> <y> <value>");
      } else {
        if (object.values.size() > 10) Fail(mapPath, line.number, "at most ten values");
        // Missing values become 0: "npc 5 3 4 1 2" keeps 1 and 2 and gets eight zeros, for a
        // record of constant length.
        object.values.resize(10, 0.0);
      }
      map.objects.push_back(object);
    } else {
      Fail(mapPath, line.number, "unknown line: " + w[0]);
    }
  }
  return map;
}

// The layers must hold at least kCellLayers full grids, as those from ReadMapSource do; sizes are
// not checked here.
std::string MapFileText(const MapSource& source) {
  std::unique_ptr<MapData> map(new MapData);
  // The source is indexed by layer, row, column, but the map's cells by row, column, layer.
  for (int y = 0; y < kMapRows; ++y)
    for (int x = 0; x < kMapColumns; ++x)
      for (int layer = 0; layer < kCellLayers; ++layer)
        map->cells[y][x][layer] = source.layers[static_cast<size_t>(layer)][static_cast<size_t>(y)][static_cast<size_t>(x)];
  for (const MapObject& o : source.objects) {
    std::vector<MapRecordData>& records = o.kind == 'i' ? map->items : o.kind == 'n' ? map->npcs : map->spcs;
    records.push_back({static_cast<double>(o.number), static_cast<double>(o.x), static_cast<double>(o.y), o.values});
  }
  return MapDataText(*map);
}

}  // namespace databuild
