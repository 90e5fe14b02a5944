// Small f32 vector and matrix helpers of the 3D engine.
#pragma once

inline float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void Cross3(const float a[3], const float b[3], float out[3]) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Divides v by its length; a vector of squared length at most 1e-7 stays as it is.
void NormalizeVec3(float v[3]);
// A unit copy of v, by NormalizeVec3's rule.
inline void NormalizedCopy(const float v[3], float out[3]) {
  out[0] = v[0], out[1] = v[1], out[2] = v[2];
  NormalizeVec3(out);
}
// The point p taken back through the affine column-major matrix m: out = m^-1 p.
// A matrix without an inverse leaves p as it is.
void InverseTransformPoint(const float m[16], const float p[3], float out[3]);

// Column-major 4 x 4 matrices.
void SetIdentityMatrix(float m[16]);
// out = a x b (out may be a or b).
void MultiplyMatrices(const float a[16], const float b[16], float out[16]);
