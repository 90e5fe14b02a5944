// Vertex normals and colour indexing: face orientation, strip reversal, fans,
// smoothing on and off, frames of their own, tangents and the done flags.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/engine3d/mesh_records.h"
#include "runtime/engine3d/vector_maths.h"
#include "tests/engine3d/mesh_test_support.h"

namespace {

using meshtest::ExpectNormal;
using meshtest::Fill;
using meshtest::Marker;
using meshtest::Node;

TEST(MeshNormalsTest, IndexVertexColoursListsValuesInNodeOrder) {
  MeshObjectX mesh;
  Fill(mesh, {{Node(0, 0, 0, 0x0000FF), Marker(-3), Node(0, 0, 0, 0x0000FF), Node(0, 0, 0, 0xFF0000)}});
  ASSERT_EQ(mesh.colourTable.count, 3);
  EXPECT_EQ(mesh.colourTable.data[0], 0x0000FFu);
  EXPECT_EQ(mesh.colourTable.data[1], 0xFFFFFFFDu);
  EXPECT_EQ(mesh.colourTable.data[2], 0xFF0000u);
  const uint8_t groups[] = {0, 1, 0, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.frames.data[0].nodes.data[i].group, groups[i]);
}

TEST(MeshNormalsTest, CounterClockwiseTriangleFacesAway) {
  MeshObjectX mesh;
  Fill(mesh, {{Marker(-1), Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0)}});
  mesh.ComputeNormals(true, false, false);
  for (int i = 1; i < 4; ++i) ExpectNormal(mesh.frames.data[0].nodes.data[i], 0, 0, -1);
  EXPECT_EQ(mesh.normalsDone, 1u);
  EXPECT_EQ(mesh.frames.data[0].triangles.count, 3);  // rebuilt with the normals
  ExpectNormal(mesh.frames.data[0].triangles.data[0], 0, 0, -1);
}

TEST(MeshNormalsTest, StripQuadGetsOneNormalOnAllNodes) {
  MeshObjectX mesh;
  Fill(mesh, {{Marker(-2), Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0), Node(1, 1, 0)}});
  mesh.ComputeNormals(true, false, false);
  for (int i = 1; i < 5; ++i) ExpectNormal(mesh.frames.data[0].nodes.data[i], 0, 0, -1);
}

TEST(MeshNormalsTest, FanNormalsComeFromTheDrawnTriangles) {
  // a fan around an apex: the second triangle is (apex, c, d), not (b, c, d)
  MeshObjectX mesh;
  Fill(mesh, {{Marker(-3), Node(0, 0, 1), Node(1, 0, 0), Node(0, 1, 0), Node(-1, 0, 0)}});
  mesh.ComputeNormals(true, false, false);
  const float a[3] = {0, 0, 1}, c[3] = {0, 1, 0}, d[3] = {-1, 0, 0};
  const float cd[3] = {d[0] - c[0], d[1] - c[1], d[2] - c[2]};
  const float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float expected[3];
  Cross3(cd, ac, expected);
  NormalizeVec3(expected);
  ExpectNormal(mesh.frames.data[0].nodes.data[4], expected[0], expected[1], expected[2]);
}

// Two faces of a cube meeting at an edge, as separate triangles.
void FillCubeEdge(MeshObjectX& mesh) {
  Fill(mesh, {{Marker(-1), Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0),   // z = 0 face, normal (0, 0, -1)
               Node(0, 0, 0), Node(0, 1, 0), Node(0, 0, 1)}});            // x = 0 face, normal (-1, 0, 0)
}

TEST(MeshNormalsTest, SmoothingSharesNormalsAtOnePosition) {
  MeshObjectX flat;
  FillCubeEdge(flat);
  flat.ComputeNormals(true, false, false);
  ExpectNormal(flat.frames.data[0].nodes.data[1], 0, 0, -1);
  ExpectNormal(flat.frames.data[0].nodes.data[4], -1, 0, 0);

  MeshObjectX smooth;
  FillCubeEdge(smooth);
  smooth.ComputeNormals(true, true, false);
  const float s = 1.0f / std::sqrt(2.0f);
  ExpectNormal(smooth.frames.data[0].nodes.data[1], -s, 0, -s);  // shared corner
  ExpectNormal(smooth.frames.data[0].nodes.data[4], -s, 0, -s);
  ExpectNormal(smooth.frames.data[0].nodes.data[2], 0, 0, -1);  // only on the first face
}

TEST(MeshNormalsTest, AnimatedFramesGetNormalsOfTheirOwnGeometry) {
  MeshObjectX mesh;
  Fill(mesh, {{Marker(-1), Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0)},
              {Marker(-1), Node(0, 0, 0), Node(0, 1, 0), Node(1, 0, 0)}});  // turned over
  mesh.ComputeNormals(true, true, false);
  ExpectNormal(mesh.frames.data[0].nodes.data[1], 0, 0, -1);
  ExpectNormal(mesh.frames.data[1].nodes.data[1], 0, 0, 1);
}

TEST(MeshNormalsTest, TangentsFollowTheTextureAxes) {
  MeshObjectX mesh;
  // u grows along x; v is kept negated, so the stored v falls along y
  Fill(mesh, {{Marker(-1), Node(0, 0, 0, 0xFFFFFF, 0, 0), Node(1, 0, 0, 0xFFFFFF, 1, 0),
               Node(0, 1, 0, 0xFFFFFF, 0, -1)}});
  mesh.normalsDone = 1;  // as loaded from a file: only tangents are computed
  mesh.ComputeNormals(true, false, true);
  const MeshVertex& node = mesh.frames.data[0].nodes.data[1];
  EXPECT_NEAR(node.tangent[0], 1.0f, 1e-5);
  EXPECT_NEAR(node.bitangent[1], -1.0f, 1e-5);
  EXPECT_EQ(node.normal[2], 0.0f);  // normals left as they were
  EXPECT_EQ(mesh.tangentsDone, 1u);
}

TEST(MeshNormalsTest, NothingAskedOrAllDoneLeavesTheMeshAlone) {
  MeshObjectX mesh;
  Fill(mesh, {{Marker(-1), Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0)}});
  mesh.ComputeNormals(false, false, false);
  EXPECT_EQ(mesh.frames.data[0].triangles.count, 0);
  EXPECT_EQ(mesh.normalsDone, 0u);
  mesh.normalsDone = 1;
  mesh.ComputeNormals(true, true, false);
  EXPECT_EQ(mesh.frames.data[0].nodes.data[1].normal[2], 0.0f);
  EXPECT_EQ(mesh.frames.data[0].triangles.count, 0);
}

}  // namespace
