// The game's pictures as text: one palette of one-character keys, and image
// sources that build each frame from a character grid, from other frames
// (copy, mirror, shift) and from small drawing recipes (noise, discs, lines,
// outlines). The result is an RGBA picture with alpha 0 or 255 only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace databuild {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

// Key '.' is transparent; every other key is an opaque colour.
struct Palette {
  std::map<char, Colour> colours;
  bool Has(char key) const { return key == '.' || colours.count(key) != 0; }
};

Palette ReadPalette(const std::string& path);

// One frame: a key per pixel, row by row; '.' is transparent.
struct Frame {
  int width = 0, height = 0;
  std::vector<char> keys;
  char At(int x, int y) const { return keys[static_cast<size_t>(y) * width + x]; }
  void Set(int x, int y, char key) {
    if (x >= 0 && y >= 0 && x < width && y < height) keys[static_cast<size_t>(y) * width + x] = key;
  }
};

// A built image: frames of one size laid out row by row in `columns` columns.
struct PixelImage {
  std::string fileName;
  int frameWidth = 0, frameHeight = 0;
  int columns = 1, rows = 1;
  std::vector<Frame> frames;
  int Width() const { return frameWidth * columns; }
  int Height() const { return frameHeight * rows; }
};

// Reads every "image" of an image source file (several images may share one).
std::vector<PixelImage> ReadImageSources(const std::string& path, const Palette& palette);
// RGBA bytes (alpha 0 or 255), top row first.
std::vector<uint8_t> ToRgba(const PixelImage& image, const Palette& palette);

}  // namespace databuild
