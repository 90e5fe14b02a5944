// The engine object: its fresh state and hooks, the transform composition, the
// projection, viewport and frustum of Begin3D, and building objects node by node.
#include "runtime/engine3d/prismel3d.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/surface_state.h"
#include "runtime/platform/debugger.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/error_state.h"
#include "runtime/values/hook_index.h"
#include "tests/engine3d/engine_gl_test.h"

namespace {

// A point through a column-major matrix.
std::vector<float> Transform(const float m[16], float x, float y, float z) {
  // The fourth row of the matrix is left out, so this holds for affine matrices alone; a
  // projection would still need its divide by w.
  std::vector<float> out(3);
  for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
  return out;
}

void ExpectPoint(const std::vector<float>& p, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(p[0], x, 1e-5) << what;
  EXPECT_NEAR(p[1], y, 1e-5) << what;
  EXPECT_NEAR(p[2], z, 1e-5) << what;
}

// A fresh engine: every object slot free, and the first and the last one each
// take an object built node by node.
TEST(EngineObjectTest, FreshEngineHasEveryObjectSlotFreeAndUsable) {
  // No GL screen is behind this engine, so the test covers only object building that works without
  // one.
  OpenGLPrismel* screen = nullptr;
  auto* engine = new Prismel3D(screen);
  EXPECT_EQ(engine->objects.FindFree(), 0);
  // The two ends of the slot array are the places where an index off by one would show.
  for (int32_t slot : {0, kObjectSlotCount - 1}) {
    // FreeObject also opens the emptied slot for building, which is why the check of
    // CurrentBuildSlot follows before vertices are added.
    engine->FreeObject(slot, 0);
    ASSERT_EQ(CurrentBuildSlot, slot);
    engine->AddObjectVertex(0, 0, 0, 0, 0, 0xFFFFFF);
    engine->AddObjectVertex(1, 0, 0, 1, 0, 0xFFFFFF);
    engine->AddObjectVertex(0, 1, 0, 0, 1, 0xFFFFFF);
    engine->EndObject();
    // The slot counts as used only once EndObject has finished it; three vertices are enough for
    // one triangle.
    EXPECT_EQ(engine->objects.objectSlots.data[slot].used, 1) << slot;
  }
  // Slot 0 is now taken, so the search from the bottom gives 1; the used last slot does not affect
  // it.
  EXPECT_EQ(engine->objects.FindFree(), 1);
  delete engine;
}

TEST(EngineObjectTest, TransformCompositionTable) {
  struct Case {
    const char* what;
    // A plain function pointer accepts only lambdas without captures, so each case gets its engine
    // as the argument.
    void (*build)(Prismel3D&);
    float point[3];
    float expected[3];
  };
  const Case cases[] = {
      {"axis (0, 0, 0) turns nothing", [](Prismel3D& e) { e.AddRotation(45, 0, 0, 0); }, {1, 2, 3}, {1, 2, 3}},
      {"short slanted axis is skipped", [](Prismel3D& e) { e.AddRotation(45, 0.00005f, 0.00005f, 0); },
       {1, 2, 3}, {1, 2, 3}},
      {"(-5, 0, 0) by 30 is (1, 0, 0) by -30", [](Prismel3D& e) { e.AddRotation(30, -5, 0, 0); }, {0, 1, 0},
       {0, std::cos(0.5235988f), -std::sin(0.5235988f)}},
      {"z by 90 takes x to y", [](Prismel3D& e) { e.AddRotation(90, 0, 0, 3); }, {1, 0, 0}, {0, 1, 0}},
      {"slanted axis by 120 cycles the axes", [](Prismel3D& e) { e.AddRotation(120, 1, 1, 1); }, {1, 0, 0},
       {0, 1, 0}},
      {"scale, then the first rotation, then the later ones, then translation",
       [](Prismel3D& e) {
         // The point (1, 0, 0) is scaled to (2, 0, 0), turned about z to (0, 2, 0), turned about x
         // to (0, 0, 2) and moved to (10, 0, 2).
         e.SetScale(2, 1, 1);
         e.SetTranslation(10, 0, 0);
         e.AddRotation(90, 0, 0, 1);  // acts first (after the scale)
         e.AddRotation(90, 1, 0, 0);
       },
       {1, 0, 0}, {10, 0, 2}},
      {"matrices come before the translation",
       [](Prismel3D& e) {
         // For the point, the translation acts first and the matrix doubles the sum: x is (1 + 1)
         // * 2 = 4. The other way round it would be 1 * 2 + 1 = 3.
         e.SetTranslation(1, 0, 0);
         const float doubling[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
         e.AddTransformMatrix(doubling);
       },
       {1, 1, 1}, {4, 2, 2}},
      {"a 17th rotation is ignored",
       [](Prismel3D& e) {
         // The 17th step is 45 degrees so that it would show: were it kept, the point would end
         // near (0.707, 0.707, 0) and not back at (1, 0, 0).
         for (int i = 0; i < 17; ++i) e.AddRotation(i < 16 ? 22.5f : 45.0f, 0, 0, 1);
       },
       {1, 0, 0}, {1, 0, 0}},  // sixteen steps of 22.5 make a full turn
      {"a 17th matrix is ignored",
       [](Prismel3D& e) {
         // Column-major order puts the x translation in element 12. Each kept matrix adds 1, so
         // sixteen give 16 and a 17th would give 17.
         const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
         for (int i = 0; i < 17; ++i) e.AddTransformMatrix(shift);
       },
       {0, 0, 0}, {16, 0, 0}},
      {"a pushed level builds on the one below",
       [](Prismel3D& e) {
         // The pushed level turns (1, 0, 0) to (0, 1, 0), then the lower level lifts it by 5 to
         // (0, 6, 0).
         e.SetTranslation(0, 5, 0);
         e.PushTransform();
         e.AddRotation(90, 0, 0, 1);
       },
       {1, 0, 0}, {0, 6, 0}},
      {"a rotation added after composing is not applied twice",
       [](Prismel3D& e) {
         e.AddRotation(90, 0, 0, 1);
         // Composing in the middle must use up the first rotation. Two quarter turns end at (-1,
         // 0, 0); applying the first one again would make three and end at (0, -1, 0).
         e.UpdateTransformMatrix();
         e.AddRotation(90, 0, 0, 1);
       },
       {1, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    // Every case has its own engine, so no rotation, matrix or pushed level carries over to the
    // next.
    Prismel3D engine(nullptr);
    c.build(engine);
    engine.UpdateTransformMatrix();
    // The matrix is read at the current level, not at level 0, because one case leaves a level
    // pushed.
    ExpectPoint(Transform(engine.transforms.levels[engine.transforms.level].matrix, c.point[0], c.point[1], c.point[2]),
                c.expected[0], c.expected[1], c.expected[2], c.what);
  }
}

TEST(EngineObjectTest, ComposingTwiceComposesOnce) {
  Prismel3D engine(nullptr);
  engine.SetTranslation(1, 0, 0);
  engine.UpdateTransformMatrix();
  // Writing the field directly goes round SetTranslation, so nothing tells the engine that the
  // matrix is out of date and the next compose keeps the 1.
  engine.transforms.levels[0].translation[0] = 5;  // unseen while the level is valid
  engine.UpdateTransformMatrix();
  EXPECT_EQ(engine.transforms.levels[0].matrix[12], 1.0f);
  // Levels run from 0 to 15; pushes beyond the top and pops beyond the bottom leave the level
  // number at its limit.
  for (int i = 0; i < 20; ++i) engine.PushTransform();
  EXPECT_EQ(engine.transforms.level, 15);
  for (int i = 0; i < 20; ++i) engine.PopTransform();
  EXPECT_EQ(engine.transforms.level, 0);
  // After the surplus pops level 0 has neither the 1 set at the start nor the 5 written behind its
  // back.
  EXPECT_EQ(engine.transforms.levels[0].matrix[12], 0.0f);
}

TEST_F(EngineGlTest, Begin3DLoadsTheProjectionOfTheFormula) {
  engine->Begin3D(1, 100, 60);
  // Half of the 60 degree field, in radians: h is about 0.577, so element 5 is about 1.732 and
  // element 0, divided by the aspect of 4 / 3, about 1.299.
  const float h = std::tan(30.0f * 3.14159265f / 180.0f);
  const float aspect = 640.0f / 480.0f;
  float expected[16] = {};
  expected[0] = 1 / (aspect * h);
  expected[5] = 1 / h;
  // With near n = 1 and far f = 100 the depth terms are -(f + n) / (f - n) here and -2fn / (f - n)
  // in element 14.
  expected[10] = -101.0f / 99.0f;
  expected[11] = -1;
  expected[14] = -200.0f / 99.0f;
  float loaded[16];
  glGetFloatv(GL_PROJECTION_MATRIX, loaded);
  // The engine's own copy and the matrix GL holds are both compared, as either could be wrong
  // without the other.
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(engine->camera.projectionMatrix[i], expected[i], 1e-6) << i;
    EXPECT_NEAR(loaded[i], expected[i], 1e-6) << i;
  }
  // The culling angle is wider than the drawn half angle of 30 degrees: a field of 60 gives 65.
  EXPECT_NEAR(engine->camera.cullTangent, std::tan(65.0 * 3.14159265 / 180.0), 1e-5);
  EXPECT_EQ(screen->display.depthClearPending, 1);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  // Both wide fields end at 89 degrees, short of 90 where the tangent has no finite value. The
  // tangent is about 57 there, hence the looser tolerance.
  for (float fov : {86.0f, 120.0f}) {
    engine->Begin3D(1, 100, fov);
    EXPECT_NEAR(engine->camera.cullTangent, std::tan(89.0 * 3.14159265 / 180.0), 1e-3) << fov;
  }
  // A negative field selects a parallel projection. Its element 11 is 0 and element 15 is 1, so w
  // stays 1 and size does not shrink with distance.
  engine->Begin3D(2, 50, -30);
  const float orthoHalf = std::tan(15.0f * 3.14159265f / 180.0f) * 2 * 100;
  EXPECT_NEAR(engine->camera.projectionMatrix[5], 1 / orthoHalf, 1e-6);
  EXPECT_EQ(engine->camera.projectionMatrix[11], 0.0f);
  EXPECT_EQ(engine->camera.projectionMatrix[15], 1.0f);
}

TEST_F(EngineGlTest, Begin3DMapsTheViewportThroughTheOrientation) {
  struct Case {
    int orientation;
    GLint expected[4];
  };
  // GL counts y from the bottom. Upright, 480 - 20 - 50 gives 410. In orientation 1 the sides
  // swap, x becomes 640 - 20 - 50 = 570 and y becomes 480 - 10 - 100 = 370.
  const Case cases[] = {{0, {10, 410, 100, 50}}, {1, {570, 370, 50, 100}}};
  for (const Case& c : cases) {
    screen->display.orientation = c.orientation;
    screen->SetViewport(10, 20, 100, 50);
    engine->Begin3D(1, 100, 60);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], c.expected[i]) << c.orientation << " " << i;
    // The aspect comes from the viewport as it was asked for, so it stays 2 even where the GL
    // viewport is 50 wide and 100 high.
    EXPECT_NEAR(engine->camera.projectionMatrix[0] * 2, engine->camera.projectionMatrix[5], 1e-5);  // aspect 100 / 50
  }
}

TEST_F(EngineGlTest, SphereInFrustumTable) {
  engine->Begin3D(1, 100, 60);
  engine->SetCamera(0, 0, 10, 0, 0, 0);  // looking down -z from z = 10
  struct Case {
    float x, y, z, radius;
    int inside;
  };
  // Depth is 10 - z. At z = -90.5 it is 100.5, past the far plane by 0.5 but within the radius of
  // 1. At z = 9.5 the sphere reaches only 0.7, short of the near plane at 1. At depth 10 the right
  // plane lies at 10 * 0.577 * 4 / 3, about 7.7, so 7.5 is inside.
  const Case cases[] = {
      {0, 0, 0, 1, 1},        // straight ahead
      {0, 0, 20, 1, 0},       // behind the eye
      {0, 0, -200, 1, 0},     // beyond the far plane
      {0, 0, -90.5f, 1, 1},   // outside the far plane by less than the radius
      {0, 0, 9.5f, 0.2f, 0},  // between the eye and the near plane
      {100, 0, 0, 1, 0},      // far to the right
      {7.5f, 0, 0, 1, 1},     // just left of the right plane at distance 10
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine->SphereInFrustum(c.x, c.y, c.z, c.radius), c.inside) << c.x << " " << c.z;
}

TEST_F(EngineGlTest, CameraUpWaitsForTheNextCamera) {
  engine->Begin3D(1, 100, 60);
  float before[16];
  // The copy is compared exactly, since SetCameraUp may only store the vector and must not touch
  // the current view.
  std::copy(engine->camera.viewMatrix, engine->camera.viewMatrix + 16, before);
  engine->SetCameraUp(1, 0, 0);
  EXPECT_TRUE(std::equal(before, before + 16, engine->camera.viewMatrix));
  engine->SetCamera(0, 0, 5, 0, 0, 0);
  EXPECT_NEAR(engine->camera.viewMatrix[1], 1.0f, 1e-6);  // the view's up row is now +x
  // Eye minus target is the zero vector here, and dividing it by its own length would fill the
  // matrix with NaN.
  engine->SetCamera(1, 1, 1, 1, 1, 1);               // eye on the target: zero axes, no NaN
  for (float v : engine->camera.viewMatrix) EXPECT_FALSE(std::isnan(v));
}

// Strip quad through the build calls.
void BuildQuad(Prismel3D& engine, int slot) {
  // The 1 starts the surface with a strip marker, so the four corners make two triangles. The
  // object is left open: the caller still has to call EndObject.
  engine.FreeObject(slot, 1);
  engine.AddObjectVertex(0, 0, 0, 0, 0, 0x0000FF);
  engine.AddObjectVertex(1, 0, 0, 1, 0, 0x0000FF);
  engine.AddObjectVertex(0, 1, 0, 0, 1, 0x0000FF);
  engine.AddObjectVertex(1, 1, 0, 1, 1, 0x0000FF);
}

TEST_F(EngineGlTest, StripQuadBuildsOneSurfaceOfTwoTriangles) {
  engine->FreeObject(7, 1);
  ASSERT_EQ(CurrentBuildSlot, 7);
  // The reference stays in use through the rebuild and EndObject below, so the slot array must not
  // move meanwhile.
  const ObjectSlot& slot = engine->objects.objectSlots.data[7];
  ASSERT_EQ(slot.surfaces.count, 1);
  ASSERT_EQ(slot.surfaces.data[0].frames.count, 1);
  ASSERT_EQ(slot.surfaces.data[0].frames.data[0].nodes.count, 1);
  EXPECT_EQ(slot.surfaces.data[0].frames.data[0].nodes.data[0].colour, kMarkerStrip);
  // This frees slot 7 again and starts afresh, so the marker from the first call is replaced and
  // not doubled.
  BuildQuad(*engine, 7);
  engine->EndObject();
  EXPECT_EQ(CurrentBuildSlot, -1);
  EXPECT_EQ(slot.used, 1);
  const MeshObjectX& surface = slot.surfaces.data[0];
  // Five nodes are the marker and four corners; the triangle list counts vertices, so 6 means two
  // triangles.
  EXPECT_EQ(surface.frames.data[0].nodes.count, 5);
  EXPECT_EQ(surface.frames.data[0].triangles.count, 6);
  EXPECT_EQ(surface.hasColours, 1u);
  // Node 0 is the marker, so the first corner is node 1. Red sits in the low byte of the colour,
  // so 0x0000FF gives r = 1.
  const MeshVertex& corner = surface.frames.data[0].nodes.data[1];
  EXPECT_EQ(corner.r, 1.0f);
  EXPECT_EQ(corner.g, 0.0f);
  EXPECT_EQ(corner.v, -0.0f);
  EXPECT_NEAR(surface.frames.data[0].nodes.data[4].normal[2], -1.0f, 1e-5);  // smoothed normals by default
  // The centre is (0.5, 0.5, 0) and the corners lie about 0.707 away.
  EXPECT_GT(surface.frames.data[0].radius, 0.7f);
}

TEST_F(EngineGlTest, MismatchedFramesAreReportedAndLeftUnused) {
  std::string seen;
  // The sink callback cannot capture, so it reaches the local string through this static pointer;
  // the sink has to be taken off before the string goes away.
  static std::string* sink = nullptr;
  sink = &seen;
  platform::OverrideDebuggerAttached(1);
  platform::SetDebuggerSink([](const char* text) { *sink += text; });
  engine->FreeObject(3, 0);
  for (int i = 0; i < 11; ++i) engine->AddObjectVertex(static_cast<float>(i), 0, 0, 0, 0, 0xFFFFFF);  // 12 nodes
  // The new frame begins with a marker of its own, so ten vertices make 11 nodes against the 12 of
  // frame 0.
  engine->AddAnimationFrame(1);
  for (int i = 0; i < 10; ++i) engine->AddObjectVertex(static_cast<float>(i), 1, 0, 0, 0, 0xFFFFFF);  // 11 nodes
  engine->EndObject();
  platform::SetDebuggerSink(nullptr);
  platform::OverrideDebuggerAttached(-1);
  EXPECT_EQ(seen, "TXFrame 1 has 11 nodes, but must have (like frame 0) 12 nodes\n");
  // EndObject refuses the object but still closes the build, so the next object can start
  // normally.
  EXPECT_EQ(engine->objects.objectSlots.data[3].used, 0);
  EXPECT_EQ(CurrentBuildSlot, -1);
}

TEST_F(EngineGlTest, AnimationFramesStartWithFrameZerosFirstNode) {
  BuildQuad(*engine, 2);
  // Asking for frame 3 extends the list to four frames; the skipped frames 1 and 2 stay empty, and
  // building goes on in frame 3.
  engine->AddAnimationFrame(3);
  const MeshObjectX& surface = engine->objects.objectSlots.data[2].surfaces.data[0];
  ASSERT_EQ(surface.frames.count, 4);
  EXPECT_EQ(surface.frames.data[1].nodes.count, 0);
  EXPECT_EQ(surface.frames.data[2].nodes.count, 0);
  ASSERT_EQ(surface.frames.data[3].nodes.count, 1);
  EXPECT_EQ(surface.frames.data[3].nodes.data[0].colour, kMarkerStrip);
  EXPECT_EQ(engine->objects.buildFrame, 3);
  ClearErrorCode();
  // A frame number this large cannot be given memory. The call has to report that and leave the
  // four existing frames as they were.
  engine->AddAnimationFrame(1 << 30);
  EXPECT_EQ(ErrorState.errorCode, kErrorOutOfMemory);
  EXPECT_EQ(surface.frames.count, 4);
  ClearErrorCode();
  // Frames 1 to 3 do not have the five nodes of frame 0, so the object is not taken into use.
  engine->EndObject();
  EXPECT_EQ(engine->objects.objectSlots.data[2].used, 0);
}

TEST_F(EngineGlTest, BuildCallsWithoutABuildSlotDoNothing) {
  // The fixture's teardown sets the build slot back to -1, so an object left open by an earlier
  // test cannot be written to here.
  ASSERT_EQ(CurrentBuildSlot, -1);
  engine->AddObjectVertex(1, 2, 3, 0, 0, 0);
  engine->AddGroupMarker(0);
  engine->AddAnimationFrame(2);
  engine->EndObject();
  for (int32_t i = 0; i < engine->objects.objectSlots.count; ++i) ASSERT_EQ(engine->objects.objectSlots.data[i].surfaces.count, 0);
}

TEST_F(EngineGlTest, FinishingModeZeroBuildsTrianglesWithoutNormals) {
  // The mode is read when the object is finished, so it has to be set before EndObject.
  engine->objects.finishingMode = 0;
  BuildQuad(*engine, 4);
  engine->EndObject();
  const MeshObjectX& surface = engine->objects.objectSlots.data[4].surfaces.data[0];
  EXPECT_EQ(surface.frames.data[0].triangles.count, 6);
  EXPECT_EQ(surface.normalsDone, 0u);
  EXPECT_EQ(surface.frames.data[0].triangles.data[0].normal[2], 0.0f);
}

TEST_F(EngineGlTest, HooksMakeAndFreeTheOneEngine) {
  FillEngine3DHooks();
  // The fixture's engine is made directly and does not become EngineObject; only the hook sets
  // that global.
  ASSERT_EQ(EngineObject, nullptr);
  frameUpkeepHooks.endShadowPass();  // no engine: nothing happens
  frameUpkeepHooks.engineFrameReset();
  startupHooks.createEngine(screen);
  ASSERT_NE(EngineObject, nullptr);
  EXPECT_EQ(screen->engine, EngineObject);
  // The state is made dirty first, so that the zeros checked below can only come from the two
  // hooks.
  EngineObject->shadow.shadowPass = 1;
  SetUseSecondTexture(1);
  frameUpkeepHooks.endShadowPass();
  frameUpkeepHooks.engineFrameReset();
  EXPECT_EQ(EngineObject->shadow.shadowPass, 0);
  EXPECT_EQ(UseSecondTextureFlag, 0);
  EXPECT_EQ(EngineObject->shaders.currentShader, -1);
  upperLayerHooks.releaseEngine();
  EXPECT_EQ(EngineObject, nullptr);
  EXPECT_EQ(screen->engine, nullptr);  // the freed engine let go of the screen
  // The hook tables are global; emptying them keeps later tests from calling into the engine
  // through them.
  startupHooks = StartupHooks{};
  upperLayerHooks = UpperLayerHooks{};
  frameUpkeepHooks = FrameUpkeepHooks{};
}

}  // namespace
