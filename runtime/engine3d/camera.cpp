// The camera's frustum: six planes out of projection x view, and the sphere test
// drawing culls objects with.
#include "runtime/engine3d/camera.h"

#include <cmath>

#include "runtime/engine3d/vector_maths.h"

Camera::Camera() {
  SetIdentityMatrix(projectionMatrix);
  SetIdentityMatrix(viewMatrix);
}

void Camera::ExtractFrustumPlanes() {
  float clip[16];
  MultiplyMatrices(projectionMatrix, viewMatrix, clip);
  auto row = [&](int i, int k) { return clip[k * 4 + i]; };
  // right, left, bottom, top, far, near: row 3 minus or plus rows 0, 1 and 2
  const int rows[6] = {0, 0, 1, 1, 2, 2};
  const float signs[6] = {-1, 1, 1, -1, -1, 1};
  for (int p = 0; p < 6; ++p) {
    float v[4];
    for (int k = 0; k < 4; ++k) v[k] = row(3, k) + signs[p] * row(rows[p], k);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
      for (float& c : v) c /= length;
    frustumPlanes[p] = FrustumPlane{v[0], v[1], v[2], v[3]};
  }
}

int Camera::SphereInFrustum(float x, float y, float z, float radius) const {
  for (const FrustumPlane& plane : frustumPlanes)
    if (plane.a * x + plane.b * y + plane.c * z + plane.d < -radius) return 0;
  return 1;
}
