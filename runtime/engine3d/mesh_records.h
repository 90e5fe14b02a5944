// The mesh records of the 3D engine: MeshVertex (the 92-byte interleaved vertex
// GL draws from), MeshFrame (one animation frame), MeshObject (frames and colour
// table) and MeshObjectX (one drawable surface with its GL buffers).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/engine3d/record_array.h"
#include "runtime/values/grow_array.h"

struct MeshVertex {
  float position[3];
  float normal[3];
  float u;
  float v;  // kept negated: minus the value a caller or a text file gives
  float light[3];  // per-vertex light colour of the surface drawing
  float tangent[3];
  float bitangent[3];
  int32_t colour;  // 0xBBGGRR, or a group marker
  uint8_t group;   // index into the mesh's colourTable
  uint8_t padding[3];
  float r, g, b, a;
};
static_assert(sizeof(MeshVertex) == 92, "GL draws MeshVertex arrays with a stride of 92");
static_assert(offsetof(MeshVertex, u) == 24 && offsetof(MeshVertex, tangent) == 44 &&
                  offsetof(MeshVertex, colour) == 68 && offsetof(MeshVertex, group) == 72 &&
                  offsetof(MeshVertex, r) == 76,
              "the drawing and the collision code read these offsets");

// Colour values that begin a group of the nodes that follow.
constexpr int32_t kMarkerTriangles = -1;
constexpr int32_t kMarkerStrip = -2;
constexpr int32_t kMarkerFan = -3;
// Every value from 0xFFFFFFFC up counts as a marker.
inline bool IsNodeMarker(int32_t value) { return static_cast<uint32_t>(value) >= 0xFFFFFFFCu; }

// A node of colour value: r, g, b its bytes / 255 (1.0 each for a marker), a 1.0.
void SetNodeColour(MeshVertex& node, int32_t colour);

struct MeshFrame {
  GrowArray<MeshVertex> nodes{128, 512};      // vertices and group markers as added or read
  GrowArray<MeshVertex> triangles{128, 512};  // three vertices per triangle, from nodes
  float radius = 0.0f;
  float centre[3] = {0.0f, 0.0f, 0.0f};

  MeshFrame() = default;
  MeshFrame(const MeshFrame&) = delete;
  MeshFrame& operator=(const MeshFrame&) = delete;
  MeshFrame& operator=(MeshFrame&& other) noexcept;
};

class MeshObject {
 public:
  MeshObject() = default;
  virtual ~MeshObject() = default;
  MeshObject(const MeshObject&) = delete;
  MeshObject& operator=(const MeshObject&) = delete;
  MeshObject& operator=(MeshObject&& other) noexcept;

  // Turns every frame's nodes into its triangle list; nothing in this class.
  virtual void BuildTriangles() {}
  // Empties the lists (frees them with release, else keeps every block for
  // reuse); frame count, normalsDone and tangentsDone back to 0.
  void Clear(bool release);
  // Each frame's centre (mean of its triangle vertices) and radius.
  void ComputeBoundingSpheres();
  // Scales nodes and triangles; node vectors by the unit direction of the scale.
  void Scale(float x, float y, float z);
  // Vertex normals (smooth: nodes at one position share theirs) and texture-space
  // tangents; work already marked done is skipped. Rebuilds the triangle lists.
  void ComputeNormals(bool normals, bool smooth, bool tangents);
  // colourTable = the distinct colour values in node order; each node's group
  // its index (wrapping past 256 values).
  void IndexVertexColours();

  RecordArray<MeshFrame> frames{128, 512};
  GrowArray<MeshVertex> baseTriangles{128, 512};  // work array of the drawing
  GrowArray<uint32_t> colourTable{128, 512};
  uint32_t normalsDone = 0;
  uint32_t tangentsDone = 0;
  // Set whenever frame 0's triangles change: the drawing's static buffer must be filled again.
  uint8_t staticBufferStale = 1;
};

// Edge e of triangle t is record 3t + e, the edge from vertex e to vertex (e + 1) mod 3.
struct ShadowEdge {
  int32_t neighbour;   // the triangle sharing the edge, -1 for none
  uint8_t silhouette;  // the edge of a lit triangle whose neighbour is unlit or missing
  uint8_t unused[3];
};
static_assert(sizeof(ShadowEdge) == 8, "edge records are 8 bytes");

class MeshObjectX : public MeshObject {
 public:
  MeshObjectX() = default;
  ~MeshObjectX() override { Clear(true); }
  MeshObjectX& operator=(MeshObjectX&& other) noexcept;

  void BuildTriangles() override;
  // MeshObject::Clear, the shadow lists emptied, the GL buffers and the texture deleted.
  void Clear(bool release);
  // Frame 0's edge neighbours, once (vertices within 1e-5 per axis are one).
  void BuildEdgeAdjacency();
  // Lit and silhouette flags for a light position in object space.
  void UpdateShadowSilhouette(const GrowArray<MeshVertex>& triangles, float x, float y, float z);

  uint32_t hasColours = 0;         // a colour other than white and the markers
  uint32_t vertexBuffer[2] = {0, 0};  // static and stream GL buffer, 0 = none
  uint32_t surfaceTexture = 0;     // owned GL texture (the cel ramp), 0 = none
  float rampRowScale = 1.0f;       // 1 / the ramp texture's height
  uint32_t userValue = 0;
  GrowArray<ShadowEdge> shadowEdges{128, 512};
  GrowArray<uint8_t> shadowFacing{128, 512};
  int32_t spriteA = 0;  // texture numbers the object drawing binds
  int32_t spriteB = 0;
};

// Builds the triangle lists and bounding spheres of a surface just read. False
// (surface cleared) when a frame's triangle count differs from frame 0's, since
// the drawing blends frames vertex by vertex.
bool CompleteLoadedSurface(MeshObjectX& surface);
