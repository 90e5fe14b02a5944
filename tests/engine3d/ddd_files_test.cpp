// .ddd files: the text form with its example, comments and refusals; the
// binary form's versions, quantised positions, round trip and hostile files;
// the unit normal table and the normal quantiser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/ddd_stream.h"
#include "runtime/engine3d/ddd_text.h"
#include "runtime/engine3d/mesh_records.h"
#include "runtime/engine3d/unit_normal_table.h"
#include "runtime/engine3d/vector_maths.h"
#include "runtime/files/memory_names.h"
#include "runtime/values/rt_string.h"
#include "tests/engine3d/mesh_test_support.h"

namespace {

using meshtest::Bytes;
using meshtest::ExpectNormal;
using meshtest::ExpectPosition;
using meshtest::MeshFileTest;

// The red triangle: a fan marker and three red nodes.
const char kTextExample[] =
    "DDDA 1.1\n"
    "0\n"
    "1  255 0 0 3  0 0  1 0  2 0\n"
    "1  3  0 0 0 0 0 1  1 0 0 0 0 1  0 1 0 0 0 1\n";

// Adds nothing to MeshFileTest and serves to group the text cases. ReadBytes stores the given
// bytes as mesh.ddd in the scratch folder and reads them into a mesh, and Log returns the error
// log that the refusals are checked against. In the loaded frame each surface is a marker node
// followed by its corners, so corner n of the first surface is node n + 1, counting corners from
// 0.
class DddTextTest : public MeshFileTest {};

TEST_F(DddTextTest, ExampleLoadsAsOneFan) {
  MeshObjectX mesh;
  ASSERT_TRUE(ReadBytes(kTextExample, mesh));
  ASSERT_EQ(mesh.frames.count, 1);
  const MeshFrame& frame = mesh.frames.data[0];
  ASSERT_EQ(frame.nodes.count, 4);
  EXPECT_EQ(frame.nodes.data[0].colour, kMarkerFan);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(frame.nodes.data[i].colour, 0x0000FF);
    EXPECT_FLOAT_EQ(frame.nodes.data[i].r, 1.0f);
    EXPECT_EQ(frame.nodes.data[i].g, 0.0f);
    ExpectNormal(frame.nodes.data[i], 0, 0, 1);
    EXPECT_EQ(frame.nodes.data[i].u, 0.0f);
  }
  ExpectPosition(frame.nodes.data[2], 1, 0, 0);
  ExpectPosition(frame.nodes.data[3], 0, 1, 0);
  // The file brought its own normals, so the mesh is marked as having them without a call to
  // ComputeNormals.
  EXPECT_EQ(mesh.normalsDone, 1u);
  EXPECT_EQ(mesh.colourTable.count, 2);
  EXPECT_EQ(Log().find("read error"), std::string::npos);
}

TEST_F(DddTextTest, TextDetails) {
  struct Case {
    const char* what;
    std::string text;
    int nodes;        // of frame 0, -1 for no frame
    int32_t colour;   // of node 1
    float u, v;       // of node 1
  };
  // After the version come the number of texture pairs and the pairs, then the number of surfaces.
  // Each surface has three colour components, a corner count, and a vertex and texture index for
  // each corner. The number of frames follows, each with a vertex count and six numbers a vertex.
  // With no pairs at all, texture index 0 is still accepted and gives u and v of 0.
  const Case cases[] = {
      {"comment between two numbers", "DDDA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 # note\n0 0 0 0 1 0 1 0 0 0 1",
       4, 0x0000FF, 0, 0},
      {"component 256 counts 0", "DDDA 1.1 0 1 256 1 2 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1", 4,
       0x020100, 0, 0},
      {"count 2.9 reads 2", "DDDA 1.1 0 1 255 0 0 2.9 0 0 1 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1", 3, 0xFF,
       0, 0},
      {"negative count reads none", "DDDA 1.1 -4 1 0 0 0 -1 1 0", 1, 0, 0, 0},
      {"texture pairs, v negated", "DDDA 1.1 2 0.5 0.25 1 1 1 255 255 255 3 0 1 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1",
       4, 0xFFFFFF, 1, -1},
      {"missing tail reads as 0", "DDDA 1.1 0 1 9 8 7 3 0 0 1 0", -1, 0, 0, 0},
      {"no frames", "DDDA 1.1 0 1 0 0 0 3 0 0 1 0 2 0 0", -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MeshObjectX mesh;
    ASSERT_TRUE(ReadBytes(c.text, mesh)) << c.what;
    // A text that ends early or declares no frames is still a successful read; it just leaves the
    // mesh without frames.
    if (c.nodes < 0) {
      EXPECT_EQ(mesh.frames.count, 0) << c.what;
      continue;
    }
    ASSERT_EQ(mesh.frames.count, 1) << c.what;
    const MeshFrame& frame = mesh.frames.data[0];
    ASSERT_EQ(frame.nodes.count, c.nodes) << c.what;
    // A surface with no corners leaves its marker alone in the frame, so there is no node 1 to
    // look at.
    if (c.nodes < 2) continue;
    EXPECT_EQ(frame.nodes.data[1].colour, c.colour) << c.what;
    EXPECT_EQ(frame.nodes.data[1].u, c.u) << c.what;
    EXPECT_EQ(frame.nodes.data[1].v, c.v) << c.what;
  }
}

TEST_F(DddTextTest, CommentWorksInAMemoryFile) {
  // The comment splits the second vertex's x from its y. Were 12 and 34 joined or one of them
  // lost, the position checked at the end would shift.
  std::string text = "DDDA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 12 # note\n34 0 0 0 1 0 1 0 0 0 1";
  RegisterMemoryBlock(text.data(), static_cast<uint32_t>(text.size()));
  MeshObjectX mesh;
  const bool read = ReadDddMesh(&mesh, MakeMemoryName(text.data(), static_cast<uint32_t>(text.size())).c_str());
  // Unregistered before the assertion, which would otherwise return from the test and leave a name
  // for a block that text no longer owns.
  UnregisterMemoryBlock(text.data());
  ASSERT_TRUE(read);
  ExpectPosition(mesh.frames.data[0].nodes.data[2], 12, 34, 0);
}

TEST_F(DddTextTest, TokensReadAsTheFullNumberConversionReadsThem) {
  // plain decimals take a short way; every spelling must land on the same float
  const char* const tokens[] = {"0",          "-0",        "7",          "+7",         "-12.5",      "3.",
                                ".25",        "0.1",       "-0.3",       "1.0000001",  "16777217",   "0.333333333333333",
                                "123456789012345", "1234567890123456", "0.00000000000000000001", "1e3", "-2.5E-2",
                                "12abc",      "abc",       "-",          ".",          "1.2.3",      "99999999999999999999"};
  // One blank ends each token, and the whole list is read in turn through a single stream and
  // state. A token that took too much or too little would also spoil those after it.
  std::string text;
  for (const char* token : tokens) text += std::string(token) + " ";
  RegisterMemoryBlock(text.data(), static_cast<uint32_t>(text.size()));
  DddStream stream;
  ASSERT_TRUE(stream.Open(MakeMemoryName(text.data(), static_cast<uint32_t>(text.size())).c_str()));
  DddTextState state;
  for (const char* token : tokens) {
    // The expected value goes through double and is then narrowed. 16777217, for example, has no
    // exact float and becomes 16777216.
    const float expected = static_cast<float>(TextToDouble(token));
    const float read = ReadDddToken(state, stream);
    // Compares bits and not values, because -0 and 0 are equal as numbers but must stay distinct
    // here.
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << token << " read as " << read;
  }
  UnregisterMemoryBlock(text.data());
}

TEST_F(DddTextTest, OldVersionGetsNormalsFromItsFaces) {
  MeshObjectX mesh;
  // In version 1.0 a vertex is three numbers with no normal, so the nine numbers at the end are
  // three positions.
  ASSERT_TRUE(ReadBytes("DDDA 1.0 0 1 0 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0", mesh));
  // the fan (0,0,0) (1,0,0) (0,1,0) faces away from +z
  ExpectNormal(mesh.frames.data[0].nodes.data[1], 0, 0, -1);
}

TEST_F(DddTextTest, RefusedTexts) {
  // Used twice below, once as a vertex number and once as the very first token, since a token too
  // long must be refused in both places.
  const std::string longToken(1100, '7');
  const std::pair<const char*, std::string> cases[] = {
      {"other first token", "DDDB 1.1 0 0 0"},
      {"version 1.2", "DDDA 1.2 0 0 0"},
      {"empty", ""},
      {"only blanks and comments", "  \n# DDDA\n\t"},
      {"vertex index past the frame", "DDDA 1.1 0 1 0 0 0 3 0 0 1 0 3 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1"},
      {"negative vertex index", "DDDA 1.1 0 1 0 0 0 3 0 0 1 0 -1 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1"},
      {"texture index past the pairs", "DDDA 1.1 1 0 0 1 0 0 0 3 0 0 1 0 2 1 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1"},
      {"huge index", "DDDA 1.1 0 1 0 0 0 3 0 0 1 0 1e30 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1"},
      {"token longer than the buffer", "DDDA 1.1 0 1 0 0 0 3 0 0 1 0 2 0 1 3 " + longToken},
      {"long first token", longToken},
  };
  for (const auto& [what, text] : cases) {
    // Starts each case with a fresh log, so the message looked for below cannot come from the case
    // before.
    ResetErrorLog();
    MeshObjectX mesh;
    EXPECT_FALSE(ReadBytes(text, mesh)) << what;
    EXPECT_EQ(mesh.frames.count, 0) << what;
    EXPECT_NE(Log().find("# read error\n" + scratch.At("mesh.ddd") + "\n"), std::string::npos) << what;
  }
}

TEST_F(DddTextTest, HugeCountsStopAtTheEndOfTheData) {
  MeshObjectX mesh;
  // Claims two thousand million texture pairs but supplies two numbers. The reader has to stop on
  // running out of text, not work through the count, and the frame count then reads as 0.
  ASSERT_TRUE(ReadBytes("DDDA 1.1 2e9 1 2", mesh));
  EXPECT_EQ(mesh.frames.count, 0);
  // No pairs, no surfaces and 3e38 frames. The one frame that has data is kept, with its missing
  // normal read as 0, and the rest of the count is dropped.
  ASSERT_TRUE(ReadBytes("DDDA 1.1 0 0 3e38 1 0 0 0", mesh));
  EXPECT_EQ(mesh.frames.count, 1);
}

// Groups the binary cases on the same fixture. The binary reader is stricter than the text one: a
// file cut short is refused, where a text has its missing tail read as zeros.
class DddBinaryTest : public MeshFileTest {};

TEST_F(DddBinaryTest, SmallFileReadsNodeForNode) {
  MeshObjectX mesh;
  ASSERT_TRUE(ReadBytes(meshtest::SmallBinaryMesh(), mesh));
  ASSERT_EQ(mesh.frames.count, 1);
  const MeshFrame& frame = mesh.frames.data[0];
  ASSERT_EQ(frame.nodes.count, 4);
  EXPECT_EQ(frame.nodes.data[0].colour, -1);
  EXPECT_EQ(frame.nodes.data[0].group, 1);
  // Colours are looked up by the record's index and then also spread into the float components, so
  // 0xFF gives r = 1.
  EXPECT_EQ(frame.nodes.data[1].colour, 0xFF);
  EXPECT_FLOAT_EQ(frame.nodes.data[1].r, 1.0f);
  EXPECT_FLOAT_EQ(frame.nodes.data[1].a, 1.0f);
  ExpectPosition(frame.nodes.data[1], 1, 0, 0);
  ExpectNormal(frame.nodes.data[1], 0, 0, 1);  // table entry 5
  EXPECT_EQ(frame.nodes.data[2].u, 0.5f);
  EXPECT_EQ(frame.nodes.data[2].v, -1.0f);  // stored as kept
  EXPECT_EQ(mesh.normalsDone, 1u);
  EXPECT_EQ(frame.triangles.count, 0);  // the caller builds them
}

TEST_F(DddBinaryTest, QuantisedPositionsAreOffsetAndScaled) {
  Bytes b;
  // The header is the magic number, the version as a double, then the frame, colour and texture
  // pair counts: 24 bytes. The colours, the pairs and the frames follow.
  b.U32(kDddMagic).F64(1.5).U32(1).U32(1).U32(1);
  b.U32(0x00FF00);
  b.F32(0.25f).F32(0.75f);
  // One node, then the frame's offset and its scale, three floats each. A position is offset +
  // byte * scale, so the bytes 10, 20 and 30 give 5, 10 and 15. The last two bytes of the record
  // index the normal table and the colour table; 161 is the last normal.
  b.U32(1).F32(0).F32(0).F32(0).F32(0.5f).F32(0.5f).F32(0.5f);
  b.U8(10).U8(20).U8(30).U8(161).U8(0);
  MeshObjectX mesh;
  ASSERT_TRUE(ReadBytes(b.data, mesh));
  const MeshVertex& node = mesh.frames.data[0].nodes.data[0];
  ExpectPosition(node, 5, 10, 15);
  ExpectNormal(node, -0.688191f, -0.587785f, -0.425325f);
  EXPECT_EQ(node.v, -0.75f);  // older files keep v plain
  // The record has no index for a tangent, so the node gets table entry 0.
  EXPECT_EQ(node.tangent[0], UnitNormalTable[0][0]);
  EXPECT_FLOAT_EQ(node.g, 1.0f);
}

TEST_F(DddBinaryTest, AMeshReadAgainHoldsWhatAFreshMeshGets) {
  // the reader fills the blocks a mesh already has: nothing of the earlier file may show
  const std::string twoFrames =
      "DDDA 1.1 1 0.5 0.5 2 10 20 30 3 0 0 1 0 2 0 40 50 60 3 2 0 1 0 0 0 "
      "2 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1 3 0 0 1 0 0 1 1 0 1 0 0 1 0 1 1 0 0 1";
  // The order makes the reused mesh shrink from two frames to one and grow again, so old frames,
  // nodes or colours would show in either direction.
  const std::string files[] = {twoFrames, meshtest::SmallBinaryMesh(), kTextExample, twoFrames,
                               meshtest::SmallBinaryMesh()};
  MeshObjectX reused;
  for (size_t i = 0; i < std::size(files); ++i) {
    MeshObjectX fresh;
    ASSERT_TRUE(ReadBytes(files[i], fresh)) << i;
    ASSERT_TRUE(ReadBytes(files[i], reused)) << i;
    ASSERT_EQ(reused.frames.count, fresh.frames.count) << i;
    // The counts are asserted first because the byte comparison takes its length from the fresh
    // mesh and would otherwise run past a shorter array.
    ASSERT_EQ(reused.colourTable.count, fresh.colourTable.count) << i;
    EXPECT_EQ(std::memcmp(reused.colourTable.data, fresh.colourTable.data, 4 * size_t(fresh.colourTable.count)), 0);
    EXPECT_EQ(reused.normalsDone, fresh.normalsDone) << i;
    for (int32_t f = 0; f < fresh.frames.count; ++f) {
      const GrowArray<MeshVertex>& a = reused.frames.data[f].nodes;
      const GrowArray<MeshVertex>& b = fresh.frames.data[f].nodes;
      ASSERT_EQ(a.count, b.count) << i << " frame " << f;
      // Compares whole nodes, so a field that the reader forgets to set shows up as a leftover of
      // the earlier file.
      EXPECT_EQ(std::memcmp(a.data, b.data, sizeof(MeshVertex) * size_t(b.count)), 0) << i << " frame " << f;
      EXPECT_EQ(reused.frames.data[f].triangles.count, 0) << i;
    }
  }
}

TEST_F(DddBinaryTest, VersionsOutsideTheRangeAreLogged) {
  // One hundredth outside each end of the accepted range. The version line has to come directly
  // before the general read error.
  const std::pair<double, const char*> cases[] = {{2.01, "Wrong .ddd version: 2.01. Can use 1.02-2.00\n"},
                                                  {1.01, "Wrong .ddd version: 1.01. Can use 1.02-2.00\n"}};
  for (const auto& [version, line] : cases) {
    ResetErrorLog();
    Bytes b;
    b.U32(kDddMagic).F64(version).U32(0).U32(0).U32(0);
    MeshObjectX mesh;
    EXPECT_FALSE(ReadBytes(b.data, mesh));
    EXPECT_NE(Log().find(std::string(line) + "# read error\n" + scratch.At("mesh.ddd") + "\n"), std::string::npos)
        << Log();
  }
}

TEST_F(DddBinaryTest, WriteAndReadBackKeepTheMesh) {
  MeshObjectX mesh;
  meshtest::Fill(mesh, {{meshtest::Marker(-2), meshtest::Node(1.5f, 2, 3, 0x123456, 0.25f, -0.5f),
                         meshtest::Node(-4, 5, 6, 0xFFFFFF), meshtest::Node(7, 8, -9, 0x123456)},
                        {meshtest::Marker(-2), meshtest::Node(2, 2, 3, 0x123456), meshtest::Node(-4, 6, 6),
                         meshtest::Node(7, 9, -9, 0x123456)}});
  // The file stores a normal as an index into the unit normal table, so the mesh needs its normals
  // before it is written.
  mesh.ComputeNormals(true, false, false);
  ASSERT_TRUE(WriteDddMesh(&mesh, scratch.At("out.ddd").c_str()));
  MeshObjectX back;
  ASSERT_TRUE(ReadDddMesh(&back, scratch.At("out.ddd").c_str()));
  ASSERT_EQ(back.frames.count, 2);
  ASSERT_EQ(back.colourTable.count, mesh.colourTable.count);
  for (int32_t i = 0; i < mesh.colourTable.count; ++i) EXPECT_EQ(back.colourTable.data[i], mesh.colourTable.data[i]);
  for (int f = 0; f < 2; ++f) {
    ASSERT_EQ(back.frames.data[f].nodes.count, 4);
    for (int i = 0; i < 4; ++i) {
      const MeshVertex& a = mesh.frames.data[f].nodes.data[i];
      const MeshVertex& b = back.frames.data[f].nodes.data[i];
      // Positions, groups and colours must come back exactly. The normal may turn to its nearest
      // table entry: a dot product above 0.95 allows about 18 degrees.
      EXPECT_EQ(std::make_tuple(a.position[0], a.position[1], a.position[2], a.group, a.colour),
                std::make_tuple(b.position[0], b.position[1], b.position[2], b.group, b.colour));
      EXPECT_GT(Dot3(a.normal, b.normal), 0.95f);  // the nearest table entry
      // u and v of frame 0 serve every frame
      EXPECT_EQ(b.u, mesh.frames.data[0].nodes.data[i].u);
      EXPECT_EQ(b.v, mesh.frames.data[0].nodes.data[i].v);
    }
  }
}

TEST_F(DddBinaryTest, WriterRefusesMemoryNamesAndKeepsTheOldFileOnFailure) {
  MeshObjectX mesh;
  meshtest::Fill(mesh, {{meshtest::Marker(-1), meshtest::Node(0, 0, 0), meshtest::Node(1, 0, 0),
                         meshtest::Node(0, 1, 0)}});
  char block[8] = {};
  // A memory name stands for a block of fixed size that belongs to the caller, so the writer must
  // refuse it and return false.
  EXPECT_FALSE(WriteDddMesh(&mesh, MakeMemoryName(block, sizeof block).c_str()));
  EXPECT_FALSE(WriteDddMesh(&mesh, scratch.At("no/such/folder/out.ddd").c_str()));
  MeshObjectX empty;
  // A mesh without frames is refused too, and the attempt must not leave an empty file behind.
  EXPECT_FALSE(WriteDddMesh(&empty, scratch.At("empty.ddd").c_str()));
  EXPECT_FALSE(scratch.Exists("empty.ddd"));
  // a folder where the file should go: nothing is written, nothing lost
  scratch.Write("keep.ddd", "old");
  // Mode 0500 forbids new files in the folder but leaves keep.ddd itself writable. It therefore
  // stops a writer that builds a new file beside the old one, while one that opened the old file
  // directly could still overwrite it.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0500), 0);
  const bool written = WriteDddMesh(&mesh, scratch.At("keep.ddd").c_str());
  // Restored before the checks, so that the scratch folder can be cleaned up whatever they find.
  chmod(scratch.path().c_str(), 0700);
  // Permission bits do not hold back root, for whom the write may succeed; the old content is then
  // rightly gone.
  if (geteuid() != 0) {
    EXPECT_FALSE(written);
  }
  if (!written) {
    EXPECT_EQ(scratch.Read("keep.ddd"), "old");
  }
}

// A version 2.0 frame of three nodes, to follow SmallBinaryMesh's four-node frame.
std::string ThreeNodeFrame() {
  Bytes b;
  b.U32(3);
  // Each node is 14 bytes: three floats of position, then the normal index and the colour index.
  for (int i = 0; i < 3; ++i) b.F32(0).F32(0).F32(0).U8(0).U8(0);
  return b.data;
}

TEST_F(DddBinaryTest, HostileFilesAreRefusedWholly) {
  const std::string good = meshtest::SmallBinaryMesh();
  // the frame's first node record starts after the header, colours, pairs and node count
  const size_t firstNode = 24 + 8 + 32 + 4;
  // Overwrites bytes in place without changing the length, so the other offsets stay valid: 12 is
  // the frame count, 16 the colour count and 20 the pair count.
  auto patched = [&](size_t at, std::string bytes) {
    std::string data = good;
    data.replace(at, bytes.size(), bytes);
    return data;
  };
  auto u32 = [](uint32_t value) { return Bytes().U32(value).data; };
  // Each case breaks one rule in a file that is otherwise good. The huge counts are chosen to wrap
  // in 32-bit arithmetic: 0x40000000 colours of 4 bytes come to 0 bytes, which would pass a
  // careless size test. The bad indices are the first ones past the end: colour 2 of two colours,
  // and normal 0xA2 = 162 of 162 entries.
  const std::pair<const char*, std::string> cases[] = {
      {"frame count past the end", patched(12, u32(2))},
      {"huge frame count", patched(12, u32(0xFFFFFFFF))},
      {"huge colour count", patched(16, u32(0x40000000))},
      {"texture pairs past the end", patched(20, u32(100))},
      {"node count past the end", patched(firstNode - 4, u32(5))},
      {"huge node count", patched(firstNode - 4, u32(0xFFFFFFF0))},
      {"colour index past the table", patched(firstNode + 13, std::string(1, '\x02'))},
      {"normal index past the table", patched(firstNode + 12, std::string(1, '\xA2'))},
      {"frames of different node counts", patched(12, u32(2)) + ThreeNodeFrame()},
  };
  for (const auto& [what, bytes] : cases) {
    MeshObjectX mesh;
    // The counts below must be zero as well as the result false: what was read before the bad
    // value is not left in the mesh.
    EXPECT_FALSE(ReadBytes(bytes, mesh)) << what;
    EXPECT_EQ(mesh.frames.count, 0) << what;
    EXPECT_EQ(mesh.colourTable.count, 0) << what;
  }
  // cut short at every byte: never a half-read mesh
  for (size_t length = 4; length < good.size(); ++length) {
    MeshObjectX mesh;
    EXPECT_FALSE(ReadBytes(good.substr(0, length), mesh)) << length;
  }
  MeshObjectX mesh;
  // The unchanged bytes still load, so the refusals above come from the changes and not from the
  // sample.
  EXPECT_TRUE(ReadBytes(good, mesh));
}

TEST_F(DddBinaryTest, MissingFileAndEmptyNameLogNothing) {
  MeshObjectX mesh;
  // A name that opens no file is refused quietly. That differs from a file which opens but is
  // empty, which the text cases expect in the log as a read error.
  EXPECT_FALSE(ReadDddMesh(&mesh, scratch.At("none.ddd").c_str()));
  EXPECT_FALSE(ReadDddMesh(&mesh, ""));
  EXPECT_FALSE(ReadDddMesh(&mesh, scratch.path().c_str()));  // a folder
  EXPECT_EQ(Log(), "Start new log...\n");
}

// The vertices of an icosahedron with each edge cut in four, on the unit sphere.
std::vector<std::vector<float>> SubdividedIcosahedron() {
  // With these two numbers the twelve corners lie on the unit sphere and neighbours are 2 * x
  // apart.
  const float x = 0.525731112f, z = 0.850650808f;
  const float v[12][3] = {{-x, 0, z}, {x, 0, z},  {-x, 0, -z}, {x, 0, -z}, {0, z, x},  {0, z, -x},
                          {0, -z, x}, {0, -z, -x}, {z, x, 0},   {-z, x, 0}, {z, -x, 0}, {-z, -x, 0}};
  std::vector<std::vector<float>> points;
  // Pushes the point out to the sphere and drops it if it is already there. Neighbouring faces
  // share corners and edges, so the same point arrives several times with small rounding
  // differences; hence the tolerance.
  auto add = [&](const float p[3]) {
    float n[3] = {p[0], p[1], p[2]};
    NormalizeVec3(n);
    for (const auto& q : points)
      if (std::fabs(q[0] - n[0]) + std::fabs(q[1] - n[1]) + std::fabs(q[2] - n[2]) < 1e-4f) return;
    points.push_back({n[0], n[1], n[2]});
  };
  // Goes through each set of three corners once and keeps those whose sides all have the squared
  // edge length 4 * x * x. That finds the faces without a list of them.
  for (int a = 0; a < 12; ++a)
    for (int b = a + 1; b < 12; ++b)
      for (int c = b + 1; c < 12; ++c) {
        auto dist = [&](int i, int j) {
          const float d[3] = {v[i][0] - v[j][0], v[i][1] - v[j][1], v[i][2] - v[j][2]};
          return Dot3(d, d);
        };
        if (std::fabs(dist(a, b) - 4 * x * x) > 1e-3f || std::fabs(dist(b, c) - 4 * x * x) > 1e-3f ||
            std::fabs(dist(a, c) - 4 * x * x) > 1e-3f)
          continue;  // not a face
        // i, j and k are weights that add up to 4, giving 15 points a face. Without the repeats
        // this makes 12 corners, 3 points on each of 30 edges and 3 inside each of 20 faces: 12 +
        // 90 + 60 = 162.
        for (int i = 0; i <= 4; ++i)
          for (int j = 0; i + j <= 4; ++j) {
            const int k = 4 - i - j;
            const float p[3] = {(i * v[a][0] + j * v[b][0] + k * v[c][0]) / 4,
                                (i * v[a][1] + j * v[b][1] + k * v[c][1]) / 4,
                                (i * v[a][2] + j * v[b][2] + k * v[c][2]) / 4};
            add(p);
          }
      }
  return points;
}

TEST(UnitNormalTableTest, HoldsTheSubdividedIcosahedronInThePublishedOrder) {
  // Rows compared exactly to pin the order, since a file stores just the index and a table in
  // another order would turn the normals of existing files. The geometric check further down
  // cannot notice the order.
  const std::pair<int, std::vector<float>> listed[] = {
      {0, {-0.525731f, 0, 0.850651f}},          {1, {-0.442863f, 0.238856f, 0.864188f}},
      {2, {-0.295242f, 0, 0.955423f}},          {3, {-0.309017f, 0.5f, 0.809017f}},
      {4, {-0.162460f, 0.262866f, 0.951056f}},  {5, {0, 0, 1}},
      {6, {0, 0.850651f, 0.525731f}},           {159, {-0.425325f, -0.688191f, -0.587785f}},
      {160, {-0.587785f, -0.425325f, -0.688191f}}, {161, {-0.688191f, -0.587785f, -0.425325f}}};
  for (const auto& [index, row] : listed)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(UnitNormalTable[index][k], row[k]) << index;
  const auto points = SubdividedIcosahedron();
  ASSERT_EQ(points.size(), 162u);
  // Collects which point each entry matched. As many different matches as there are points means
  // that no vertex is missing and none is listed twice.
  std::set<int> matched;
  for (int i = 0; i < kUnitNormalCount; ++i) {
    int found = -1;
    for (size_t p = 0; p < points.size(); ++p)
      if (std::fabs(points[p][0] - UnitNormalTable[i][0]) + std::fabs(points[p][1] - UnitNormalTable[i][1]) +
              std::fabs(points[p][2] - UnitNormalTable[i][2]) < 1e-5f)
        found = static_cast<int>(p);
    EXPECT_GE(found, 0) << "entry " << i << " is no vertex";
    matched.insert(found);
  }
  EXPECT_EQ(matched.size(), 162u);  // every vertex once
}

TEST(UnitNormalTableTest, QuantiserPicksTheEntryItself) {
  // Each entry must give back its own index, so a normal taken from the table survives writing and
  // reading unchanged.
  for (int i = 0; i < kUnitNormalCount; ++i) EXPECT_EQ(QuantiseNormal(UnitNormalTable[i]), i);
  const float zero[3] = {0, 0, 0};
  // A vector without direction still gives a valid index, 0, so a node with no normal can be
  // written.
  EXPECT_EQ(QuantiseNormal(zero), 0);
  const float longUp[3] = {0, 0, 7};
  // The length does not matter: (0, 0, 7) finds entry 5, which is (0, 0, 1).
  EXPECT_EQ(QuantiseNormal(longUp), 5);
}

}  // namespace
