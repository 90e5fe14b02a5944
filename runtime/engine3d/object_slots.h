// The engine's object table: 4096 slots, each a list of mesh surfaces and the GL
// textures its surfaces name by number, with what the object builder keeps
// between its calls.
#pragma once
#include <cstdint>

#include "runtime/engine3d/mesh_records.h"
#include "runtime/engine3d/record_array.h"
#include "runtime/values/grow_array.h"

constexpr int kObjectSlotCount = 4096;

// One object: its surfaces and the GL textures its surfaces name by number.
struct ObjectSlot {
  uint8_t used = 0;          // holds a finished object
  uint8_t multiSurface = 0;  // draw every surface with its own two textures
  RecordArray<MeshObjectX> surfaces{128, 512};
  GrowArray<uint32_t> textures{128, 512};

  ObjectSlot() = default;
  ObjectSlot& operator=(ObjectSlot&& other) noexcept;
  // Frees every surface and deletes the textures; both lists left with step 1, minimum 1.
  void Reset();
  // Deletes the GL textures the slot holds; the list keeps its memory.
  void DeleteTextures();
};

// Invariant: objectSlots holds kObjectSlotCount slots from construction to
// destruction (none when memory ran out).
class ObjectTable {
 public:
  ObjectTable();
  // Resets every slot from the last to the first.
  ~ObjectTable();
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // The first unused slot, -1 when all are used.
  int32_t FindFree() const;

  RecordArray<ObjectSlot> objectSlots{128, 512};
  int32_t buildFrame = 0;     // the frame of the object under construction that takes vertices
  int32_t finishingMode = 2;  // EndObject's normals: 1 flat, 2 smoothed, other none
};
