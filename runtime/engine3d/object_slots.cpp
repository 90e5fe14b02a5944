// The object table: 4096 slots made empty at construction and reset from the
// last to the first at destruction; moving, resetting and emptying one slot.
#include "runtime/engine3d/object_slots.h"

#include <GL/gl.h>

#include <utility>

#include "runtime/screen/texture_bindings.h"

// --- one slot ---

ObjectSlot& ObjectSlot::operator=(ObjectSlot&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  used = other.used;
  multiSurface = other.multiSurface;
  std::swap(surfaces.data, other.surfaces.data);
  std::swap(surfaces.count, other.surfaces.count);
  std::swap(surfaces.capacity, other.surfaces.capacity);
  TakeOver(textures, other.textures);
  return *this;
}

void ObjectSlot::DeleteTextures() {
  // the sprite binder may hold one of these names, which the GL hands out again
  if (textures.count > 0) {
    ForgetTextureBindings();
    glDeleteTextures(textures.count, textures.data);
  }
  textures.count = 0;
}

void ObjectSlot::Reset() {
  // each surface's destructor clears it with release, GL buffers and texture included
  surfaces.Free();
  used = 0;
  multiSurface = 0;
  DeleteTextures();
  textures.Free();
  surfaces.step = surfaces.minimum = 1;
  textures.step = textures.minimum = 1;
}

// --- the table ---

ObjectTable::ObjectTable() {
  if (!objectSlots.Reserve(kObjectSlotCount)) return;
  objectSlots.count = kObjectSlotCount;
  for (int32_t i = 0; i < kObjectSlotCount; ++i) objectSlots.data[i].Reset();
}

ObjectTable::~ObjectTable() {
  for (int32_t i = objectSlots.count - 1; i >= 0; --i) objectSlots.data[i].Reset();
  objectSlots.Free();
}

int32_t ObjectTable::FindFree() const {
  for (int32_t i = 0; i < objectSlots.count; ++i)
    if (!objectSlots.data[i].used) return i;
  return -1;
}
