// The vector helpers of vector_maths.h that are not inline.
#include "runtime/engine3d/vector_maths.h"

#include <cmath>
#include <cstring>

// Matrix and vector arithmetic on plain float arrays, without shared state. The inverse takes the
// translation off the point first, then applies the adjugate of the 3 x 3 part divided by its
// determinant.
void InverseTransformPoint(const float m[16], const float p[3], float out[3]) {
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
  const float det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  const float q[3] = {p[0] - m[12], p[1] - m[13], p[2] - m[14]};
  // Guards the division below; a uniform scale of 1e-7 has determinant 1e-21 and counts as having
  // no inverse.
  if (std::fabs(det) < 1e-20f) {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    return;
  }
  const float inv = 1.0f / det;
  out[0] = inv * ((e * k - f * h) * q[0] - (b * k - c * h) * q[1] + (b * f - c * e) * q[2]);
  out[1] = inv * (-(d * k - f * g) * q[0] + (a * k - c * g) * q[1] - (a * f - c * d) * q[2]);
  out[2] = inv * ((d * h - e * g) * q[0] - (a * h - b * g) * q[1] + (a * e - b * d) * q[2]);
}

void NormalizeVec3(float v[3]) {
  const double squared = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                         static_cast<double>(v[2]) * v[2];
  // The limit is a length of about 0.000316; it also keeps a zero vector from being divided by
  // zero.
  if (squared <= 1e-7) return;
  const float length = static_cast<float>(std::sqrt(squared));
  for (int k = 0; k < 3; ++k) v[k] /= length;
}

void SetIdentityMatrix(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MultiplyMatrices(const float a[16], const float b[16], float out[16]) {
  // The result is gathered apart because callers such as Compose pass the same matrix as a and
  // out.
  float product[16];
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      product[column * 4 + row] = sum;
    }
  std::memcpy(out, product, sizeof product);
}
