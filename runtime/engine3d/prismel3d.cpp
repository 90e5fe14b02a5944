// The engine object's life: construction over its owned parts, the destruction
// that unhooks it from the screen, and the transform operations the front
// forwards to its stack.
#include "runtime/engine3d/prismel3d.h"

#include <GL/gl.h>

#include "runtime/screen/opengl_prismel.h"

int32_t CurrentBuildSlot = -1;

// --- construction and destruction ---

Prismel3D::Prismel3D(OpenGLPrismel* screenObject) : screen(screenObject) {
  if (screen) {
    screen->engine = this;
    screen->engineViewMatrix = camera.viewMatrix;
    screen->engineProjectionMatrix = camera.projectionMatrix;
  }
}

Prismel3D::~Prismel3D() {
  if (screen && screen->engine == this) {
    screen->engine = nullptr;
    screen->engineViewMatrix = nullptr;
    screen->engineProjectionMatrix = nullptr;
  }
}

// --- the transform stack ---

void Prismel3D::UpdateTransformMatrix() { transforms.Compose(); }

void Prismel3D::ApplyTransform() {
  transforms.Compose();
  glMultMatrixf(transforms.Current().matrix);
}

void Prismel3D::ResetTransformStack() { transforms.Reset(); }
void Prismel3D::AddRotation(float angle, float x, float y, float z) { transforms.AddRotation(angle, x, y, z); }
void Prismel3D::AddTransformMatrix(const float m[16]) { transforms.AddMatrix(m); }
void Prismel3D::SetTranslation(float x, float y, float z) { transforms.SetTranslation(x, y, z); }
void Prismel3D::SetScale(float x, float y, float z) { transforms.SetScale(x, y, z); }
void Prismel3D::PushTransform() { transforms.Push(); }
void Prismel3D::PopTransform() { transforms.Pop(); }
