// Mesh records: triangle lists from strips, fans and separate triangles, the
// colour flag, bounding spheres, scaling and the two kinds of clearing.
#include "runtime/engine3d/mesh_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine3d/mesh_test_support.h"

namespace {

using meshtest::ExpectPosition;
using meshtest::Fill;
using meshtest::Marker;
using meshtest::Node;

// The x coordinates of a frame's triangle vertices, in order.
std::vector<float> TriangleXs(const MeshFrame& frame) {
  // The cases use a node's number as its x coordinate, so this list shows which nodes were drawn
  // and in what order.
  std::vector<float> xs;
  for (int32_t i = 0; i < frame.triangles.count; ++i) xs.push_back(frame.triangles.data[i].position[0]);
  return xs;
}

TEST(MeshRecordsTest, BuildTrianglesFollowsTheGroupMarkers) {
  struct Case {
    const char* what;
    std::vector<MeshVertex> nodes;
    std::vector<float> expected;  // node numbers as x coordinates
  };
  // Every second strip triangle swaps its first two nodes to keep the winding: 1 2 3, then 3 2 4,
  // then 3 4 5. A fan repeats its first node in each triangle. Separate nodes that do not fill a
  // triangle, 4 and 5 here, are dropped at the next marker and not joined with the nodes after it.
  const Case cases[] = {
      {"strip a b c d e", {Marker(-2), Node(1, 0, 0), Node(2, 0, 0), Node(3, 0, 0), Node(4, 0, 0), Node(5, 0, 0)},
       {1, 2, 3, 3, 2, 4, 3, 4, 5}},
      {"fan a b c d", {Marker(-3), Node(1, 0, 0), Node(2, 0, 0), Node(3, 0, 0), Node(4, 0, 0)}, {1, 2, 3, 1, 3, 4}},
      {"separate, two left over before a marker",
       {Marker(-1), Node(1, 0, 0), Node(2, 0, 0), Node(3, 0, 0), Node(4, 0, 0), Node(5, 0, 0), Marker(-1),
        Node(6, 0, 0), Node(7, 0, 0), Node(8, 0, 0)},
       {1, 2, 3, 6, 7, 8}},
      {"a strip marker restarts the flip", {Marker(-2), Node(1, 0, 0), Node(2, 0, 0), Node(3, 0, 0), Node(4, 0, 0),
                                            Marker(-2), Node(5, 0, 0), Node(6, 0, 0), Node(7, 0, 0)},
       {1, 2, 3, 3, 2, 4, 5, 6, 7}},
      {"only markers", {Marker(-1), Marker(-2), Marker(-3)}, {}},
  };
  for (const Case& c : cases) {
    MeshObjectX mesh;
    Fill(mesh, {c.nodes});
    mesh.BuildTriangles();
    EXPECT_EQ(TriangleXs(mesh.frames.data[0]), c.expected) << c.what;
    // The counts are of vertices, three to a triangle, and with a single frame baseTriangles has
    // as many as that frame.
    EXPECT_EQ(mesh.baseTriangles.count, static_cast<int32_t>(c.expected.size())) << c.what;
  }
}

TEST(MeshRecordsTest, ColourFlagIgnoresWhiteAndMarkers) {
  MeshObjectX white;
  // A marker keeps its kind in the colour field, so -2 and -4 would pass for colours if markers
  // were not left out.
  Fill(white, {{Marker(-2), Node(0, 0, 0, 0xFFFFFF), Marker(-4)}});
  white.BuildTriangles();
  EXPECT_EQ(white.hasColours, 0u);
  MeshObjectX coloured;
  Fill(coloured, {{Marker(-2), Node(0, 0, 0, 0xFFFFFF), Node(0, 0, 0, 0x102030)}});
  coloured.BuildTriangles();
  EXPECT_EQ(coloured.hasColours, 1u);
  MeshObjectX empty;
  // One frame with no nodes at all, which is not the same as a mesh without frames.
  Fill(empty, {{}});
  empty.BuildTriangles();
  EXPECT_EQ(empty.hasColours, 0u);
}

TEST(MeshRecordsTest, BoundingSpheresCoverTheTriangles) {
  MeshObjectX mesh;
  // The centre is the mean of the corners, (0 + 2 + 1) / 3 = 1 and (0 + 0 + 3) / 3 = 1; the middle
  // of the box would have y = 1.5. The second frame has no triangles to average and must end with
  // radius 0.
  Fill(mesh, {{Marker(-1), Node(0, 0, 0), Node(2, 0, 0), Node(1, 3, 0)}, {Marker(-1)}});
  // The triangles have to exist first, because the spheres are measured on them.
  mesh.BuildTriangles();
  mesh.ComputeBoundingSpheres();
  const MeshFrame& frame = mesh.frames.data[0];
  EXPECT_FLOAT_EQ(frame.centre[0], 1.0f);
  EXPECT_FLOAT_EQ(frame.centre[1], 1.0f);
  EXPECT_FLOAT_EQ(frame.radius, 2.0f);  // from the centre to (1, 3, 0)
  EXPECT_EQ(mesh.frames.data[1].radius, 0.0f);
}

TEST(MeshRecordsTest, ScaleDoublesPositionsAndKeepsNodeVectorsDirected) {
  MeshObjectX mesh;
  MeshVertex a = Node(1, 2, 3);
  // The normal is deliberately not of unit length, so that scaling alone and scaling with
  // normalizing give different results.
  a.normal[0] = a.normal[1] = a.normal[2] = 1.0f;
  Fill(mesh, {{Marker(-1), a, Node(4, 0, 0), Node(0, 4, 0)}});
  mesh.BuildTriangles();
  mesh.Scale(2, 2, 2);
  const MeshFrame& frame = mesh.frames.data[0];
  ExpectPosition(frame.nodes.data[1], 2, 4, 6);
  ExpectPosition(frame.triangles.data[0], 2, 4, 6);
  // The triangle's copy is only multiplied, 1 * 2 = 2, while the node's normal is brought back to
  // unit length, 1 / sqrt(3) or about 0.57735.
  EXPECT_FLOAT_EQ(frame.triangles.data[0].normal[0], 2.0f);
  EXPECT_NEAR(frame.nodes.data[1].normal[0], 0.57735f, 1e-5);
  EXPECT_GT(frame.radius, 0.0f);
}

TEST(MeshRecordsTest, ClearKeepsBlocksUnlessReleased) {
  MeshObjectX mesh;
  Fill(mesh, {{Marker(-1), Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0)}});
  mesh.BuildTriangles();
  mesh.normalsDone = 1;
  // The address is kept to prove that Clear(false) reuses the same memory and does not allocate it
  // anew.
  const MeshVertex* block = mesh.frames.data[0].nodes.data;
  mesh.Clear(false);
  EXPECT_EQ(mesh.frames.count, 0);
  EXPECT_EQ(mesh.normalsDone, 0u);
  ASSERT_NE(mesh.frames.data, nullptr);
  // The frame record lies beyond the count of 0 but still owns its node block, ready for the next
  // fill.
  EXPECT_EQ(mesh.frames.data[0].nodes.data, block);
  EXPECT_EQ(mesh.frames.data[0].nodes.count, 0);
  EXPECT_EQ(mesh.shadowEdges.minimum, 64);
  // From here the remembered block is freed, so the pointer must not be followed any more.
  mesh.Clear(true);
  EXPECT_EQ(mesh.frames.data, nullptr);
  EXPECT_EQ(mesh.colourTable.data, nullptr);
}

}  // namespace
