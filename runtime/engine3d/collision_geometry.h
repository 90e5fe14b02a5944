// 3D geometry of the collision and picking tests: line and plane, point in
// polygon, spheres, rays, oriented boxes and cones against triangles, and the
// window projection. Vectors are three floats; matrices column-major.
#pragma once
#include <cstdint>

void IntersectLinePlane(float out[3], const float n[3], const float p0[3], const float p1[3], float d);
// Angle-sum test; the point is meant to lie in the polygon's plane.
bool PointInPolygon(const float p[3], const float* vertices, int32_t count);
// A segment whose end lies on the plane, or whose ends are on one side, misses.
bool IntersectSegmentTriangle(const float* triangle, const float p0[3], const float p1[3], int32_t count);
// 1 crossing (|dist| < r), 2 in front (dist > r), 0 otherwise.
int ClassifySpherePlane(const float c[3], const float n[3], const float p[3], float r, float* dist);
bool SphereTouchesEdges(const float c[3], const float* vertices, int32_t count, float r);
bool SphereHitsPolygon(const float* polygon, const float c[3], int32_t count, float r);
// The line parameter of the hit along p1 - p0 (negative behind p0); 0 for none.
float IntersectRayTriangle(const float* triangle, const float p0[3], const float p1[3]);
bool BoxHitsTriangle(const float c[3], const float h1[3], const float h2[3], const float h3[3], const float t0[3],
                     const float t1[3], const float t2[3]);
// A single-sided cone of unbounded length; axis of unit length.
bool ConeHitsTriangle(const float axis[3], const float apex[3], float cosine, const float t0[3], const float t1[3],
                      const float t2[3]);
// A box centred at the origin with half extents hx, hy, hz.
bool SphereBoxOverlap(const float p[3], float radiusSquared, float hx, float hy, float hz);
// Window y grows downward; false (nothing written) when w is 0.
bool ProjectPoint(float x, float y, float z, float* wx, float* wy, float* wz, const int32_t viewport[4],
                  const float projection[16], const float view[16]);
// Window y grows upward; false (nothing written) when w is 0.
bool UnprojectPoint(float wx, float wy, float wz, float* x, float* y, float* z, const int32_t viewport[4],
                    const float projection[16], const float view[16]);
