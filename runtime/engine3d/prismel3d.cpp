// The engine object's life: construction with 4096 empty object slots, the
// destruction that frees every GL object it made, slot resets, and the two
// calls the frame makes every frame.
#include "runtime/engine3d/prismel3d.h"

#include <GL/gl.h>

#include <utility>

#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/opengl_prismel.h"

int32_t CurrentBuildSlot = -1;

// --- object slots ---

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
  if (textures.count > 0) glDeleteTextures(textures.count, textures.data);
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

void TransformRecord::Reset() {
  matrixCount = 0;
  rotationCount = 0;
  scale[0] = scale[1] = scale[2] = 1.0f;
  translation[0] = translation[1] = translation[2] = 0.0f;
  SetIdentityMatrix(matrix);
  valid = 1;
}

// --- construction and destruction ---

Prismel3D::Prismel3D(OpenGLPrismel* screenObject) : screen(screenObject) {
  if (objectSlots.Reserve(kObjectSlotCount)) {
    objectSlots.count = kObjectSlotCount;
    for (int32_t i = 0; i < kObjectSlotCount; ++i) objectSlots.data[i].Reset();
  }
  for (TransformRecord& level : transformStack) {
    level = TransformRecord{};
    level.Reset();
  }
  SetIdentityMatrix(projectionMatrix);
  SetIdentityMatrix(viewMatrix);
  if (screen) {
    screen->engine = this;
    screen->engineViewMatrix = viewMatrix;
    screen->engineProjectionMatrix = projectionMatrix;
  }
}

Prismel3D::~Prismel3D() {
  for (int32_t i = objectSlots.count - 1; i >= 0; --i) objectSlots.data[i].Reset();
  objectSlots.Free();
  if (GlExtensionProcs.glDeleteObjectARB) {
    for (ShaderSlot& slot : shaderSlots) {
      for (uint32_t* object : {&slot.program, &slot.vertexShader, &slot.fragmentShader}) {
        if (*object != 0) GlExtensionProcs.glDeleteObjectARB(*object);
        *object = 0;
      }
    }
  }
  if (screen && screen->engine == this) {
    screen->engine = nullptr;
    screen->engineViewMatrix = nullptr;
    screen->engineProjectionMatrix = nullptr;
  }
}

// --- frame upkeep ---

void Prismel3D::SetShadowPass(bool on) {
  if (static_cast<bool>(shadowPass) == on) return;
  shadowPass = on ? 1 : 0;
}

void Prismel3D::UseShader(int slot) {
  const bool valid = slot >= 0 && slot < kShaderSlotCount && shaderSlots[slot].program != 0;
  currentShader = valid ? slot : -1;
  if (GlExtensionProcs.glUseProgramObjectARB)
    GlExtensionProcs.glUseProgramObjectARB(valid ? shaderSlots[slot].program : 0);
}
