// Collision geometry: random sphere, box, ray and cone probes against triangles
// checked by sampling the triangle densely (probes near a boundary skipped), the
// plane and polygon helpers' edge cases, and the window projection round trip.
#include "runtime/engine3d/collision_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

constexpr int kSamples = 60;

struct Tri {
  float p[9];
};

// The smallest value f takes over points of the triangle.
double MinOverTriangle(const Tri& t, const std::function<double(const double[3])>& f) {
  double best = 1e30;
  for (int i = 0; i <= kSamples; ++i)
    for (int j = 0; i + j <= kSamples; ++j) {
      const double a = static_cast<double>(i) / kSamples, b = static_cast<double>(j) / kSamples, c = 1 - a - b;
      const double q[3] = {c * t.p[0] + a * t.p[3] + b * t.p[6], c * t.p[1] + a * t.p[4] + b * t.p[7],
                           c * t.p[2] + a * t.p[5] + b * t.p[8]};
      best = std::fmin(best, f(q));
    }
  return best;
}

class Probes : public ::testing::Test {
 protected:
  std::mt19937 random{1234};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  Tri RandomTriangle() {
    Tri t;
    for (float& v : t.p) v = Uniform(-1, 1);
    return t;
  }
  // How many probes were decided (not near a boundary) and how many of them hit.
  int decided = 0, hits = 0;
  void Check(double margin, double tolerance, bool result) {
    if (std::fabs(margin) < tolerance) return;
    ++decided;
    hits += margin < 0;
    EXPECT_EQ(result, margin < 0) << "margin " << margin;
  }
};

TEST_F(Probes, SphereAgainstTriangleMatchesSampling) {
  for (int n = 0; n < 300; ++n) {
    const Tri t = RandomTriangle();
    const float c[3] = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
    const float r = Uniform(0.05f, 0.8f);
    const double margin = MinOverTriangle(t, [&](const double q[3]) {
      return std::sqrt((q[0] - c[0]) * (q[0] - c[0]) + (q[1] - c[1]) * (q[1] - c[1]) + (q[2] - c[2]) * (q[2] - c[2]));
    }) - r;
    Check(margin, 0.05, SphereHitsPolygon(t.p, c, 3, r));
  }
  EXPECT_GT(decided, 200);
  EXPECT_GT(hits, 30);
}

TEST_F(Probes, OrientedBoxAgainstTriangleMatchesSampling) {
  for (int n = 0; n < 300; ++n) {
    const Tri t = RandomTriangle();
    const float c[3] = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
    // a box turned about z, half sizes along its own axes
    const float angle = Uniform(0, 3.14159f), s[3] = {Uniform(0.1f, 0.6f), Uniform(0.1f, 0.6f), Uniform(0.1f, 0.6f)};
    const float u[3] = {std::cos(angle), std::sin(angle), 0}, v[3] = {-std::sin(angle), std::cos(angle), 0};
    const float h1[3] = {u[0] * s[0], u[1] * s[0], 0}, h2[3] = {v[0] * s[1], v[1] * s[1], 0}, h3[3] = {0, 0, s[2]};
    const double margin = MinOverTriangle(t, [&](const double q[3]) {
      const double d[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
      const double a = std::fabs(d[0] * u[0] + d[1] * u[1]) - s[0];
      const double b = std::fabs(d[0] * v[0] + d[1] * v[1]) - s[1];
      return std::fmax(a, std::fmax(b, std::fabs(d[2]) - s[2]));
    });
    Check(margin, 0.05, BoxHitsTriangle(c, h1, h2, h3, t.p, t.p + 3, t.p + 6));
  }
  EXPECT_GT(decided, 200);
  EXPECT_GT(hits, 30);
}

TEST_F(Probes, ConeAgainstTriangleMatchesSampling) {
  for (int n = 0; n < 300; ++n) {
    const Tri t = RandomTriangle();
    const float apex[3] = {Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2)};
    float axis[3] = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length < 0.1f) continue;
    for (float& a : axis) a /= length;
    const float half = Uniform(0.1f, 1.0f);
    // the angle between axis and a point, less the half angle
    const double margin = MinOverTriangle(t, [&](const double q[3]) {
      const double w[3] = {q[0] - apex[0], q[1] - apex[1], q[2] - apex[2]};
      const double l = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      if (l < 1e-9) return -1.0;
      const double cosine = (w[0] * axis[0] + w[1] * axis[1] + w[2] * axis[2]) / l;
      return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) - half;
    });
    Check(margin, 0.03, ConeHitsTriangle(axis, apex, std::cos(half), t.p, t.p + 3, t.p + 6));
  }
  EXPECT_GT(decided, 200);
  EXPECT_GT(hits, 30);
}

TEST_F(Probes, RayParameterReachesTheTrianglePlaneInside) {
  for (int n = 0; n < 300; ++n) {
    const Tri t = RandomTriangle();
    const float p0[3] = {Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2)};
    // aim at a point chosen by barycentric weights; outside when one is negative
    const float a = Uniform(-0.3f, 1), b = Uniform(-0.3f, 1), c = 1 - a - b;
    const float target[3] = {c * t.p[0] + a * t.p[3] + b * t.p[6], c * t.p[1] + a * t.p[4] + b * t.p[7],
                             c * t.p[2] + a * t.p[5] + b * t.p[8]};
    const float p1[3] = {p0[0] + (target[0] - p0[0]) * 0.5f, p0[1] + (target[1] - p0[1]) * 0.5f,
                         p0[2] + (target[2] - p0[2]) * 0.5f};
    const float inside = std::fmin(a, std::fmin(b, c));
    if (std::fabs(inside) < 0.02f) continue;
    const float r = IntersectRayTriangle(t.p, p0, p1);
    if (inside > 0)
      EXPECT_NEAR(r, 2.0f, 0.01f);
    else
      EXPECT_EQ(r, 0.0f);
  }
}

TEST(CollisionGeometry, PlanesPolygonsAndBoxesAtTheirEdges) {
  const float square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float centre[3] = {0.5f, 0.5f, 0}, corner[3] = {1, 1, 0};
  EXPECT_TRUE(PointInPolygon(centre, square, 4));
  EXPECT_FALSE(PointInPolygon(corner, square, 4));
  EXPECT_FALSE(PointInPolygon(centre, square, 0));

  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float above[3] = {0.2f, 0.2f, 1}, onPlane[3] = {0.2f, 0.2f, 0}, below[3] = {0.2f, 0.2f, -1};
  EXPECT_FALSE(IntersectSegmentTriangle(tri, above, onPlane, 3));
  EXPECT_TRUE(IntersectSegmentTriangle(tri, above, below, 3));
  // on the edge s + t = 1, and behind the start point
  const float edgeTop[3] = {0.5f, 0.5f, 1}, edgeBottom[3] = {0.5f, 0.5f, -1};
  EXPECT_FLOAT_EQ(IntersectRayTriangle(tri, edgeTop, edgeBottom), 0.5f);
  const float farther[3] = {0.2f, 0.2f, 2};
  EXPECT_FLOAT_EQ(IntersectRayTriangle(tri, above, farther), -1.0f);

  const float up[3] = {0, 0, 1}, origin[3] = {0, 0, 0}, at[3] = {0, 0, 0.5f};
  float dist = 0;
  EXPECT_EQ(ClassifySpherePlane(at, up, origin, 0.5f, &dist), 0);
  EXPECT_FLOAT_EQ(dist, 0.5f);
  EXPECT_EQ(ClassifySpherePlane(at, up, origin, 0.6f, &dist), 1);
  EXPECT_EQ(ClassifySpherePlane(at, up, origin, 0.4f, &dist), 2);

  // the sphere beside an edge's middle touches it; beyond its end it does not
  const float beside[3] = {0.5f, -0.3f, 0}, beyond[3] = {1.5f, -0.3f, 0};
  EXPECT_TRUE(SphereTouchesEdges(beside, tri, 3, 0.31f));
  EXPECT_FALSE(SphereTouchesEdges(beyond, tri, 3, 0.31f));

  const float inside[3] = {0.1f, 0.2f, 0.3f}, outside[3] = {2, 0, 0};
  EXPECT_TRUE(SphereBoxOverlap(inside, 0, 1, 1, 1));
  EXPECT_TRUE(SphereBoxOverlap(outside, 1, 1, 1, 1));
  EXPECT_FALSE(SphereBoxOverlap(outside, 0.99f, 1, 1, 1));

  // a box beside a triangle far from the origin, inside the triangle's box of corners but off its plane
  const float a[3] = {10, 10, 10}, b[3] = {12, 10, 10}, c[3] = {10, 12, 10};
  const float boxCentre[3] = {10.5f, 10.5f, 10.5f}, h1[3] = {0.2f, 0, 0}, h2[3] = {0, 0.2f, 0}, h3[3] = {0, 0, 0.2f};
  EXPECT_FALSE(BoxHitsTriangle(boxCentre, h1, h2, h3, a, b, c));
}

TEST(CollisionGeometry, ProjectAndUnprojectRoundTrip) {
  // a perspective of 60 degrees at aspect 4:3, near 1, far 100, the camera at (1, 2, 10) looking down -z
  const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
  const float projection[16] = {f * 0.75f, 0, 0, 0, 0, f, 0, 0, 0, 0, -101.0f / 99, -1, 0, 0, -200.0f / 99, 0};
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -10, 1};
  const int32_t viewport[4] = {0, 0, 640, 480};
  const float points[3][3] = {{1, 2, 0}, {-3, 1.5f, -4}, {4, -2, 5}};
  for (const auto& p : points) {
    float wx, wy, wz, x, y, z;
    ASSERT_TRUE(ProjectPoint(p[0], p[1], p[2], &wx, &wy, &wz, viewport, projection, view));
    ASSERT_TRUE(UnprojectPoint(wx, 480 - wy, wz, &x, &y, &z, viewport, projection, view));
    EXPECT_NEAR(x, p[0], 1e-3);
    EXPECT_NEAR(y, p[1], 1e-3);
    EXPECT_NEAR(z, p[2], 1e-3);
  }
  float wx = 7, wy = 7, wz = 7;
  EXPECT_FLOAT_EQ((ProjectPoint(1, 2, 0, &wx, &wy, &wz, viewport, projection, view), wx), 320.0f);
  EXPECT_FLOAT_EQ(wy, 240.0f);
  const float zero[16] = {};
  wx = 7;
  EXPECT_FALSE(ProjectPoint(1, 2, 3, &wx, &wy, &wz, viewport, zero, view));
  EXPECT_EQ(wx, 7.0f);
}

}  // namespace
