// Map files and generated maps: the file name and the one-number-a-line format,
// writing through a temporary file, reading with every count checked first, and
// the wilderness made from the map's coordinates when a map has no file.
#include "game/map_files.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/game_files.h"
#include "game/globals.h"
#include "game/shots_and_ghosts.h"
#include "runtime/files/error_log.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_commands.h"
#include "runtime/files/file_paths.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/values/error_state.h"
#include "runtime/values/isaac_random.h"
#include "runtime/values/number_convert.h"

namespace {

constexpr int kCellLines = kMapColumns * kMapRows * 4;
constexpr int kItemLines = 4;
constexpr int kFigureLines = 13;  // script number, x, y, ten values
constexpr int kFigureValues = 10;
// No map the game or the editor makes comes near this many records of one kind;
// it keeps a damaged count from asking for an absurd array.
constexpr int kMaxMapRecords = 10000;
constexpr int kMaxMapLines = kCellLines + 3 + kMaxMapRecords * (kItemLines + 2 * kFigureLines);

template <typename Figure>
void AppendFigure(std::string& text, const RtArray<Figure>& figures, int i) {
  const Figure& figure = figures(i);
  AppendNumberLine(text, figure.scriptNo);
  AppendNumberLine(text, figure.x);
  AppendNumberLine(text, figure.y);
  for (int k = 0; k < kFigureValues; ++k) AppendNumberLine(text, figure.values(k));
}

// Where the records of one kind lie among a map file's numbers.
struct RecordBlock {
  int start = 0;
  int count = 0;
};

// The map's lines, read and checked before any global changes: the cell block,
// then each count with no more records than the lines left can hold.
class MapLines {
 public:
  explicit MapLines(std::vector<double> numbers) : numbers_(std::move(numbers)) {}

  // An empty text when the lines hold a whole map, else what is wrong.
  std::string Check() {
    for (double v : numbers_)
      if (!std::isfinite(v)) return "a value that is no number";
    int next = kCellLines;
    std::string fault;
    if (!TakeBlock(kItemLines, "item", &next, &items_, &fault) ||
        !TakeBlock(kFigureLines, "NPC", &next, &npcs_, &fault) ||
        !TakeBlock(kFigureLines, "special-tile", &next, &spcs_, &fault)) {
      return fault;
    }
    for (int i = 0; i < items_.count; ++i) {
      if (!IsWholeIn(numbers_[items_.start + i * kItemLines], 0, kItemKinds - 1)) return "an item number out of range";
    }
    return "";
  }

  // Fills the map and its record arrays; only after Check passed.
  void Apply() const {
    int at = 0;
    for (int y = 0; y < kMapRows; ++y) {
      for (int x = 0; x < kMapColumns; ++x) {
        MapCell& cell = Map(x, y);
        cell.tiles(0) = numbers_[at++];
        cell.tiles(1) = numbers_[at++];
        cell.obstacle = numbers_[at++];
        cell.overlay = numbers_[at++];
      }
    }
    ItemCount = items_.count;
    MapItems.Redim(items_.count);
    at = items_.start;
    for (int i = 0; i < items_.count; ++i) {
      MapItem& item = MapItems(i);
      item.itemNo = numbers_[at++];
      item.x = numbers_[at++];
      item.y = numbers_[at++];
      item.value = numbers_[at++];
    }
    NpcCount = npcs_.count;
    ApplyFigures(NPC, npcs_, true);
    SpcCount = spcs_.count;
    ApplyFigures(Spc, spcs_, false);
  }

 private:
  // The count line at *next and the records after it; *next moves past them.
  bool TakeBlock(int linesEach, const char* kind, int* next, RecordBlock* block, std::string* fault) const {
    int left = static_cast<int>(numbers_.size()) - *next;
    if (left < 1) {
      *fault = std::string("no ") + kind + " count";
      return false;
    }
    double count = numbers_[*next];
    if (!IsWholeIn(count, 0, kMaxMapRecords) || count * linesEach > left - 1) {
      *fault = std::string("a bad ") + kind + " count";
      return false;
    }
    block->start = *next + 1;
    block->count = static_cast<int>(count);
    *next = block->start + block->count * linesEach;
    return true;
  }

  // A record a resize keeps holds on to what the file does not say (its state,
  // and a special tile's frame).
  template <typename Figure>
  void ApplyFigures(RtArray<Figure>& figures, const RecordBlock& block, bool resetFrame) const {
    figures.Redim(block.count);
    int at = block.start;
    for (int i = 0; i < block.count; ++i) {
      Figure& figure = figures(i);
      figure.scriptNo = numbers_[at++];
      if (resetFrame) figure.frame = 0;
      figure.x = numbers_[at++];
      figure.y = numbers_[at++];
      for (int k = 0; k < kFigureValues; ++k) figure.values(k) = numbers_[at++];
    }
  }

  std::vector<double> numbers_;
  RecordBlock items_, npcs_, spcs_;
};

// Reads the map file on channel 1; false (with a line in the error log) when it
// is damaged, leaving the map as it was.
bool ReadMapFile(const RtString& name) {
  std::vector<double> numbers;
  if (!ReadNumberFile(name, kMaxMapLines, &numbers)) return false;
  MapLines lines(std::move(numbers));
  std::string fault = lines.Check();
  if (!fault.empty()) {
    AppendErrorLog(("map file " + std::string(name.c_str()) + " damaged (" + fault + "), generated instead\n").c_str());
    return false;
  }
  lines.Apply();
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
  std::string text;
  text.reserve(static_cast<size_t>(kCellLines + 3) * 4);
  for (int y = 0; y < kMapRows; ++y) {
    for (int x = 0; x < kMapColumns; ++x) {
      const MapCell& cell = Map(x, y);
      AppendNumberLine(text, cell.tiles(0));
      AppendNumberLine(text, cell.tiles(1));
      AppendNumberLine(text, cell.obstacle);
      AppendNumberLine(text, cell.overlay);
    }
  }
  AppendNumberLine(text, ItemCount);
  for (int i = 0; i <= TruncToInt(ItemCount) - 1; ++i) {
    const MapItem& item = MapItems(i);
    AppendNumberLine(text, item.itemNo);
    AppendNumberLine(text, item.x);
    AppendNumberLine(text, item.y);
    AppendNumberLine(text, item.value);
  }
  AppendNumberLine(text, NpcCount);
  for (int i = 0; i <= TruncToInt(NpcCount) - 1; ++i) AppendFigure(text, NPC, i);
  AppendNumberLine(text, SpcCount);
  for (int i = 0; i <= TruncToInt(SpcCount) - 1; ++i) AppendFigure(text, Spc, i);
  return text;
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
