// Building an object node by node into the slot FreeObject opened: group
// markers, vertices, animation frames, and EndObject's frame check, colour
// index, normals, triangle lists and bounding spheres.
#include <cstdio>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/values/error_state.h"
#include "runtime/values/rt_string.h"

namespace {

// More frames than anyone animates; a larger number is a wrong argument, not a request for memory.
constexpr int32_t kMaxAnimationFrames = 16384;

// Surface 0 of the object under construction; null when there is none.
MeshObjectX* BuildSurface(Prismel3D& engine) {
  if (CurrentBuildSlot < 0 || CurrentBuildSlot >= engine.objects.objectSlots.count) return nullptr;
  ObjectSlot& slot = engine.objects.objectSlots.data[CurrentBuildSlot];
  return slot.surfaces.count > 0 ? &slot.surfaces.data[0] : nullptr;
}

// The frame that receives nodes; null when the object has no such frame.
MeshFrame* BuildFrame(Prismel3D& engine) {
  MeshObjectX* surface = BuildSurface(engine);
  if (!surface || engine.objects.buildFrame < 0 || engine.objects.buildFrame >= surface->frames.count) return nullptr;
  return &surface->frames.data[engine.objects.buildFrame];
}

}  // namespace

void Prismel3D::AddGroupMarker(int32_t kind) {
  MeshFrame* frame = BuildFrame(*this);
  if (!frame) return;
  MeshVertex marker = {};
  SetNodeColour(marker, kind == 0 ? kMarkerTriangles : kind == 2 ? kMarkerFan : kMarkerStrip);
  if (!Append(frame->nodes, marker)) SetErrorCode(kErrorOutOfMemory);
}

void Prismel3D::AddObjectVertex(float x, float y, float z, float u, float v, int32_t colour) {
  MeshFrame* frame = BuildFrame(*this);
  if (!frame) return;
  MeshVertex node = {};
  node.position[0] = x, node.position[1] = y, node.position[2] = z;
  node.u = u;
  node.v = -v;
  SetNodeColour(node, colour);
  if (!Append(frame->nodes, node)) {
    SetErrorCode(kErrorOutOfMemory);
    return;
  }
}

void Prismel3D::AddAnimationFrame(int32_t n) {
  MeshObjectX* surface = BuildSurface(*this);
  if (!surface || n < 0) return;
  if (n >= kMaxAnimationFrames) {
    SetErrorCode(kErrorOutOfMemory);
    return;
  }
  if (surface->frames.count <= n) {
    if (!surface->frames.Reserve(int64_t{n} + 1)) {
      SetErrorCode(kErrorOutOfMemory);
      return;
    }
    // frames past the count may hold emptied lists from an earlier object
    for (int32_t f = surface->frames.count; f <= n; ++f) surface->frames.data[f].nodes.count = 0;
    surface->frames.count = n + 1;
  }
  MeshFrame& frame = surface->frames.data[n];
  const MeshFrame& first = surface->frames.data[0];
  if (frame.nodes.count == 0 && first.nodes.count > 0 && !Append(frame.nodes, first.nodes.data[0])) {
    SetErrorCode(kErrorOutOfMemory);
    return;
  }
  objects.buildFrame = n;
}

void Prismel3D::EndObject() {
  MeshObjectX* surface = BuildSurface(*this);
  if (!surface) {
    CurrentBuildSlot = -1;
    return;
  }
  ObjectSlot& slot = objects.objectSlots.data[CurrentBuildSlot];
  CurrentBuildSlot = -1;
  slot.multiSurface = 0;
  if (surface->frames.count == 0 || surface->frames.data[0].nodes.count < 3) {
    surface->Clear(true);
    slot.used = 0;
    return;
  }
  slot.used = 1;
  const int32_t nodeCount = surface->frames.data[0].nodes.count;
  for (int32_t f = 0; f < surface->frames.count; ++f) {
    const int32_t count = surface->frames.data[f].nodes.count;
    if (count == nodeCount) continue;
    DebugOutput("Frame " + RtString(f) + " has " + RtString(count) + " nodes, but must have (like frame 0) " +
                RtString(nodeCount) + " nodes\n");
    slot.used = 0;
    return;
  }
  surface->IndexVertexColours();
  if (objects.finishingMode == 1)
    surface->ComputeNormals(true, false, false);
  else if (objects.finishingMode == 2)
    surface->ComputeNormals(true, true, false);
  surface->BuildTriangles();
  surface->ComputeBoundingSpheres();
}
