// The built game folder as the data tests see it: where it is, its text files
// line by line, its pictures, the frame table the game loads them with, and
// the initial maps read back by the game's own map reader.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/map_format.h"
#include "runtime/screen/rgba_image.h"

namespace gamedata {

inline std::string GameFolder() { return VALDREMO_GAME_FOLDER; }

// Lines without their CR LF; false when the file cannot be read.
inline bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  lines.clear();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

struct ImageEntry {
  int sprite;
  const char* file;
  int frameWidth, frameHeight;  // 0: a plain sprite of the exact size given below
  int width, height;            // plain sprites only
  int frames;                   // strips: the frames the game draws
};

// What the game loads from Media/GFX, with the frame sizes it cuts them into.
inline const std::vector<ImageEntry>& FrameTable() {
  static const std::vector<ImageEntry> table = {
      {1, "MPointer.png", 0, 0, 32, 32, 1},    {2, "Character.png", 26, 16, 0, 0, 52},
      {3, "Tiles.png", 16, 16, 0, 0, 76},      {4, "Selector.png", 0, 0, 16, 16, 1},
      {5, "Shot.png", 0, 0, 32, 32, 1},        {6, "Ghost.png", 28, 32, 0, 0, 2},
      {7, "Gem.png", 0, 0, 32, 32, 1},         {8, "GhostShot.png", 0, 0, 32, 32, 1},
      {9, "Inventory.png", 16, 16, 0, 0, 2},   {10, "Items.png", 16, 16, 0, 0, 20},
      {11, "ItemSelektor.png", 0, 0, 32, 32, 1}, {12, "Icons.png", 31, 31, 0, 0, 4},
      {13, "YesNo.png", 28, 34, 0, 0, 2},      {14, "MenuIcons.png", 33, 33, 0, 0, 3},
      {15, "NPC15.png", 16, 16, 0, 0, 12},     {16, "NPC16.png", 16, 25, 0, 0, 3},
      {17, "NPC17.png", 23, 20, 0, 0, 2},      {18, "NPC18.png", 32, 32, 0, 0, 2},
      {19, "NPC19.png", 32, 13, 0, 0, 2},      {20, "Spc0.png", 20, 10, 0, 0, 2},
      {21, "Spc1.png", 32, 43, 0, 0, 8},
  };
  return table;
}

// A picture with the frame grid of its table entry.
struct Strip {
  RgbaImage image;
  int frameWidth = 0, frameHeight = 0;
  int Columns() const { return image.width / frameWidth; }
  int Frames() const { return Columns() * (image.height / frameHeight); }
  // Alpha of pixel (x, y) of frame n; 0 outside the frame.
  uint8_t Alpha(int n, int x, int y) const {
    if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight) return 0;
    const int px = n % Columns() * frameWidth + x, py = n / Columns() * frameHeight + y;
    return image.pixels[(static_cast<size_t>(py) * image.width + px) * 4 + 3];
  }
};

inline bool LoadStrip(const ImageEntry& entry, Strip& strip) {
  const std::string path = GameFolder() + "/Media/GFX/" + entry.file;
  if (!LoadPngImage(strip.image, path.c_str(), kNoColourKey)) return false;
  strip.frameWidth = entry.frameWidth ? entry.frameWidth : strip.image.width;
  strip.frameHeight = entry.frameHeight ? entry.frameHeight : strip.image.height;
  return true;
}

// An initial map as the game's own map reader takes it, and its line count.
struct MapFile : MapData {
  size_t lineCount = 0;
};

// Reads a map file with the game's reader; false (with why) when it does not
// hold a whole map.
inline bool ReadMapFile(const std::string& path, MapFile& map, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return why = "cannot read", false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<double> numbers = NumbersOfLines(text);
  map.lineCount = numbers.size();
  return MapDataFromNumbers(numbers, &map, &why);
}

}  // namespace gamedata
