// Object collision and picking: sphere, box, ray and cone probes taken into an
// object's own space (the current transform level) and tested against the
// triangles of one frame; the triangle found is kept for picking.
#include <cmath>

#include "runtime/engine3d/collision_geometry.h"
#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/vector_maths.h"

// Answers hit tests by carrying the probe into the object's space with the inverse of the current
// transform level, so no mesh vertex has to be transformed. The object versions check the slot
// number and run the surface version over the slot's surfaces. Sphere, box and cone are first held
// against the frame's bounding sphere, while the ray goes straight to the triangles. LastHit is
// shared by all callers: the surface probes for sphere, box and ray reset it on entry, so read it
// before the next probe.
int32_t LastHit = -1;

// Integer division drops the fraction: LastHit 12 gives face 4, and -1 gives 0, the same answer as
// triangle 0.
int32_t LastHitFace() { return LastHit / 3; }

namespace {

// Rᵀ (p - t) for a point, Rᵀ v for a direction (w 0): the rigid inverse of the level's matrix.
void ToObjectSpace(const float m[16], const float p[3], float w, float out[3]) {
  // The translation sits in elements 12 to 14 and counts only when w is 1. With a translation of
  // (5, 0, 0) and no rotation, the point (7, 0, 0) becomes (2, 0, 0), while a direction stays as
  // it is.
  const float q[3] = {p[0] - w * m[12], p[1] - w * m[13], p[2] - w * m[14]};
  // Each output is a dot product with one column of the matrix, which is multiplication by the
  // transpose. That equals the inverse only while the three axes are unit length and
  // perpendicular.
  for (int i = 0; i < 3; ++i) out[i] = m[4 * i] * q[0] + m[4 * i + 1] * q[1] + m[4 * i + 2] * q[2];
}

// The composed transform a probe works in, brought up to date first.
const float* ProbeTransform(Prismel3D& engine) {
  // Without this the probe could read a matrix that lacks the latest operations on the level.
  engine.UpdateTransformMatrix();
  return engine.transforms.levels[engine.transforms.level].matrix;
}

const MeshFrame* UsableFrame(const MeshObjectX& surface, int32_t frame) {
  if (frame < 0 || frame >= surface.frames.count) return nullptr;
  const MeshFrame& f = surface.frames.data[frame];
  // At least one whole triangle is guaranteed to callers, so they may read triangles.data[0]
  // unchecked.
  return f.triangles.count >= 3 ? &f : nullptr;
}

float DistanceSquared(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Dot3(d, d);
}

float Length(const float v[3]) { return std::sqrt(Dot3(v, v)); }

// The triangle k of a frame as nine floats.
void TriangleAt(const MeshFrame& f, int32_t k, float out[9]) {
  // Corners are stored one after another, so t, t + 3 and t + 6 are the three vertices.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) out[3 * j + i] = f.triangles.data[3 * k + j].position[i];
}

}  // namespace

bool Prismel3D::CollideSurfaceSphere(MeshObjectX& surface, int32_t frame, float radius, const float centre[3]) {
  LastHit = -1;
  const MeshFrame* f = UsableFrame(surface, frame);
  if (!f) return false;
  UpdateTransformMatrix();
  float c[3];
  ToObjectSpace(transforms.Current().matrix, centre, 1, c);
  // Relies on centre and radius matching the present triangles; stale values would discard real
  // hits. With radii 1 and 4, a squared centre distance of 26 exceeds 25 and ends the test.
  const float reach = radius + f->radius;
  if (reach * reach < DistanceSquared(c, f->centre)) return false;
  if (DistanceSquared(f->triangles.data[0].position, c) <= radius * radius) return true;
  float t[9];
  for (int32_t k = 0; k < f->triangles.count / 3; ++k) {
    TriangleAt(*f, k, t);
    // The first hit in list order wins, which need not be the nearest triangle.
    if (SphereHitsPolygon(t, c, 3, radius)) {
      LastHit = 3 * k;
      return true;
    }
  }
  return false;
}

bool Prismel3D::CollideSurfaceBox(MeshObjectX& surface, int32_t frame, const float centre[3], const float h1[3],
                                  const float h2[3], const float h3[3]) {
  LastHit = -1;
  const MeshFrame* f = UsableFrame(surface, frame);
  if (!f) return false;
  const float* m = ProbeTransform(*this);
  float c[3], a1[3], a2[3], a3[3];
  ToObjectSpace(m, centre, 1, c);
  // Half axes are directions, so w is 0 and the level's translation leaves them alone.
  ToObjectSpace(m, h1, 0, a1);
  ToObjectSpace(m, h2, 0, a2);
  ToObjectSpace(m, h3, 0, a3);
  // the box lies within the sum of its half axes' lengths of its centre
  const float reach = f->radius + Length(a1) + Length(a2) + Length(a3);
  if (DistanceSquared(c, f->centre) > reach * reach) return false;
  float t[9];
  for (int32_t k = 0; k < f->triangles.count / 3; ++k) {
    TriangleAt(*f, k, t);
    if (BoxHitsTriangle(c, a1, a2, a3, t, t + 3, t + 6)) {
      LastHit = 3 * k;
      return true;
    }
  }
  return false;
}

float Prismel3D::CollideSurfaceRay(MeshObjectX& surface, int32_t frame, const float origin[3],
                                   const float direction[3]) {
  LastHit = -1;
  const MeshFrame* f = UsableFrame(surface, frame);
  if (!f) return 0.0f;
  const float* m = ProbeTransform(*this);
  float d[3];
  NormalizedCopy(direction, d);
  // The ray is handed on as two points one unit apart, whatever length the caller's direction has.
  const float end[3] = {origin[0] + d[0], origin[1] + d[1], origin[2] + d[2]};
  float o[3], e[3], t[9];
  ToObjectSpace(m, origin, 1, o);
  ToObjectSpace(m, end, 1, e);
  float front = 0.0f, behind = 0.0f;
  for (int32_t k = 0; k < f->triangles.count / 3; ++k) {
    TriangleAt(*f, k, t);
    const float h = IntersectRayTriangle(t, o, e);
    // Zero means nothing found yet, so a distance of exactly 0 counts as a miss. Distances 5, 3,
    // -2 and -1 leave front at 3 and behind at -1, and 3 is returned.
    if (h > 0 && (front == 0 || h < front)) {
      front = h;
      LastHit = 3 * k;
    } else if (h < 0 && (behind == 0 || h > behind)) {
      behind = h;
      LastHit = 3 * k;
    }
  }
  return front != 0 ? front : behind;
}

// LastHit is left untouched here, so it still describes an earlier probe.
float Prismel3D::CollideSurfaceCone(MeshObjectX& surface, int32_t frame, const float apex[3],
                                    const float direction[3], float halfAngle) {
  const MeshFrame* f = UsableFrame(surface, frame);
  if (!f) return 0.0f;
  const float* m = ProbeTransform(*this);
  float d[3];
  NormalizedCopy(direction, d);
  float a[3], axis[3], t[9];
  ToObjectSpace(m, apex, 1, a);
  ToObjectSpace(m, d, 0, axis);
  NormalizeVec3(axis);
  const float angle = halfAngle * 0.017453292f;
  const float cosine = std::cos(angle);
  // the bounding sphere against the cone widened by the sphere's radius
  const float w[3] = {f->centre[0] - a[0], f->centre[1] - a[1], f->centre[2] - a[2]};
  const float along = Dot3(w, axis), distance = Length(w);
  // An apex inside the bounding sphere rules out nothing. The test also keeps the divisions below
  // away from a zero distance.
  if (distance > f->radius) {
    // Rounding can push the quotient just past 1, where acos would give NaN.
    const float spread = std::acos(std::fmax(-1.0f, std::fmin(1.0f, along / distance)));
    // The arcsine is the half angle the sphere fills as seen from the apex. Radius 1 at distance 2
    // fills 30 degrees, so a centre 70 degrees off the axis is dropped for a half angle of 30 but
    // examined for 45.
    if (spread - std::asin(std::fmin(1.0f, f->radius / distance)) > angle) return 0.0f;
  }
  for (int32_t k = 0; k < f->triangles.count / 3; ++k) {
    TriangleAt(*f, k, t);
    if (ConeHitsTriangle(axis, a, cosine, t, t + 3, t + 6)) return 1.0f;
  }
  return 0.0f;
}

// Stops at the first surface hit. LastHit then counts within that surface, and nothing records
// which surface it was.
bool Prismel3D::CollideObjectSphere(int32_t slot, int32_t frame, float radius, const float centre[3]) {
  if (slot < 0 || slot >= objects.objectSlots.count) return false;
  ObjectSlot& object = objects.objectSlots.data[slot];
  for (int32_t i = 0; i < object.surfaces.count; ++i)
    if (CollideSurfaceSphere(object.surfaces.data[i], frame, radius, centre)) return true;
  return false;
}

bool Prismel3D::CollideObjectBox(int32_t slot, int32_t frame, const float centre[3], const float h1[3],
                                 const float h2[3], const float h3[3]) {
  if (slot < 0 || slot >= objects.objectSlots.count) return false;
  ObjectSlot& object = objects.objectSlots.data[slot];
  for (int32_t i = 0; i < object.surfaces.count; ++i)
    if (CollideSurfaceBox(object.surfaces.data[i], frame, centre, h1, h2, h3)) return true;
  return false;
}

float Prismel3D::CollideObjectRay(int32_t slot, int32_t frame, const float origin[3], const float direction[3]) {
  if (slot < 0 || slot >= objects.objectSlots.count) return 0.0f;
  ObjectSlot& object = objects.objectSlots.data[slot];
  float front = 0.0f, behind = 0.0f;
  int32_t frontHit = -1, behindHit = -1;
  for (int32_t i = 0; i < object.surfaces.count; ++i) {
    const float h = CollideSurfaceRay(object.surfaces.data[i], frame, origin, direction);
    // LastHit must be copied at once, because the next surface's probe resets it. If three
    // surfaces give 8, 3 and 0, the result is 3 with LastHit as the second surface left it.
    if (h > 0 && (front == 0 || h < front)) front = h, frontHit = LastHit;
    if (h < 0 && (behind == 0 || h > behind)) behind = h, behindHit = LastHit;
  }
  LastHit = front != 0 ? frontHit : behindHit;
  return front != 0 ? front : behind;
}

float Prismel3D::CollideObjectCone(int32_t slot, int32_t frame, const float apex[3], const float direction[3],
                                   float halfAngle) {
  if (slot < 0 || slot >= objects.objectSlots.count) return 0.0f;
  ObjectSlot& object = objects.objectSlots.data[slot];
  for (int32_t i = 0; i < object.surfaces.count; ++i)
    if (CollideSurfaceCone(object.surfaces.data[i], frame, apex, direction, halfAngle) != 0) return 1.0f;
  return 0.0f;
}

// No mesh is involved: the box is centred on the level's origin and aligned with its axes, so
// moving the sphere's centre into that space is enough.
bool Prismel3D::CollideSphereBox(const float centre[3], float radius, float hx, float hy, float hz) {
  UpdateTransformMatrix();
  float c[3];
  ToObjectSpace(transforms.Current().matrix, centre, 1, c);
  return SphereBoxOverlap(c, radius * radius, hx, hy, hz);
}

int32_t Prismel3D::SaveObject(const char* fileName, int32_t slot) {
  if (slot < 0 || slot >= objects.objectSlots.count) return 0;
  ObjectSlot& object = objects.objectSlots.data[slot];
  // Surfaces alone are not enough: EndObject leaves them in place but clears used when frames
  // differ in node count, and such an object is refused here.
  if (!object.used || object.surfaces.count == 0) return 0;
  return WriteDddMesh(&object.surfaces.data[0], fileName) ? 1 : 0;
}
