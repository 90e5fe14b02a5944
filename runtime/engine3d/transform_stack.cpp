// The transform stack: each level's operations composed lazily into its matrix
// (base x matrices x translation x rotations, last added first, x scale).
#include "runtime/engine3d/transform_stack.h"

#include <cmath>
#include <cstring>

#include "runtime/engine3d/vector_maths.h"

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

// --- levels ---

void TransformRecord::Reset() {
  matrixCount = 0;
  rotationCount = 0;
  scale[0] = scale[1] = scale[2] = 1.0f;
  translation[0] = translation[1] = translation[2] = 0.0f;
  SetIdentityMatrix(matrix);
  valid = 1;
}

TransformStack::TransformStack() {
  for (TransformRecord& record : levels) {
    record = TransformRecord{};
    record.Reset();
  }
}

void TransformStack::Compose() {
  TransformRecord& record = Current();
  if (record.valid != 0) return;
  float* a = record.matrix;
  for (int32_t k = 0; k < record.matrixCount; ++k) MultiplyMatrices(a, record.matrices[k], a);
  const float* t = record.translation;
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) {
    float translation[16];
    SetIdentityMatrix(translation);
    translation[12] = t[0], translation[13] = t[1], translation[14] = t[2];
    MultiplyMatrices(a, translation, a);
  }
  for (int32_t r = record.rotationCount - 1; r >= 0; --r) {
    float rotation[16];
    if (RotationMatrix(record.rotations[r], rotation)) MultiplyMatrices(a, rotation, a);
  }
  const float* s = record.scale;
  if (s[0] != 1 || s[1] != 1 || s[2] != 1) {
    float scale[16];
    SetIdentityMatrix(scale);
    scale[0] = s[0], scale[5] = s[1], scale[10] = s[2];
    MultiplyMatrices(a, scale, a);
  }
  record.valid = 1;
}

void TransformStack::Reset() {
  level = 0;
  levels[0].Reset();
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

// Starts the level again from its base without rotations and matrices; returns it.
TransformRecord& RestartLevel(TransformRecord* stack, int32_t level) {
  TransformRecord& record = stack[level];
  LoadLevelBase(stack, level, record.matrix);
  record.rotationCount = record.matrixCount = 0;
  record.valid = 0;
  return record;
}

}  // namespace

// --- operations on the current level ---

void TransformStack::AddRotation(float angle, float x, float y, float z) {
  ReopenLevel(levels, level);
  TransformRecord& record = Current();
  if (record.rotationCount >= kTransformOperations) return;
  record.rotations[record.rotationCount++] = TransformRotation{angle, x, y, z};
}

void TransformStack::AddMatrix(const float m[16]) {
  ReopenLevel(levels, level);
  TransformRecord& record = Current();
  if (record.matrixCount >= kTransformOperations) return;
  std::memcpy(record.matrices[record.matrixCount++], m, sizeof(float) * 16);
}

void TransformStack::SetTranslation(float x, float y, float z) {
  TransformRecord& record = RestartLevel(levels, level);
  record.translation[0] = x, record.translation[1] = y, record.translation[2] = z;
}

void TransformStack::SetScale(float x, float y, float z) {
  TransformRecord& record = RestartLevel(levels, level);
  record.scale[0] = x, record.scale[1] = y, record.scale[2] = z;
}

void TransformStack::Push() {
  if (level >= kTransformLevels - 1) return;
  Compose();
  ++level;
  TransformRecord& record = Current();
  record.Reset();
  LoadLevelBase(levels, level, record.matrix);
}

void TransformStack::Pop() {
  if (level > 0)
    --level;
  else
    levels[0].Reset();
}
