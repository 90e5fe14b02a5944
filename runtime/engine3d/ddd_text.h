// The text form of .ddd files: "DDDA", a version up to 1.1, texture pairs,
// coloured polygons over vertex indices, and frames of vertices (with normals
// from 1.1). Polygons become triangle fans.
#pragma once
#include <cstdint>

#include "runtime/values/grow_array.h"

class DddStream;
class MeshObject;

constexpr int kDddTokenCapacity = 1024;  // terminator included
constexpr int kDddCommentSkip = 512;     // characters after '#' skipped at most

struct DddTextPolygon {
  int32_t red, green, blue;
  int32_t firstEntry;  // into DddTextState::vertexIndex and texIndex
  int32_t entryCount;
};

struct DddTextVertex {
  float x, y, z, nx, ny, nz;
};

struct DddTextFrame {
  int32_t firstVertex;  // into DddTextState::vertices
  int32_t vertexCount;
};

struct DddTextState {
  char token[kDddTokenCapacity] = {};
  bool tokenTooLong = false;  // a token did not fit: the file is refused
  bool endOfData = false;
  float version = 0.0f;
  GrowArray<float> texcoords{128, 512};  // u, v pairs
  GrowArray<DddTextPolygon> polygons{128, 512};
  GrowArray<int32_t> vertexIndex{128, 512};
  GrowArray<int32_t> texIndex{128, 512};
  GrowArray<DddTextFrame> frames{128, 512};
  GrowArray<DddTextVertex> vertices{128, 512};
};

// The next whitespace-separated token (comments skipped) as a number; 0 when no
// token begins before the end of the data.
float ReadDddToken(DddTextState& state, DddStream& stream);
// Parses the whole file; false when it cannot be opened, does not start with
// "DDDA", has a version above 1.1, holds a token longer than the buffer, or
// runs out of memory. Counts stop at the end of the data.
bool LoadDddText(DddTextState& state, const char* name);
// Replaces the mesh's content by one fan per polygon in every frame; false when
// an index lies outside its list (the mesh is then cleared).
bool BuildMeshFromDddText(const DddTextState& state, MeshObject* mesh);
// LoadDddText and BuildMeshFromDddText with the read-error log line on failure.
bool ReadDddTextMesh(MeshObject* mesh, const char* name);
