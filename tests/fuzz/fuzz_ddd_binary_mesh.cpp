// Fuzz target: the binary .ddd reader on a hostile file held in a "mem://" block
// (header counts, versions, colour and normal indices, quantised frames), then
// the triangle lists, normals and bounding spheres a loaded mesh goes through.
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
    for (int32_t f = 1; f < mesh.frames.count; ++f)
      if (mesh.frames.data[f].nodes.count != mesh.frames.data[0].nodes.count) __builtin_trap();
    mesh.BuildTriangles();
    mesh.ComputeBoundingSpheres();
    mesh.ComputeNormals(false, false, true);
  } else if (mesh.frames.count != 0 || mesh.colourTable.count != 0) {
    __builtin_trap();  // a refused file leaves the mesh empty
  }
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() { return fuzzmesh::BinarySeeds(); }
