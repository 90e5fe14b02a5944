// The mesh the mesh benchmarks load: a wavy grid of 100k separate triangles in
// two animation frames, in the text .ddd form (one polygon per triangle over a
// shared vertex grid); the binary form comes from it through the reader and writer.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>

namespace meshbench {

constexpr int kGridSide = 224;  // 2 x 224 x 224 = 100352 triangles
constexpr int kFrames = 2;

inline float Height(int x, int y, int frame) { return std::sin(x * 0.1f + frame) * std::cos(y * 0.13f); }

// The text form: one polygon per triangle over a shared vertex grid.
inline std::string TextMesh() {
  const int side = kGridSide + 1;
  std::string text = "DDDA 1.1\n0\n";
  char line[160];
  std::snprintf(line, sizeof line, "%d\n", 2 * kGridSide * kGridSide);
  text += line;
  for (int y = 0; y < kGridSide; ++y)
    for (int x = 0; x < kGridSide; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      std::snprintf(line, sizeof line, "%d %d %d 3 %d 0 %d 0 %d 0\n%d %d %d 3 %d 0 %d 0 %d 0\n", x % 8, y % 8, 128, a, b, c,
                    y % 8, x % 8, 64, b, d, c);
      text += line;
    }
  std::snprintf(line, sizeof line, "%d\n", kFrames);
  text += line;
  for (int f = 0; f < kFrames; ++f) {
    std::snprintf(line, sizeof line, "%d\n", side * side);
    text += line;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        std::snprintf(line, sizeof line, "%d %d %.4f 0 0 1\n", x, y, Height(x, y, f));
        text += line;
      }
  }
  return text;
}

}  // namespace meshbench
