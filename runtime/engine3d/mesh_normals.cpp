// Vertex normals, tangents and colour indexing of meshes. Faces are summed per
// shared vertex (one per position with smoothing, one per node without) and
// normalised; larger triangles weigh more because face vectors are not normalised.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/engine3d/mesh_records.h"
#include "runtime/engine3d/vector_maths.h"

namespace {

struct SharedVertex {
  float normal[3];
  float tangent[3];
  float bitangent[3];
};

// Nodes at one position share a key: the low 32 bits of x*256 + y*65536 + z*16777216.
int32_t PositionKey(const float p[3]) {
  const double value = p[0] * 256.0 + p[1] * 65536.0 + p[2] * 16777216.0;
  if (!(std::fabs(value) < 9.0e18)) return 0;  // NaN and values no integer holds share one key
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}

void AddTo(float sum[3], const float v[3]) {
  for (int k = 0; k < 3; ++k) sum[k] += v[k];
}

// The three corners gathered from the node list.
struct TriangleWindow {
  float position[3][3];
  float s[3];
  float t[3];
  int32_t record[3];

  void Move(int to, int from) {
    for (int k = 0; k < 3; ++k) position[to][k] = position[from][k];
    s[to] = s[from];
    t[to] = t[from];
    record[to] = record[from];
  }
};

}  // namespace

void MeshObject::ComputeNormals(bool normals, bool smooth, bool tangents) {
  if (frames.count == 0 || frames.data[0].nodes.count == 0) return;
  if (normalsDone == 1) normals = false;
  if (tangentsDone == 1) tangents = false;
  if (!normals && !tangents) return;
  normalsDone = 1;

  // sized for the largest frame: frames of a file may hold more nodes than frame 0
  int32_t largest = 0;
  for (int32_t f = 0; f < frames.count; ++f)
    if (frames.data[f].nodes.count > largest) largest = frames.data[f].nodes.count;
  std::vector<SharedVertex> records;
  std::vector<int32_t> nodeRecord(static_cast<size_t>(largest));
  std::unordered_map<int32_t, int32_t> recordOfKey;
  records.reserve(static_cast<size_t>(largest) + 1);
  recordOfKey.reserve(static_cast<size_t>(largest) + 1);

  int32_t mode = kMarkerTriangles;
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    // each frame starts with an empty table, so animated frames get normals of their own geometry
    records.clear();
    recordOfKey.clear();
    int collected = 0;
    int flip = 0;
    TriangleWindow window;
    float faceTangent[3] = {0, 0, 0};
    float faceBitangent[3] = {0, 0, 0};
    for (int32_t i = 0; i < frame.nodes.count; ++i) {
      const MeshVertex& node = frame.nodes.data[i];
      if (IsNodeMarker(node.colour)) {
        mode = node.colour;
        collected = 0;
        flip = 0;
        nodeRecord[i] = 0;
        continue;
      }
      for (int k = 0; k < 3; ++k) window.position[collected][k] = node.position[k];
      window.s[collected] = node.u;
      window.t[collected] = node.v;
      const int32_t key = smooth ? PositionKey(node.position) : i;
      auto found = recordOfKey.find(key);
      int32_t record;
      if (found != recordOfKey.end()) {
        record = found->second;
      } else {
        record = static_cast<int32_t>(records.size());
        records.push_back(SharedVertex{});
        recordOfKey.emplace(key, record);
      }
      nodeRecord[i] = record;
      window.record[collected] = record;
      if (++collected < 3) continue;

      // every second triangle of a strip runs the other way round
      const bool reversed = mode == kMarkerStrip && flip == 1;
      flip = 1 - flip;
      if (mode == kMarkerTriangles) {
        collected = 0;
        flip = 0;
      } else {
        collected = 2;
      }
      const float (*p)[3] = window.position;
      if (normals) {
        const float a[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
        const float b[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        float face[3];
        Cross3(a, b, face);
        if (reversed)
          for (float& c : face) c = -c;
        for (int corner = 0; corner < 3; ++corner) AddTo(records[window.record[corner]].normal, face);
      }
      if (tangents) {
        const float du1 = window.s[1] - window.s[0];
        const float dv1 = window.t[1] - window.t[0];
        const float du2 = window.s[2] - window.s[0];
        const float dv2 = window.t[2] - window.t[0];
        const float det = du1 * dv2 - dv1 * du2;
        if (std::fabs(det) > 0.00001f) {
          for (int k = 0; k < 3; ++k) {
            const float e1 = p[1][k] - p[0][k];
            const float e2 = p[2][k] - p[0][k];
            faceTangent[k] = (dv2 * e1 - dv1 * e2) / det;
            faceBitangent[k] = (du1 * e2 - du2 * e1) / det;
          }
        }
        for (int corner = 0; corner < 3; ++corner) {
          AddTo(records[window.record[corner]].tangent, faceTangent);
          AddTo(records[window.record[corner]].bitangent, faceBitangent);
        }
      }
      // a fan keeps its first corner, as the triangle lists do
      if (mode != kMarkerFan) window.Move(0, 1);
      window.Move(1, 2);
    }

    if (records.empty()) continue;
    for (SharedVertex& record : records) {
      if (normals) NormalizeVec3(record.normal);
      if (tangents) {
        NormalizeVec3(record.bitangent);
        NormalizeVec3(record.tangent);
      }
    }
    for (int32_t i = 0; i < frame.nodes.count; ++i) {
      MeshVertex& node = frame.nodes.data[i];
      const SharedVertex& record = records[static_cast<size_t>(nodeRecord[i])];
      for (int k = 0; k < 3; ++k) {
        if (normals) node.normal[k] = record.normal[k];
        if (tangents) {
          node.tangent[k] = record.tangent[k];
          node.bitangent[k] = record.bitangent[k];
        }
      }
    }
  }
  if (tangents) tangentsDone = 1;
  BuildTriangles();
}

void MeshObject::IndexVertexColours() {
  colourTable.count = 0;
  std::unordered_map<uint32_t, int32_t> indexOfValue;
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    for (int32_t i = 0; i < frame.nodes.count; ++i) {
      MeshVertex& node = frame.nodes.data[i];
      const uint32_t value = static_cast<uint32_t>(node.colour);
      auto found = indexOfValue.find(value);
      if (found != indexOfValue.end()) {
        node.group = static_cast<uint8_t>(found->second);
        continue;
      }
      node.group = static_cast<uint8_t>(colourTable.count);
      indexOfValue.emplace(value, colourTable.count);
      if (!Append(colourTable, value)) return;
    }
  }
}
