// LoadObject and FreeObject: an object slot filled from a .ddd file or a scene
// file, or emptied and opened for building.
#include <cstring>

#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/ddd_stream.h"
#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/scene_files.h"
#include "runtime/screen/opengl_prismel.h"

// Fills or reopens object slots, checking the slot number first. LoadObject empties the slot,
// reads four bytes to tell a scene from a mesh, and marks a mesh slot used only after its triangle
// lists are complete. FreeObject leaves the slot with one surface and one frame and makes it the
// current build slot.
bool Prismel3D::LoadObject(const char* fileName, int32_t slotNumber) {
  if (slotNumber < 0 || slotNumber >= objects.objectSlots.count) return false;
  ObjectSlot& slot = objects.objectSlots.data[slotNumber];
  slot.Reset();
  char head[4] = {};
  {
    // The block ends this stream before the file is read again by name.
    DddStream stream;
    if (!stream.Open(fileName)) return false;
    // A file shorter than four bytes can't match the scene mark and goes to the mesh reader.
    if (!stream.Read(head, 4)) std::memset(head, 0, sizeof head);
  }
  if (std::memcmp(head, ";DDW", 4) == 0) return LoadScene(fileName, slot, screen ? screen->colourKey : 0) != 0;

  MeshObjectX* surface = slot.surfaces.AppendRecord();
  if (!surface || !ReadDddMesh(surface, fileName) || surface->frames.count == 0 ||
      surface->frames.data[0].nodes.count == 0 || !CompleteLoadedSurface(*surface)) {
    slot.Reset();
    return false;
  }
  slot.used = 1;
  slot.multiSurface = 0;
  return true;
}

void Prismel3D::FreeObject(int32_t slotNumber, int32_t mode) {
  if (slotNumber < 0 || slotNumber >= objects.objectSlots.count) return;
  ObjectSlot& slot = objects.objectSlots.data[slotNumber];
  objects.buildFrame = 0;
  // Clear(false) deletes the GL objects but keeps the lists' memory for reuse.
  for (int32_t i = 0; i < slot.surfaces.count; ++i) slot.surfaces.data[i].Clear(false);
  slot.used = 0;
  slot.surfaces.count = 0;
  slot.multiSurface = 0;
  slot.DeleteTextures();
  slot.surfaces.step = slot.surfaces.minimum = 1;
  slot.textures.step = slot.textures.minimum = 1;
  CurrentBuildSlot = slotNumber;
  MeshObjectX* surface = slot.surfaces.AppendRecord();
  if (!surface || !surface->frames.AppendRecord()) {
    CurrentBuildSlot = -1;
    return;
  }
  AddGroupMarker(mode);
}
