// Shared by the engine tests: nodes and meshes made in a line, binary .ddd files
// put together field by field, and a fixture with a scratch folder that also
// holds the error log.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/mesh_records.h"
#include "runtime/files/error_log.h"
#include "tests/files/file_test_support.h"
#include "tests/platform/saved_environment.h"

namespace meshtest {

inline MeshVertex Node(float x, float y, float z, int32_t colour = 0xFFFFFF, float u = 0, float v = 0) {
  MeshVertex node = {};
  node.position[0] = x;
  node.position[1] = y;
  node.position[2] = z;
  node.u = u;
  node.v = v;
  SetNodeColour(node, colour);
  return node;
}

inline MeshVertex Marker(int32_t kind) { return Node(0, 0, 0, kind); }

// A surface whose frames hold these nodes, colours indexed.
inline void Fill(MeshObjectX& mesh, std::initializer_list<std::vector<MeshVertex>> frames) {
  mesh.Clear(true);
  for (const std::vector<MeshVertex>& nodes : frames) {
    MeshFrame* frame = mesh.frames.AppendRecord();
    for (const MeshVertex& node : nodes) Append(frame->nodes, node);
  }
  mesh.IndexVertexColours();
}

inline void ExpectPosition(const MeshVertex& node, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(node.position[0], x, tolerance);
  EXPECT_NEAR(node.position[1], y, tolerance);
  EXPECT_NEAR(node.position[2], z, tolerance);
}

inline void ExpectNormal(const MeshVertex& node, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(node.normal[0], x, tolerance);
  EXPECT_NEAR(node.normal[1], y, tolerance);
  EXPECT_NEAR(node.normal[2], z, tolerance);
}

// Little-endian file bytes, field by field.
struct Bytes {
  std::string data;
  Bytes& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(value >> (8 * i)));
    return *this;
  }
  Bytes& F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
  }
  Bytes& F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    U32(static_cast<uint32_t>(bits));
    return U32(static_cast<uint32_t>(bits >> 32));
  }
  Bytes& U8(uint8_t value) {
    data.push_back(static_cast<char>(value));
    return *this;
  }
};

// A version 2.0 file: two colours (red and the triangle marker), three texture
// pairs, one frame of a marker and a triangle.
inline std::string SmallBinaryMesh() {
  Bytes b;
  b.U32(kDddMagic).F64(2.0).U32(1).U32(2).U32(4);
  b.U32(0x0000FF).U32(0xFFFFFFFF);
  for (int i = 0; i < 4; ++i) b.F32(0.25f * i).F32(-0.5f * i);
  b.U32(4);
  b.F32(0).F32(0).F32(0).U8(5).U8(1);
  b.F32(1).F32(0).F32(0).U8(5).U8(0);
  b.F32(0).F32(1).F32(0).U8(5).U8(0);
  b.F32(0).F32(0).F32(1).U8(5).U8(0);
  return b.data;
}

// A scratch folder that is also the temporary directory, so the error log is the test's own.
class MeshFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.path().empty());
    setenv("TMPDIR", scratch.path().c_str(), 1);
    ResetErrorLog();
  }
  std::string Log() const { return scratch.Read("ErrorLog.txt"); }
  // Writes bytes as a file and reads it as a mesh.
  bool ReadBytes(const std::string& bytes, MeshObjectX& mesh, const std::string& name = "mesh.ddd") {
    scratch.Write(name, bytes);
    return ReadDddMesh(&mesh, scratch.At(name).c_str());
  }

  filetest::ScratchFolder scratch;
  envtest::SavedEnvironment savedTmp{"TMPDIR"};
};

}  // namespace meshtest
