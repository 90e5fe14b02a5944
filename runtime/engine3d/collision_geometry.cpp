// Collision geometry: intermediate values in double precision, results stored
// back to floats.
#include "runtime/engine3d/collision_geometry.h"

#include <cmath>
#include <initializer_list>

namespace {

// Tests whether and where simple shapes meet, and maps points between object and window
// coordinates. Float vectors are loaded into V, worked on in double and narrowed again for
// results. The segment and sphere tests take a polygon's plane from PlaneNormal, find a point on
// it, and let PointInPolygon decide whether that point lies within the outline. The box test looks
// for a separating axis, while the cone test tries vertices, then edges, then the face. No state
// is kept between calls, so they may come in any order.
struct V {
  double x, y, z;
};

V Load(const float* p) { return V{p[0], p[1], p[2]}; }
V operator-(V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return V{a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(V a, double s) { return V{a.x * s, a.y * s, a.z * s}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The length guard: squared lengths up to 1e-7 count as 0.
double GuardedLength(V v) {
  const double squared = Dot(v, v);
  return squared > 1e-7 ? std::sqrt(squared) : 0.0;
}

// A vector the length guard counts as 0 comes back unchanged, not as a unit vector, so nothing is
// divided by a length near 0.
V Normalised(V v) {
  const double length = GuardedLength(v);
  return length == 0.0 ? v : v * (1.0 / length);
}

void Store(V v, float out[3]) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

// The normal (T2 - T0) x (T1 - T0) of the first three vertices, normalised.
V PlaneNormal(const float* t) {
  const V t0 = Load(t);
  return Normalised(Cross(Load(t + 6) - t0, Load(t + 3) - t0));
}

// Projects box and triangle onto the axis: the box covers centre - r to centre + r, the triangle
// lo to hi, and a gap between the two proves they don't meet. The axis needn't be of unit length,
// since both intervals scale alike. The comparisons are strict, so touching isn't a gap, and a
// zero axis, where everything projects to 0, never separates.
bool Separates(V axis, V c, V h1, V h2, V h3, V t0, V t1, V t2) {
  const double r = std::fabs(Dot(h1, axis)) + std::fabs(Dot(h2, axis)) + std::fabs(Dot(h3, axis));
  const double p0 = Dot(t0, axis), p1 = Dot(t1, axis), p2 = Dot(t2, axis);
  const double lo = std::fmin(p0, std::fmin(p1, p2)), hi = std::fmax(p0, std::fmax(p1, p2));
  const double centre = Dot(c, axis);
  return hi < centre - r || lo > centre + r;
}

// Whether a point at w from the apex lies inside the cone (its single side).
bool InsideCone(V axis, V w, double cos2) {
  // The angle test without a root or an arccosine: axis.w >= |w| cos, squared. Squaring would also
  // admit the mirrored cone behind the apex, which along >= 0 shuts out. The axis must be of unit
  // length; the apex itself counts as inside.
  const double along = Dot(axis, w);
  return along >= 0 && along * along - Dot(w, w) * cos2 >= 0;
}

// Points a + s (b - a), s in [0, 1], on the cone's surface: the roots of
// (axis.w)^2 - |w|^2 cos2 = 0 on the cone's side.
bool EdgeHitsCone(V axis, V apex, double cos2, V a, V b) {
  const V w = a - apex, e = b - a;
  const double ae = Dot(axis, e), aw = Dot(axis, w);
  const double qa = ae * ae - Dot(e, e) * cos2;
  const double qb = 2 * (aw * ae - Dot(w, e) * cos2);
  const double qc = aw * aw - Dot(w, w) * cos2;
  // With qa >= 0 the quadratic doesn't bulge upward, so an edge whose ends are both below 0
  // (outside the cone and its mirror image) has no root between them. The caller has already ruled
  // out ends inside the cone. Returning here also keeps the divisions by 2 qa away from 0.
  if (qa >= 0) return false;
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  for (double s : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
    if (s < 0 || s > 1) continue;
    // The squared equation has roots on the mirrored cone too; only a point in front of the apex
    // counts.
    if (aw + s * ae >= 0) return true;
  }
  return false;
}

}  // namespace

// Treats p0 and p1 as an endless line, so the point may lie beyond either end. With n = (0, 0, 1),
// d = -2, p0 = (0, 0, 5) and p1 at the origin, u is (0, 0, -1), e is -1 and t is 3, which gives
// (0, 0, 2).
void IntersectLinePlane(float out[3], const float n[3], const float p0[3], const float p1[3], float d) {
  const V start = Load(p0), normal = Load(n);
  const V u = Normalised(Load(p1) - start);
  const double e = Dot(normal, u);
  // A line parallel to the plane, or p0 equal to p1, has no single crossing; the start point is
  // handed back instead.
  if (e == 0.0) {
    Store(start, out);
    return;
  }
  const double t = -(Dot(normal, start) + d) / e;
  Store(start + u * t, out);
}

// Adds up the angles under which the point sees each edge. Inside a convex outline they make a
// full turn, outside less: the centre of a square sees four right angles, about 6.283, which
// passes the limit of 6.2203536, some 99% of 2 pi. The angles carry no sign, so the test is
// dependable for convex outlines only.
bool PointInPolygon(const float p[3], const float* vertices, int32_t count) {
  if (count <= 0) return false;
  const V point = Load(p);
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = (i + 1) % count;
    const V a = Load(vertices + 3 * i) - point, b = Load(vertices + 3 * j) - point;
    const double lengths = GuardedLength(a) * GuardedLength(b);
    // GuardedLength gives 0 for a vertex at the point itself; such an edge has no angle and is
    // skipped.
    if (lengths > 1e-8) {
      double cosine = Dot(a, b) / lengths;
      // Rounding can push the quotient just past 1 or -1, where acos gives NaN and would spoil the
      // whole sum.
      cosine = cosine > 1 ? 1 : cosine < -1 ? -1 : cosine;
      sum += static_cast<float>(std::acos(cosine));
    }
  }
  return sum >= 6.2203536f;
}

// The plane comes from the first three vertices and the outline from all count of them, so a flat
// polygon works as well as a triangle.
bool IntersectSegmentTriangle(const float* triangle, const float p0[3], const float p1[3], int32_t count) {
  const V n = PlaneNormal(triangle);
  const double d = -Dot(n, Load(triangle));
  const double s0 = Dot(n, Load(p0)) + d, s1 = Dot(n, Load(p1)) + d;
  // This has to come before IntersectLinePlane, which would also find crossings outside the
  // segment. Vertices in one line give a zero normal, hence a product of 0 and no hit.
  if (s0 * s1 >= 0) return false;
  float normal[3], point[3];
  Store(n, normal);
  IntersectLinePlane(point, normal, p0, p1, static_cast<float>(d));
  return PointInPolygon(point, triangle, count);
}

int ClassifySpherePlane(const float c[3], const float n[3], const float p[3], float r, float* dist) {
  const V normal = Load(n);
  // The signed distance of the centre from the plane through p, provided n is of unit length. With
  // r = 2, a distance of 1.5 gives 1, 3 gives 2, and -3 gives 0; exactly 2 also gives 0.
  const float d = static_cast<float>(Dot(normal, Load(c)) - Dot(normal, Load(p)));
  if (dist) *dist = d;
  if (std::fabs(d) < r) return 1;
  return d > r ? 2 : 0;
}

bool SphereTouchesEdges(const float c[3], const float* vertices, int32_t count, float r) {
  const V centre = Load(c);
  for (int32_t i = 0; i < count; ++i) {
    const V a = Load(vertices + 3 * i), b = Load(vertices + 3 * ((i + 1) % count));
    // the closest point of the segment: the projection clamped to its ends
    const V e = b - a;
    const double squared = Dot(e, e);
    V closest = a;
    // An edge of practically no length keeps its first vertex as the closest point, which avoids
    // dividing by 0.
    if (squared >= 1e-16) {
      double s = Dot(centre - a, e) / squared;
      s = s < 0 ? 0 : s > 1 ? 1 : s;
      closest = a + e * s;
    }
    const V gap = centre - closest;
    // Strictly less: a sphere that just touches the edge doesn't count, nor does one of radius 0.
    if (std::sqrt(Dot(gap, gap)) < r) return true;
  }
  return false;
}

bool SphereHitsPolygon(const float* polygon, const float c[3], int32_t count, float r) {
  if (count < 3) return false;
  const V n = PlaneNormal(polygon);
  const float dist = static_cast<float>(Dot(n, Load(c)) - Dot(n, Load(polygon)));
  // Written as a negation so that a NaN distance is rejected too.
  if (!(std::fabs(dist) < r)) return false;
  float q[3];
  // Drops the centre onto the plane; the signed distance makes this work from either side.
  Store(Load(c) - n * dist, q);
  if (PointInPolygon(q, polygon, count)) return true;
  // The centre may project outside the outline while the sphere still reaches over its border.
  return SphereTouchesEdges(c, polygon, count, r);
}

// Finds where the line meets the plane, then writes that point as t0 + s u + t v and accepts s >=
// 0, t >= 0, s + t <= 1. For the triangle (0,0,0), (1,0,0), (0,1,0) and a line from (0.25, 0.25,
// 2) to (0.25, 0.25, 1), a = -2 and b = -1 give r = 2, with s = t = 0.25. The result isn't limited
// to 1, so hits beyond p1 count.
float IntersectRayTriangle(const float* triangle, const float p0[3], const float p1[3]) {
  const V t0 = Load(triangle);
  const V u = Load(triangle + 3) - t0, v = Load(triangle + 6) - t0;
  const V n = Cross(u, v);
  // A triangle without area has no plane. Past this check D, which equals -|n|^2, is nonzero apart
  // from rounding.
  if (n.x == 0 && n.y == 0 && n.z == 0) return 0.0f;
  const V start = Load(p0), d = Load(p1) - start;
  const double a = -Dot(n, start - t0), b = Dot(n, d);
  if (b == 0.0) return 0.0f;
  const double r = a / b;
  const V w = start + d * r - t0;
  const double uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v), wu = Dot(w, u), wv = Dot(w, v);
  const double D = uv * uv - uu * vv;
  const double s = (uv * wv - vv * wu) / D;
  if (s < 0 || s > 1) return 0.0f;
  const double t = (uv * wu - uu * wv) / D;
  if (t < 0 || s + t > 1) return 0.0f;
  return static_cast<float>(r);
}

// Separating axis test over 13 axes: three box directions, the triangle's normal and nine cross
// products of box directions with edges. One gap settles it; no gap on any of them means the
// shapes meet. h1, h2 and h3 are the box's half extents as vectors and must be perpendicular to
// each other, as they also serve as its face normals.
bool BoxHitsTriangle(const float c[3], const float h1[3], const float h2[3], const float h3[3], const float t0[3],
                     const float t1[3], const float t2[3]) {
  const V centre = Load(c), a1 = Load(h1), a2 = Load(h2), a3 = Load(h3);
  const V p0 = Load(t0), p1 = Load(t1), p2 = Load(t2);
  const V edges[3] = {p1 - p0, p2 - p1, p0 - p2};
  auto separates = [&](V axis) { return Separates(axis, centre, a1, a2, a3, p0, p1, p2); };
  for (V axis : {a1, a2, a3})
    if (separates(axis)) return false;
  // the triangle's own normal
  if (separates(Cross(edges[0], edges[1]))) return false;
  // A box direction parallel to an edge gives a zero axis, which Separates never takes for a gap.
  for (V h : {a1, a2, a3})
    for (V e : edges)
      if (separates(Cross(h, e))) return false;
  return true;
}

bool ConeHitsTriangle(const float axis[3], const float apex[3], float cosine, const float t0[3], const float t1[3],
                      const float t2[3]) {
  const V a = Load(axis), top = Load(apex);
  const double cos2 = static_cast<double>(cosine) * cosine;
  const V t[3] = {Load(t0), Load(t1), Load(t2)};
  int marks = 0;
  for (int i = 0; i < 3; ++i) {
    const V w = t[i] - top;
    if (InsideCone(a, w, cos2)) return true;
    // Bit i marks vertex i as level with or in front of the apex. If only vertex 1 is, marks is 2:
    // edges 0-1 and 1-2 are tested through masks 3 and 6, and edge 0-2 is skipped through mask 5.
    if (Dot(a, w) >= 0) marks |= 1 << i;
  }
  if (marks == 0) return false;
  if ((marks & 3) && EdgeHitsCone(a, top, cos2, t[0], t[1])) return true;
  if ((marks & 5) && EdgeHitsCone(a, top, cos2, t[0], t[2])) return true;
  if ((marks & 6) && EdgeHitsCone(a, top, cos2, t[1], t[2])) return true;
  // the axis itself passing through the face
  const V n = Cross(t[1] - t[0], t[2] - t[0]);
  // With vertices and edges ruled out, the cone can only pass through the middle of the face, and
  // then its axis does too.
  const double facing = Dot(n, a);
  if (facing == 0) return false;
  const double s = Dot(n, t[0] - top) / facing;
  if (s < 0) return false;
  const V hit = top + a * s;
  const double d0 = Dot(Cross(t[1] - t[0], hit - t[0]), n);
  const double d1 = Dot(Cross(t[2] - t[1], hit - t[1]), n);
  const double d2 = Dot(Cross(t[0] - t[2], hit - t[2]), n);
  // Reversing the vertex order flips n and the cross products together, so the signs hold for
  // either winding.
  return d0 >= 0 && d1 >= 0 && d2 >= 0;
}

// Sums the squared distance from p to the box axis by axis; an axis on which p lies within the box
// adds nothing. With half extents of 1, p = (3, 0, -2) gives 4 + 0 + 1 = 5, so the sphere overlaps
// from a squared radius of 5 up, touching included. p must be given in the box's own axes.
bool SphereBoxOverlap(const float p[3], float radiusSquared, float hx, float hy, float hz) {
  const double h[3] = {hx, hy, hz};
  double s = 0;
  for (int i = 0; i < 3; ++i) {
    if (p[i] < -h[i]) s += (p[i] + h[i]) * (p[i] + h[i]);
    else if (p[i] > h[i]) s += (p[i] - h[i]) * (p[i] - h[i]);
  }
  return s <= radiusSquared;
}

bool ProjectPoint(float x, float y, float z, float* wx, float* wy, float* wz, const int32_t viewport[4],
                  const float projection[16], const float view[16]) {
  const double in[4] = {x, y, z, 1};
  double eye[4], clip[4];
  for (int row = 0; row < 4; ++row)
    eye[row] = view[row] * in[0] + view[4 + row] * in[1] + view[8 + row] * in[2] + view[12 + row] * in[3];
  for (int row = 0; row < 4; ++row)
    clip[row] = projection[row] * eye[0] + projection[4 + row] * eye[1] + projection[8 + row] * eye[2] +
                projection[12 + row] * eye[3];
  // Only a w of exactly 0 is refused; a negative w is divided like any other and the call returns
  // true.
  if (clip[3] == 0.0) return false;
  const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  // In a viewport of 0, 0, 640, 480 the normalised point (0, 0.5, 0) lands at x = 320, y = 480 -
  // 360 = 120, depth 0.5.
  const double vx = viewport[0], vy = viewport[1], vw = viewport[2], vh = viewport[3];
  *wx = static_cast<float>(vx + vw * (1 + nx) / 2);
  *wy = static_cast<float>(vh - (vy + vh * (1 + ny) / 2));
  *wz = static_cast<float>((1 + nz) / 2);
  return true;
}

namespace {

// The inverse of m by cofactors; a determinant of 0 gives the identity.
void InvertMatrix(const double m[16], double out[16]) {
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The determinant reuses the cofactors just computed. Everything read from m is read before out
  // is written, so both may be the same array.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  for (int i = 0; i < 16; ++i) out[i] = det == 0.0 ? (i % 5 == 0 ? 1.0 : 0.0) : inv[i] / det;
}

}  // namespace

// Inverts projection x view in one go and sends the normalised window point back through it. To
// undo ProjectPoint, pass viewport[3] - wy as y, since the two count y in opposite directions.
bool UnprojectPoint(float wx, float wy, float wz, float* x, float* y, float* z, const int32_t viewport[4],
                    const float projection[16], const float view[16]) {
  double product[16], inverse[16];
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(projection[4 * k + row]) * view[4 * column + k];
      product[4 * column + row] = sum;
    }
  InvertMatrix(product, inverse);
  // The viewport's width and height must be nonzero. In a 640 x 480 viewport at 0, 0 the window
  // point (320, 360) becomes (0, 0.5).
  const double in[4] = {2.0 * (wx - viewport[0]) / viewport[2] - 1, 2.0 * (wy - viewport[1]) / viewport[3] - 1,
                        2.0 * wz - 1, 1};
  double out[4];
  for (int row = 0; row < 4; ++row)
    out[row] = inverse[row] * in[0] + inverse[4 + row] * in[1] + inverse[8 + row] * in[2] + inverse[12 + row] * in[3];
  // A singular product was replaced by the identity, which leaves w at 1: the call then returns
  // true with the normalised coordinates themselves.
  if (out[3] == 0.0) return false;
  *x = static_cast<float>(out[0] / out[3]);
  *y = static_cast<float>(out[1] / out[3]);
  *z = static_cast<float>(out[2] / out[3]);
  return true;
}
