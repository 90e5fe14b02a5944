// Object collision and picking: sphere, box, ray and cone probes against a unit
// cube at three transforms, checked against the same geometry tested on the
// cube's world-space triangles; out-of-range slots and frames; saving a slot.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "runtime/engine3d/collision_geometry.h"
#include "runtime/engine3d/prismel3d.h"
#include "tests/engine3d/engine_gl_test.h"
#include "tests/files/file_test_support.h"

namespace {

// The tests build a cube in a slot, set the engine's transform, then ask the engine for hits.
// WorldTriangles supplies the same cube as plain world coordinates, so an independent triangle
// loop can work out the expected answer.
class ObjectCollisionTest : public EngineGlTest {
 protected:
  // The 0.5 puts the cube's sides at -0.5 and 0.5 around the origin; the distances expected
  // further down depend on that.
  void BuildCube(int32_t slot) { BuildEngineBox(engine, slot, 0.5f, 0, 0xFFFFFF); }
  // The cube's triangles through the current level's matrix.
  std::vector<float> WorldTriangles(int32_t slot) {
    // The matrix is read directly below, so it has to take in the translation and rotation set
    // just before.
    engine->UpdateTransformMatrix();
    const float* m = engine->transforms.levels[engine->transforms.level].matrix;
    const MeshFrame& f = engine->objects.objectSlots.data[slot].surfaces.data[0].frames.data[0];
    std::vector<float> out;
    for (int32_t i = 0; i < f.triangles.count; ++i) {
      const float* p = f.triangles.data[i].position;
      // The matrix is stored column by column with the translation in elements 12 to 14. Moved by
      // (3, -1, 2), corner (0.5, 0.5, 0.5) becomes (3.5, -0.5, 2.5). Each entry of triangles is
      // one corner, so three entries make the nine floats of a triangle.
      for (int r = 0; r < 3; ++r) out.push_back(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
    }
    return out;
  }
};

TEST_F(ObjectCollisionTest, ProbesMatchTheWorldTrianglesAtThreeTransforms) {
  BuildCube(5);
  // The fixed seed repeats the same draws on each run, so the transform and probe number in a
  // failure message lead back to the same probe.
  std::mt19937 random(99);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  for (int transform = 0; transform < 3; ++transform) {
    engine->ResetTransformStack();
    if (transform >= 1) engine->SetTranslation(3, -1, 2);
    if (transform == 2) engine->AddRotation(40, 0.3f, 1, 0.2f);
    const std::vector<float> world = WorldTriangles(5);
    const int triangles = static_cast<int>(world.size() / 9);
    // The rotated round uses the same centre as the translated one, which holds because the
    // rotation turns the cube about its own centre.
    const float at[3] = {transform >= 1 ? 3.0f : 0.0f, transform >= 1 ? -1.0f : 0.0f, transform >= 1 ? 2.0f : 0.0f};
    for (int n = 0; n < 60; ++n) {
      const float c[3] = {at[0] + uniform(-1.5f, 1.5f), at[1] + uniform(-1.5f, 1.5f), at[2] + uniform(-1.5f, 1.5f)};
      const float r = uniform(0.05f, 0.7f);
      bool sphere = false;
      int first = -1;
      for (int k = 0; k < triangles && !sphere; ++k)
        if (SphereHitsPolygon(&world[9 * k], c, 3, r)) sphere = true, first = k;
      EXPECT_EQ(engine->CollideObjectSphere(5, 0, r, c), sphere) << transform << " " << n;
      // The face index is compared when the first hit is past triangle 0. It agrees only if the
      // engine tests triangles in stored order and stops at the first hit, as the loop above does.
      if (sphere && first > 0) {
        EXPECT_EQ(LastHitFace(), first);
      }

      const float h1[3] = {r, 0, 0}, h2[3] = {0, r, 0}, h3[3] = {0, 0, r};
      bool box = false;
      for (int k = 0; k < triangles && !box; ++k)
        box = BoxHitsTriangle(c, h1, h2, h3, &world[9 * k], &world[9 * k + 3], &world[9 * k + 6]);
      EXPECT_EQ(engine->CollideObjectBox(5, 0, c, h1, h2, h3), box) << transform << " " << n;

      // a ray from the probe towards the cube's centre: the nearest face in front
      float d[3] = {at[0] - c[0], at[1] - c[1], at[2] - c[2]};
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (float& v : d) v /= length;
      // IntersectRayTriangle takes a second point on the ray, CollideObjectRay a direction. With d
      // of length 1, both results are distances.
      const float end[3] = {c[0] + d[0], c[1] + d[1], c[2] + d[2]};
      float nearest = 0;
      for (int k = 0; k < triangles; ++k) {
        const float h = IntersectRayTriangle(&world[9 * k], c, end);
        if (h > 0 && (nearest == 0 || h < nearest)) nearest = h;
      }
      if (nearest > 0) {
        EXPECT_NEAR(engine->CollideObjectRay(5, 0, c, d), nearest, 1e-3f) << transform << " " << n;
      }
    }
    // a cone from outside aimed at the cube hits it, aimed away does not
    const float apex[3] = {at[0], at[1], at[2] + 5}, towards[3] = {0, 0, -1}, away[3] = {0, 0, 1};
    EXPECT_EQ(engine->CollideObjectCone(5, 0, apex, towards, 5), 1.0f);
    EXPECT_EQ(engine->CollideObjectCone(5, 0, apex, away, 5), 0.0f);
  }
  engine->ResetTransformStack();
}

TEST_F(ObjectCollisionTest, OutOfRangeSlotsAndFramesAreMissesAndSavingRoundTrips) {
  BuildCube(2);
  const float c[3] = {0, 0, 0}, d[3] = {0, 0, -1}, h[3] = {1, 0, 0};
  // Slot 3 is a small index that this test leaves unbuilt; the others lie below or far above the
  // slots it uses.
  for (int32_t slot : {-1, 4096, 1 << 30, 3}) {
    EXPECT_FALSE(engine->CollideObjectSphere(slot, 0, 1, c));
    EXPECT_FALSE(engine->CollideObjectBox(slot, 0, c, h, h, h));
    EXPECT_EQ(engine->CollideObjectRay(slot, 0, c, d), 0.0f);
    EXPECT_EQ(engine->CollideObjectCone(slot, 0, c, d, 10), 0.0f);
    EXPECT_EQ(engine->SaveObject("/tmp/never.ddd", slot), 0);
  }
  for (int32_t frame : {-1, 1, 1 << 30}) {
    EXPECT_FALSE(engine->CollideObjectSphere(2, frame, 1, c));
    EXPECT_EQ(LastHit, -1);
    EXPECT_EQ(engine->CollideObjectRay(2, frame, c, d), 0.0f);
  }
  // from inside, only faces behind are not the answer: the nearest in front
  const float inside[3] = {0, 0, 0.2f};
  // From z = 0.2 looking down -z, the face at -0.5 is 0.7 away. The face at 0.5 is nearer, at 0.3,
  // but behind.
  EXPECT_NEAR(engine->CollideObjectRay(2, 0, inside, d), 0.7f, 1e-5f);
  const float onFace[3] = {0.5f, 0, 0};
  EXPECT_TRUE(engine->CollideSphereBox(onFace, 0, 0.5f, 0.5f, 0.5f));

  filetest::ScratchFolder scratch;
  EXPECT_EQ(engine->SaveObject(scratch.At("cube.ddd").c_str(), 2), 1);
  EXPECT_EQ(engine->SaveObject(scratch.At("no/such/folder/cube.ddd").c_str(), 2), 0);
  ASSERT_TRUE(engine->LoadObject(scratch.At("cube.ddd").c_str(), 9));
  // Both references are taken after the load, so nothing it does to the slot array can leave them
  // dangling.
  const MeshFrame& saved = engine->objects.objectSlots.data[2].surfaces.data[0].frames.data[0];
  const MeshFrame& loaded = engine->objects.objectSlots.data[9].surfaces.data[0].frames.data[0];
  ASSERT_EQ(loaded.triangles.count, saved.triangles.count);
  for (int32_t i = 0; i < saved.triangles.count; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_FLOAT_EQ(loaded.triangles.data[i].position[k], saved.triangles.data[i].position[k]);
}

}  // namespace
