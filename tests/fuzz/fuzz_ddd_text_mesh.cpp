// Fuzz target: the text .ddd reader on a hostile file held in a "mem://" block
// (tokens, comments, counts, colour components, vertex and texture indices),
// then the steps a loaded mesh goes through.
// fuzz-link: valdremo_engine3d
#include <string>

#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/mesh_records.h"
#include "tests/support/live_memory_block.h"
#include "tests/fuzz/fuzz_mesh_seeds.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  LiveMemoryBlock file(data, size);
  MeshObjectX mesh;
  if (ReadDddMesh(&mesh, file.Name())) {
    mesh.BuildTriangles();
    mesh.ComputeBoundingSpheres();
    mesh.ComputeNormals(false, true, true);
  } else if (mesh.frames.count != 0) {
    __builtin_trap();
  }
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() { return fuzzmesh::TextSeeds(); }
