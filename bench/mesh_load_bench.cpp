// Loading a generated mesh of 100k triangles (a wavy grid of separate
// triangles, two animation frames) from a "mem://" block in the binary and the
// text .ddd form (the reader alone, triangle lists not built); reported as
// file megabytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_meshes.h"
#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/mesh_records.h"
#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"

namespace {

struct MeshFiles {
  std::string text = meshbench::TextMesh();
  std::string binary;
  MeshFiles() {
    // the binary form of the same mesh, through the reader and the writer
    RegisterMemoryBlock(text.data(), static_cast<uint32_t>(text.size()));
    MeshObjectX mesh;
    ReadDddMesh(&mesh, MakeMemoryName(text.data(), static_cast<uint32_t>(text.size())).c_str());
    const std::string path = platform::TempDir() + "valdremo_mesh_bench.ddd";
    WriteDddMesh(&mesh, path.c_str());
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      char chunk[65536];
      size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) binary.append(chunk, got);
      std::fclose(file);
    }
    std::remove(path.c_str());
    RegisterMemoryBlock(binary.data(), static_cast<uint32_t>(binary.size()));
  }
};

MeshFiles& Files() {
  static MeshFiles files;
  return files;
}

void LoadMesh(benchmark::State& state, const std::string& bytes) {
  const std::string name = MakeMemoryName(bytes.data(), static_cast<uint32_t>(bytes.size()));
  MeshObjectX mesh;
  for (auto _ : state) {
    if (!ReadDddMesh(&mesh, name.c_str())) state.SkipWithError("mesh refused");
    benchmark::DoNotOptimize(mesh.frames.data[0].nodes.count);
  }
  mesh.BuildTriangles();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["triangles"] = mesh.frames.count > 0 ? mesh.frames.data[0].triangles.count / 3 : 0;
}

void BM_LoadBinaryDddMesh(benchmark::State& state) { LoadMesh(state, Files().binary); }
BENCHMARK(BM_LoadBinaryDddMesh)->Unit(benchmark::kMillisecond);

void BM_LoadTextDddMesh(benchmark::State& state) { LoadMesh(state, Files().text); }
BENCHMARK(BM_LoadTextDddMesh)->Unit(benchmark::kMillisecond);

}  // namespace
