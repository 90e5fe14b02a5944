// Mesh record operations: moving, clearing, triangle lists from node lists,
// bounding spheres and scaling. GL objects of a surface go with its Clear.
#include "runtime/engine3d/mesh_records.h"

#include <GL/gl.h>

#include <cmath>
#include <utility>

#include "runtime/screen/gl_extensions.h"

// Keeps mesh records consistent as they are coloured, moved, cleared, turned into triangles and
// scaled. Node lists with group markers are the source; BuildTriangles expands them through
// WalkTriangles into plain triangle lists, and ComputeBoundingSpheres measures those lists, so it
// has to run after. CompleteLoadedSurface runs the two in that order. Changes to the geometry set
// staticBufferStale, and a surface owns its GL names, which pass on when it is moved and are
// deleted when it is cleared.
void SetNodeColour(MeshVertex& node, int32_t colour) {
  node.colour = colour;
  if (IsNodeMarker(colour)) {
    node.r = node.g = node.b = 1.0f;
  } else {
    node.r = static_cast<float>(colour & 0xFF) / 255.0f;
    node.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    node.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  }
  node.a = 1.0f;
}

// --- moving and clearing ---

MeshFrame& MeshFrame::operator=(MeshFrame&& other) noexcept {
  TakeOver(nodes, other.nodes);
  TakeOver(triangles, other.triangles);
  radius = other.radius;
  for (int k = 0; k < 3; ++k) centre[k] = other.centre[k];
  return *this;
}

MeshObject& MeshObject::operator=(MeshObject&& other) noexcept {
  if (this == &other) return *this;
  // This object's frames are freed first, so the swap leaves the source with an empty list and no
  // shared pointer.
  frames.Free();
  std::swap(frames.data, other.frames.data);
  std::swap(frames.count, other.frames.count);
  std::swap(frames.capacity, other.frames.capacity);
  TakeOver(baseTriangles, other.baseTriangles);
  TakeOver(colourTable, other.colourTable);
  normalsDone = other.normalsDone;
  tangentsDone = other.tangentsDone;
  staticBufferStale = 1;
  return *this;
}

MeshObjectX& MeshObjectX::operator=(MeshObjectX&& other) noexcept {
  if (this == &other) return *this;
  // The old GL names are deleted and zeroed here, so the swaps below hand zeros to the source, and
  // clearing it later deletes nothing that now belongs to this surface.
  Clear(true);
  MeshObject::operator=(std::move(other));
  hasColours = other.hasColours;
  // the GL names change owner
  std::swap(vertexBuffer, other.vertexBuffer);
  std::swap(surfaceTexture, other.surfaceTexture);
  rampRowScale = other.rampRowScale;
  userValue = other.userValue;
  TakeOver(shadowEdges, other.shadowEdges);
  TakeOver(shadowFacing, other.shadowFacing);
  spriteA = other.spriteA;
  spriteB = other.spriteB;
  return *this;
}

template <typename T>
static void Empty(GrowArray<T>& list, bool release) {
  if (release)
    list.Free();
  else
    list.count = 0;
}

void MeshObject::Clear(bool release) {
  Empty(colourTable, release);
  Empty(baseTriangles, release);
  // The loop runs to capacity, not count, because frames beyond the count can still hold lists
  // from earlier use. It must come before frames.Free(), which drops the records that own them.
  for (int32_t i = 0; i < frames.capacity; ++i) {
    Empty(frames.data[i].nodes, release);
    Empty(frames.data[i].triangles, release);
  }
  if (release) frames.Free();
  frames.count = 0;
  normalsDone = 0;
  tangentsDone = 0;
  staticBufferStale = 1;
}

void MeshObjectX::Clear(bool release) {
  MeshObject::Clear(release);
  Empty(shadowEdges, release);
  Empty(shadowFacing, release);
  shadowEdges.step = shadowEdges.minimum = 64;
  shadowFacing.step = shadowFacing.minimum = 64;
  // GL objects go even when the list memory is kept, so a GL context must be current for either
  // kind of clear.
  for (uint32_t& buffer : vertexBuffer) {
    if (buffer != 0 && GlExtensionProcs.glDeleteBuffersARB) GlExtensionProcs.glDeleteBuffersARB(1, &buffer);
    buffer = 0;
  }
  if (surfaceTexture != 0) glDeleteTextures(1, &surfaceTexture);
  surfaceTexture = 0;
}

// --- triangle lists ---

namespace {

// Walks a frame's nodes as the group markers say and hands each triangle's three
// corners to emit (which returns false to stop).
template <typename Emit>
void WalkTriangles(const MeshFrame& frame, const GrowArray<uint32_t>& colourTable, Emit emit) {
  int collected = 0;
  int32_t mode = kMarkerTriangles;
  int flip = 0;
  const MeshVertex* slot[3] = {nullptr, nullptr, nullptr};
  for (int32_t i = 0; i < frame.nodes.count; ++i) {
    const MeshVertex& node = frame.nodes.data[i];
    // the marker kind is read through the table; a group outside it stands for the node's own value
    const int32_t value =
        node.group < colourTable.count ? static_cast<int32_t>(colourTable.data[node.group]) : node.colour;
    if (value == kMarkerStrip || value == kMarkerTriangles || value == kMarkerFan) {
      // A marker starts a new group, and one or two corners left over from the group before are
      // dropped.
      collected = 0;
      mode = value;
      if (value == kMarkerStrip) flip = 0;
      continue;
    }
    slot[collected++] = &node;
    if (collected < 3) continue;
    if (!emit(*slot[0], *slot[1], *slot[2])) return;
    // A strip replaces its older corner in turn, which keeps the winding the same: nodes 0 to 4
    // give (0,1,2), (2,1,3) and (2,3,4).
    if (mode == kMarkerStrip) {
      collected = 2;
      if (flip == 0)
        slot[0] = slot[2];
      else
        slot[1] = slot[2];
      flip = 1 - flip;
    } else if (mode == kMarkerFan) {
      // A fan keeps its first corner: nodes 0 to 3 give (0,1,2) and (0,2,3).
      collected = 2;
      slot[1] = slot[2];
    } else {
      collected = 0;
    }
  }
}

}  // namespace

// Walks each frame twice, first to count and then to write, so the list is reserved once at its
// final size. The colour table should be up to date before this, since the walk looks for markers
// through it.
void MeshObjectX::BuildTriangles() {
  if (frames.count == 0) return;
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    frame.triangles.count = 0;
    int64_t corners = 0;
    WalkTriangles(frame, colourTable, [&](const MeshVertex&, const MeshVertex&, const MeshVertex&) {
      // A strip of 7 nodes makes 5 triangles, so 15 corners.
      corners += 3;
      return true;
    });
    // If memory runs out the frame keeps an empty list, which CompleteLoadedSurface notices when
    // the other frames have triangles.
    if (!frame.triangles.Reserve(corners)) continue;
    MeshVertex* out = frame.triangles.data;
    WalkTriangles(frame, colourTable, [&](const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
      *out++ = a;
      *out++ = b;
      *out++ = c;
      return true;
    });
    frame.triangles.count = static_cast<int32_t>(corners);
  }
  CopyInto(baseTriangles, frames.data[0].triangles);
  hasColours = 0;
  // Markers share the table with real colours and white changes nothing, so neither counts as
  // having colours.
  for (int32_t i = 0; i < colourTable.count; ++i) {
    const uint32_t value = colourTable.data[i];
    if (!IsNodeMarker(static_cast<int32_t>(value)) && value != 0xFFFFFF) hasColours = 1;
  }
  staticBufferStale = 1;
}

// --- bounding spheres and scaling ---

void MeshObject::ComputeBoundingSpheres() {
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    // The centre is the mean of the triangle corners, so a vertex shared by several triangles
    // weighs more, and the sphere need not be the smallest. Corners at x = 0, 0 and 3 on one line
    // give centre 1 and radius 2.
    const GrowArray<MeshVertex>& list = frame.triangles;
    long double sum[3] = {0, 0, 0};
    for (int32_t i = 0; i < list.count; ++i)
      for (int k = 0; k < 3; ++k) sum[k] += list.data[i].position[k];
    // An empty list gives centre 0 and radius 0 instead of a division by zero.
    const long double share = list.count > 0 ? 1.0L / list.count : 0.0L;
    for (int k = 0; k < 3; ++k) frame.centre[k] = static_cast<float>(sum[k] * share);
    float radius = 0.0f;
    for (int32_t i = 0; i < list.count; ++i) {
      double squared = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double d = static_cast<double>(list.data[i].position[k]) - frame.centre[k];
        squared += d * d;
      }
      const float distance = squared <= 1e-7 ? 0.0f : static_cast<float>(std::sqrt(squared));
      if (distance > radius) radius = distance;
    }
    frame.radius = std::fabs(radius);
  }
}

void MeshObject::Scale(float x, float y, float z) {
  const float factor[3] = {x, y, z};
  float direction[3] = {x, y, z};
  const double squared = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
  // Factors that are all close to zero are not normalised, which avoids dividing by zero.
  if (squared > 1e-7) {
    const float length = static_cast<float>(std::sqrt(squared));
    for (float& d : direction) d /= length;
  }
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    // Triangles and nodes are both scaled in place, so the positions still agree without building
    // the triangles again.
    for (int32_t i = 0; i < frame.triangles.count; ++i) {
      MeshVertex& t = frame.triangles.data[i];
      for (int k = 0; k < 3; ++k) {
        t.position[k] *= factor[k];
        t.normal[k] *= factor[k];
        t.tangent[k] *= factor[k];
        t.bitangent[k] *= factor[k];
      }
    }
    for (int32_t i = 0; i < frame.nodes.count; ++i) {
      MeshVertex& n = frame.nodes.data[i];
      for (int k = 0; k < 3; ++k) {
        n.position[k] *= factor[k];
        n.normal[k] *= direction[k];
        n.tangent[k] *= direction[k];
        n.bitangent[k] *= direction[k];
      }
    }
  }
  staticBufferStale = 1;
  // Uneven factors can change which corner lies farthest out, so the radius is measured again
  // rather than multiplied.
  ComputeBoundingSpheres();
}

bool CompleteLoadedSurface(MeshObjectX& surface) {
  surface.BuildTriangles();
  // Frame 0 is the yardstick, so a surface with a single frame passes without a comparison.
  for (int32_t f = 1; f < surface.frames.count; ++f) {
    if (surface.frames.data[f].triangles.count != surface.frames.data[0].triangles.count) {
      surface.Clear(true);
      return false;
    }
  }
  surface.ComputeBoundingSpheres();
  return true;
}
