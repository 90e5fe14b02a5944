// Helpers of the image tests: a private scratch directory, whole-file reads and
// writes, and a "mem://" block that stays registered while the helper lives.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/files/memory_names.h"
#include "runtime/screen/rgba_image.h"
#include "tests/support/live_memory_block.h"

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// A scratch directory made once per test program and removed at exit.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string pattern = ::testing::TempDir() + "valdremo-imagesXXXXXX";
    char* made = mkdtemp(pattern.data());
    std::string path = made ? std::string(made) + "/" : std::string();
    if (made) {
      // death tests fork children that exit too; only the maker removes the directory
      static std::string removeAtExit;
      static pid_t maker;
      removeAtExit = "rm -rf '" + path + "'";
      maker = getpid();
      std::atexit([] {
        if (getpid() == maker) (void)std::system(removeAtExit.c_str());
      });
    }
    return path;
  }();
  return dir;
}

inline std::string ScratchPath(const std::string& name) { return ScratchDir() + name; }

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

using MemoryFile = LiveMemoryBlock;

inline void PutU16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(Bytes& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// The 4 bytes R, G, B, A of pixel (x, y) of an RGBA block of the given width.
inline std::vector<int> PixelAt(const uint8_t* pixels, int width, int x, int y) {
  const uint8_t* p = pixels + (y * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// A w x h picture painted pixel by pixel: pixelOf(x, y) gives {r, g, b, a}.
template <typename PixelOf>
RgbaImage PaintedImage(int w, int h, PixelOf pixelOf) {
  RgbaImage image;
  EXPECT_TRUE(image.Resize(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 4> rgba = pixelOf(x, y);
      std::copy(rgba.begin(), rgba.end(), image.pixels + (static_cast<size_t>(y) * w + x) * 4);
    }
  return image;
}

}  // namespace imagetest
