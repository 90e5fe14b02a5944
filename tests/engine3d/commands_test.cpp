// The 3D command layer: a program made only of 3D commands draws a lit box and
// projects its centre; out-of-range slots, frames and modes change nothing.
#include "runtime/engine3d/commands.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "runtime/engine3d/prismel3d.h"
#include "tests/engine3d/engine_gl_test.h"

namespace {

using gltest::BackColour;

class CommandsTest : public EngineGlTest {
 protected:
  void SetUp() override {
    EngineGlTest::SetUp();
    saved = EngineObject;
    EngineObject = engine;
  }
  void TearDown() override {
    EngineObject = saved;
    EngineGlTest::TearDown();
  }
  Prismel3D* saved = nullptr;
};

TEST_F(CommandsTest, ProgramOfThreeDCommandsDrawsAndProjects) {
  const int32_t slot = FindFreeObject();
  EXPECT_EQ(slot, 0);
  FreeObject(slot);
  // a strip of two triangles: a square of side 2 facing the camera
  AddObjectVertex(-1, -1, 0, 0, 0, 0x00FF00);
  AddObjectVertex(-1, 1, 0, 0, 0, 0x00FF00);
  AddObjectVertex(1, -1, 0, 0, 0, 0x00FF00);
  AddObjectVertex(1, 1, 0, 0, 0, 0x00FF00);
  EndObject();
  EXPECT_EQ(GetObjectFaceCount(slot), 2);
  EXPECT_EQ(FindFreeObject(), 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Begin3D(1, 100, 60);
  SetCamera(0, 0, 10, 0, 0, 0);
  PushTransform();
  SetTranslation(2, 0, 0);
  DrawObject(slot, 0);
  PopTransform();
  double x = -1, y = -1, depth = -1;
  ProjectPoint3D(2, 0, 0, x, y, depth);
  gltest::SaveBackBuffer("/tmp/valdremo_engine3d_commands.png");
  EXPECT_EQ(BackColour(static_cast<int>(x), static_cast<int>(y)), 0x00FF00u);
  EXPECT_EQ(BackColour(320 - (static_cast<int>(x) - 320), static_cast<int>(y)), 0u);
  EXPECT_NEAR(y, 240, 1);
  double px = 0, py = 0, pz = 0;
  UnprojectPoint3D(x, y, depth, px, py, pz);
  EXPECT_NEAR(px, 2, 0.02);
  EXPECT_NEAR(py, 0, 0.03);  // window rows count from (height - 1): one pixel apart
  EXPECT_NEAR(pz, 0, 0.05);
  // picking the square at level 0, where it stands untranslated
  EXPECT_NEAR(CollideObjectRay(slot, 0, 0.5, 0.5, 10, 0, 0, -1), 10, 1e-4);
  EXPECT_EQ(CollideObjectSphere(slot, 0, 0.5, 2, 0, 0.3), 0);
  EXPECT_EQ(CollideObjectSphere(slot, 0, 0.5, 0, 0, 0.3), 1);
  End3D();
}

TEST_F(CommandsTest, OutOfRangeSlotsFramesAndModesChangeNothing) {
  Begin3D(1, 100, 60);
  for (int32_t slot : {-1, 4096, 1 << 30}) {
    FreeObject(slot);
    DrawObject(slot, 0);
    DrawObjectInterpolated(slot, -5, 99, 0.5, 1);
    EXPECT_EQ(GetObjectFaceCount(slot), 0);
    EXPECT_EQ(CollideObjectRay(slot, 0, 0, 0, 5, 0, 0, -1), 0.0);
    EXPECT_EQ(SaveObject("/tmp/never.ddd", slot), 0);
  }
  FreeObject(3);
  AddObjectVertex(0, 0, 0, 0, 0, 0xFFFFFF);
  AddObjectVertex(1, 0, 0, 0, 0, 0xFFFFFF);
  AddObjectVertex(0, 1, 0, 0, 0, 0xFFFFFF);
  EndObject();
  for (int32_t frame : {-1, 1, 1 << 30}) DrawObjectInterpolated(3, frame, -frame, 2.5, 1);
  SetSmoothingMode(-1);
  EXPECT_EQ(engine->finishingMode, -1);
  SetSmoothingMode(5);
  EXPECT_EQ(engine->finishingMode, 2);
  SetCullMode(7);
  EXPECT_EQ(engine->cullMode, 1);
  SetCullMode(-3);
  EXPECT_EQ(engine->cullMode, -1);
  for (int i = 0; i < 20; ++i) PushTransform();
  EXPECT_EQ(engine->transformLevel, kTransformLevels - 1);
  for (int i = 0; i < 20; ++i) PopTransform();
  EXPECT_EQ(engine->transformLevel, 0);
  UseShader(300);
  EXPECT_EQ(engine->currentShader, -1);
  EXPECT_EQ(LoadShader(-1, "a.vert", "a.frag"), 0);
  End3D();
}

}  // namespace
