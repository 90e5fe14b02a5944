// The transform stack and the camera: each level's operations composed lazily
// into its matrix (base x matrices x translation x rotations, last added first,
// x scale), and the look-at view matrix.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/vector_maths.h"

// --- matrices ---

void SetIdentityMatrix(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MultiplyMatrices(const float a[16], const float b[16], float out[16]) {
  float product[16];
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      product[column * 4 + row] = sum;
    }
  std::memcpy(out, product, sizeof product);
}

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// The rotation of one operation; false when its axis is too short to turn about.
bool RotationMatrix(const TransformRotation& rotation, float m[16]) {
  SetIdentityMatrix(m);
  const float radians = rotation.angle * kRadiansPerDegree;
  float x = rotation.x, y = rotation.y, z = rotation.z;
  // an axis along x, y or z turns by the sign of its one component, whatever its size
  int single = -1;
  float sign = 1.0f;
  if (x != 0 && y == 0 && z == 0) {
    single = 0;
    sign = x >= 0 ? 1.0f : -1.0f;
  } else if (x == 0 && y != 0 && z == 0) {
    single = 1;
    sign = y >= 0 ? 1.0f : -1.0f;
  } else if (x == 0 && y == 0 && z != 0) {
    single = 2;
    sign = z >= 0 ? 1.0f : -1.0f;
  }
  if (single >= 0) {
    const float s = std::sin(sign * radians), c = std::cos(sign * radians);
    const int a = (single + 1) % 3, b = (single + 2) % 3;  // the plane turned: (y, z), (z, x) or (x, y)
    m[a * 4 + a] = c;
    m[a * 4 + b] = s;
    m[b * 4 + a] = -s;
    m[b * 4 + b] = c;
    return true;
  }
  const float length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0.0001f)) return false;
  x /= length, y /= length, z /= length;
  const float s = std::sin(radians), c = std::cos(radians), t = 1.0f - c;
  m[0] = x * x * t + c, m[1] = x * y * t + z * s, m[2] = x * z * t - y * s;
  m[4] = x * y * t - z * s, m[5] = y * y * t + c, m[6] = y * z * t + x * s;
  m[8] = x * z * t + y * s, m[9] = y * z * t - x * s, m[10] = z * z * t + c;
  return true;
}

}  // namespace

// --- the stack ---

void Prismel3D::UpdateTransformMatrix() {
  TransformRecord& level = transformStack[transformLevel];
  if (level.valid != 0) return;
  float* a = level.matrix;
  for (int32_t k = 0; k < level.matrixCount; ++k) MultiplyMatrices(a, level.matrices[k], a);
  const float* t = level.translation;
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) {
    float translation[16];
    SetIdentityMatrix(translation);
    translation[12] = t[0], translation[13] = t[1], translation[14] = t[2];
    MultiplyMatrices(a, translation, a);
  }
  for (int32_t r = level.rotationCount - 1; r >= 0; --r) {
    float rotation[16];
    if (RotationMatrix(level.rotations[r], rotation)) MultiplyMatrices(a, rotation, a);
  }
  const float* s = level.scale;
  if (s[0] != 1 || s[1] != 1 || s[2] != 1) {
    float scale[16];
    SetIdentityMatrix(scale);
    scale[0] = s[0], scale[5] = s[1], scale[10] = s[2];
    MultiplyMatrices(a, scale, a);
  }
  level.valid = 1;
}

void Prismel3D::ApplyTransform() {
  UpdateTransformMatrix();
  glMultMatrixf(transformStack[transformLevel].matrix);
}

void Prismel3D::ResetTransformStack() {
  transformLevel = 0;
  transformStack[0].Reset();
}

namespace {

// The matrix a level's operations start from: its parent's composed transform.
void LoadLevelBase(const TransformRecord* stack, int32_t level, float out[16]) {
  if (level > 0)
    std::memcpy(out, stack[level - 1].matrix, sizeof(float) * 16);
  else
    SetIdentityMatrix(out);
}

// Clears the level's valid flag; a composed matrix goes back to the base first,
// so that composing again does not apply the operations twice.
void ReopenLevel(TransformRecord* stack, int32_t level) {
  TransformRecord& record = stack[level];
  if (record.valid != 0) LoadLevelBase(stack, level, record.matrix);
  record.valid = 0;
}

}  // namespace

void Prismel3D::AddRotation(float angle, float x, float y, float z) {
  ReopenLevel(transformStack, transformLevel);
  TransformRecord& level = transformStack[transformLevel];
  if (level.rotationCount >= kTransformOperations) return;
  level.rotations[level.rotationCount++] = TransformRotation{angle, x, y, z};
}

void Prismel3D::AddTransformMatrix(const float m[16]) {
  ReopenLevel(transformStack, transformLevel);
  TransformRecord& level = transformStack[transformLevel];
  if (level.matrixCount >= kTransformOperations) return;
  std::memcpy(level.matrices[level.matrixCount++], m, sizeof(float) * 16);
}

namespace {

// Starts the level again from its base without rotations and matrices; returns it.
TransformRecord& RestartLevel(TransformRecord* stack, int32_t level) {
  TransformRecord& record = stack[level];
  LoadLevelBase(stack, level, record.matrix);
  record.rotationCount = record.matrixCount = 0;
  record.valid = 0;
  return record;
}

}  // namespace

void Prismel3D::SetTranslation(float x, float y, float z) {
  TransformRecord& level = RestartLevel(transformStack, transformLevel);
  level.translation[0] = x, level.translation[1] = y, level.translation[2] = z;
}

void Prismel3D::SetScale(float x, float y, float z) {
  TransformRecord& level = RestartLevel(transformStack, transformLevel);
  level.scale[0] = x, level.scale[1] = y, level.scale[2] = z;
}

void Prismel3D::PushTransform() {
  if (transformLevel >= kTransformLevels - 1) return;
  UpdateTransformMatrix();
  ++transformLevel;
  TransformRecord& level = transformStack[transformLevel];
  level.Reset();
  LoadLevelBase(transformStack, transformLevel, level.matrix);
}

void Prismel3D::PopTransform() {
  if (transformLevel > 0)
    --transformLevel;
  else
    transformStack[0].Reset();
}

// --- camera ---

void LoadLookAtMatrix(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                      float upY, float upZ, float out[16]) {
  const float eye[3] = {eyeX, eyeY, eyeZ};
  const float up[3] = {upX, upY, upZ};
  float z[3] = {eyeX - targetX, eyeY - targetY, eyeZ - targetZ};
  float x[3], y[3];
  // a zero axis (eye on the target, up along the view) stays zero
  auto normalise = [](float v[3]) {
    const float length = std::sqrt(Dot3(v, v));
    if (length != 0.0f)
      for (int k = 0; k < 3; ++k) v[k] /= length;
  };
  normalise(z);
  Cross3(up, z, x);
  normalise(x);
  Cross3(z, x, y);
  normalise(y);
  const float* rows[3] = {x, y, z};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out[column * 4 + row] = rows[row][column];
    out[12 + row] = -Dot3(rows[row], eye);
    out[row * 4 + 3] = 0.0f;
  }
  out[15] = 1.0f;
  glLoadMatrixf(out);
}

void Prismel3D::SetCameraUp(float x, float y, float z) {
  cameraUp[0] = x, cameraUp[1] = y, cameraUp[2] = z;
}

void Prismel3D::SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ) {
  cameraEye[0] = eyeX, cameraEye[1] = eyeY, cameraEye[2] = eyeZ;
  cameraTarget[0] = targetX, cameraTarget[1] = targetY, cameraTarget[2] = targetZ;
  glMatrixMode(GL_MODELVIEW);
  LoadLookAtMatrix(eyeX, eyeY, eyeZ, targetX, targetY, targetZ, cameraUp[0], cameraUp[1], cameraUp[2], viewMatrix);
  ResetTransformStack();
  ExtractFrustumPlanes();
}
