// Mesh loading against reading the same bytes: the generated mesh of
// bench_meshes.h written as a binary and a text .ddd file, each loaded from
// disk by ReadDddMesh and, in turn, read whole with fread into a ready buffer
// (the page cache's speed, the most a reader of the file could reach). Seven
// interleaved rounds; the medians give
//   ratio mesh_binary <project speed / reading speed>, mbps mesh_binary <MB/s>
//   ratio mesh_text <...>, mbps mesh_text <...>
// for a mesh read again (its memory kept, as a reload finds it), and
//   mbps mesh_binary_fresh <MB/s>, mbps mesh_text_fresh <MB/s>
// for a new mesh each time, whose first touch of its memory is part of the cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_meshes.h"
#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/mesh_records.h"
#include "runtime/platform/paths.h"

namespace {

constexpr int kRounds = 7;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

double ReadWhole(const std::string& path, std::vector<char>& buffer) {
  const auto start = std::chrono::steady_clock::now();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
  std::fclose(file);
  const double seconds = Seconds(start);
  return got == buffer.size() ? seconds : -1;
}

double Load(MeshObjectX& mesh, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const bool loaded = ReadDddMesh(&mesh, path.c_str());
  const double seconds = Seconds(start);
  return loaded ? seconds : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Prints the lines of one form; false when a load or a read failed.
bool Compare(const char* name, const std::string& path, size_t size) {
  std::vector<char> buffer(size);
  MeshObjectX reread;
  std::vector<double> reading, again, fresh;
  for (int round = 0; round < kRounds; ++round) {
    reading.push_back(ReadWhole(path, buffer));
    again.push_back(Load(reread, path));
    auto mesh = std::make_unique<MeshObjectX>();
    fresh.push_back(Load(*mesh, path));
  }
  for (const auto* list : {&reading, &again, &fresh})
    if (*std::min_element(list->begin(), list->end()) < 0) return false;
  const double megabytes = static_cast<double>(size) / 1e6;
  std::printf("ratio %s %.3f\n", name, Median(reading) / Median(again));
  std::printf("mbps %s %.1f\n", name, megabytes / Median(again));
  std::printf("mbps %s_fresh %.1f\n", name, megabytes / Median(fresh));
  return true;
}

}  // namespace

int main() {
  const std::string text = meshbench::TextMesh();
  const std::string folder = platform::TempDir();
  const std::string textPath = folder + "valdremo_mesh_ratio.txt.ddd";
  const std::string binaryPath = folder + "valdremo_mesh_ratio.ddd";
  bool ok = WriteFile(textPath, text);
  {
    MeshObjectX mesh;
    ok = ok && ReadDddMesh(&mesh, textPath.c_str()) && WriteDddMesh(&mesh, binaryPath.c_str());
  }
  std::string binary;
  if (std::FILE* file = std::fopen(binaryPath.c_str(), "rb")) {
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) binary.append(chunk, got);
    std::fclose(file);
  }
  ok = ok && !binary.empty() && Compare("mesh_binary", binaryPath, binary.size()) &&
       Compare("mesh_text", textPath, text.size());
  std::remove(textPath.c_str());
  std::remove(binaryPath.c_str());
  if (!ok) std::fprintf(stderr, "mesh_ratio: a mesh file could not be written, read or loaded\n");
  return ok ? 0 : 1;
}
