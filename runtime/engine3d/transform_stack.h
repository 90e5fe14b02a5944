// TransformStack: the engine's 16 levels of placement. A level holds operations
// (matrices, a translation, up to 16 rotations, a scale) composed lazily into
// its matrix the first time a draw or a probe needs it. Pure arithmetic: GL is
// left to the engine front.
#pragma once
#include <cstdint>

constexpr int kTransformLevels = 16;
constexpr int kTransformOperations = 16;  // rotations and matrices a level holds at most

struct TransformRotation {
  float angle;  // degrees
  float x, y, z;
};

// One level of the transform stack: operations composed into matrix lazily.
struct TransformRecord {
  int32_t matrixCount;
  int32_t rotationCount;
  TransformRotation rotations[kTransformOperations];
  float scale[3];
  float translation[3];
  float matrices[kTransformOperations][16];  // column-major
  float matrix[16];  // the base matrix while valid is 0, the composed transform once it is 1
  int32_t valid;

  // Identity, no operations, composed.
  void Reset();
};

// Invariant: levels[level] is the current level, 0 <= level < kTransformLevels;
// a level whose valid flag is 0 holds its base (the parent's composed matrix,
// identity at level 0) in matrix.
class TransformStack {
 public:
  TransformStack();

  TransformRecord& Current() { return levels[level]; }
  const TransformRecord& Current() const { return levels[level]; }
  // Composes the current level when it is not composed yet.
  void Compose();
  // Level 0 as identity, every level above dropped.
  void Reset();
  // Operations on the current level; more than 16 rotations or matrices are ignored.
  void AddRotation(float angle, float x, float y, float z);
  void AddMatrix(const float m[16]);
  // Both restart the level from its parent's transform, keeping the other one's value.
  void SetTranslation(float x, float y, float z);
  void SetScale(float x, float y, float z);
  // A new level on top of the composed current one; nothing at the top level.
  void Push();
  // Back to the level below; level 0 is reset instead.
  void Pop();

  TransformRecord levels[kTransformLevels];
  int32_t level = 0;
};
