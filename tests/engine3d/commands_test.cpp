// The 3D command layer: a program made only of 3D commands draws a lit box and
// projects its centre; out-of-range slots, frames and modes change nothing.
#include "runtime/engine3d/commands.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/platform/debugger.h"
#include "runtime/values/end_program.h"
#include "runtime/values/project_settings.h"
#include "tests/engine3d/engine_gl_test.h"
#include "tests/files/file_test_support.h"

namespace {

using gltest::BackColour;

// The commands name no engine; they work on the global EngineObject. The fixture therefore points
// that global at its own engine, which lets a test call a command and then read the result
// straight from engine's fields. SetUp keeps the earlier pointer after the base has set up, and
// TearDown puts it back before the base takes down, so the global does not stay aimed at the
// fixture's engine.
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
  // FindFreeObject reports a slot without claiming it. FreeObject then selects the slot, and the
  // vertex calls that follow name none: they go to the slot selected last. The slot counts as
  // taken once it holds vertices, which is why the next search gives 1.
  const int32_t slot = FindFreeObject();
  EXPECT_EQ(slot, 0);
  FreeObject(slot);
  // a strip of two triangles: a square of side 2 facing the camera
  AddObjectVertex(-1, -1, 0, 0, 0, 0x00FF00);
  // Strip order: the second and third vertices are shared by both triangles, so four vertices make
  // two faces.
  AddObjectVertex(-1, 1, 0, 0, 0, 0x00FF00);
  AddObjectVertex(1, -1, 0, 0, 0, 0x00FF00);
  AddObjectVertex(1, 1, 0, 0, 0, 0x00FF00);
  EndObject();
  EXPECT_EQ(GetObjectFaceCount(slot), 2);
  EXPECT_EQ(FindFreeObject(), 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Begin3D(1, 100, 60);
  SetCamera(0, 0, 10, 0, 0, 0);
  // The translation lives inside this push and pop. It is gone again before ProjectPoint3D, so the
  // point projected below is given where the moved square's centre stands, (2, 0, 0).
  PushTransform();
  SetTranslation(2, 0, 0);
  DrawObject(slot, 0);
  PopTransform();
  double x = -1, y = -1, depth = -1;
  ProjectPoint3D(2, 0, 0, x, y, depth);
  gltest::SaveBackBuffer("/tmp/valdremo_engine3d_commands.png");
  EXPECT_EQ(BackColour(static_cast<int>(x), static_cast<int>(y)), 0x00FF00u);
  // Mirrors x about the middle column of the 640-wide window: 403 would become 237. The background
  // there shows that the square moved right and was not drawn on both sides.
  EXPECT_EQ(BackColour(320 - (static_cast<int>(x) - 320), static_cast<int>(y)), 0u);
  EXPECT_NEAR(y, 240, 1);
  double px = 0, py = 0, pz = 0;
  UnprojectPoint3D(x, y, depth, px, py, pz);
  EXPECT_NEAR(px, 2, 0.02);
  EXPECT_NEAR(py, 0, 0.03);  // window rows count from (height - 1): one pixel apart
  EXPECT_NEAR(pz, 0, 0.05);
  // picking the square at level 0, where it stands untranslated
  EXPECT_NEAR(CollideObjectRay(slot, 0, 0.5, 0.5, 10, 0, 0, -1), 10, 1e-4);
  // The square's top edge is at y = 1, so a sphere at y = 2 with radius 0.3 stays 0.7 short of it.
  // The next sphere has its centre in the square itself.
  EXPECT_EQ(CollideObjectSphere(slot, 0, 0.5, 2, 0, 0.3), 0);
  EXPECT_EQ(CollideObjectSphere(slot, 0, 0.5, 0, 0, 0.3), 1);
  // in debug mode the tests draw what they tested, with the same results
  const int32_t savedDebug = ProjectSettings.debug;
  // A global setting, put back by hand below. The checks in between are EXPECT and not ASSERT, so
  // a failure among them still reaches the line that restores it.
  ProjectSettings.debug = 1;
  // The square drawn earlier is pure green too; left on screen it would be counted as debug
  // drawing.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(CollideObjectSphere(slot, 0, 0.5, 0, 0, 0.3), 1);
  EXPECT_EQ(CollideObjectBox(slot, 0, 4, 0, 0, 1, 1, 1), 0);
  EXPECT_NEAR(CollideObjectRay(slot, 0, 0.5, 0.5, 10, 0, 0, -1), 10, 1e-4);
  ProjectSettings.debug = savedDebug;
  gltest::SaveBackBuffer("/tmp/valdremo_engine3d_collision_debug.png");
  int red = 0, green = 0;
  for (int y = 100; y < 380; ++y)
    for (int x = 100; x < 600; ++x) {
      // Colours keep red in the low byte, so 0x0000FF is red. A pixel counts when it matches
      // exactly.
      red += BackColour(x, y) == 0x0000FFu;
      green += BackColour(x, y) == 0x00FF00u;
    }
  EXPECT_GT(red, 20);    // the hit sphere
  EXPECT_GT(green, 20);  // the missed box and the ray to its hit
  End3D();
}

TEST_F(CommandsTest, LoadSceneFillsTheSlotFindFreeObjectGives) {
  filetest::ScratchFolder scratch;
  // Reads as four texture pairs, one white surface of four corners (vertex and texture index
  // each), then one frame of four vertices with position and normal. The four-cornered surface
  // becomes the two faces counted below.
  scratch.Write("quad.ddd",
                "DDDA 1.1 4 0 0 1 0 1 1 0 1 1 255 255 255 4 0 0 1 1 2 2 3 3 1 4 "
                "-1 -1 0 0 0 1 1 -1 0 0 0 1 1 1 0 0 0 1 -1 1 0 0 0 1");
  scratch.Write("scene.ini", ";DDW\n[objects]\ncount=1\n1=quad.ddd\n");
  ASSERT_EQ(FindFreeObject(), 0);
  EXPECT_EQ(LoadScene(scratch.At("scene.ini").c_str()), 1);
  const ObjectSlot& loaded = engine->objects.objectSlots.data[0];
  EXPECT_EQ(loaded.used, 1);
  EXPECT_EQ(loaded.multiSurface, 1);
  EXPECT_EQ(GetObjectFaceCount(0), 2);
  EXPECT_EQ(FindFreeObject(), 1);
  // a name that opens nothing loads nothing and takes no slot
  EXPECT_EQ(LoadScene(scratch.At("missing.ini").c_str()), 0);
  EXPECT_EQ(FindFreeObject(), 1);
  // with every slot used there is nowhere to load
  for (int32_t i = 0; i < engine->objects.objectSlots.count; ++i) engine->objects.objectSlots.data[i].used = 1;
  // No free slot is reported as -1, which LoadScene has to notice before it uses the number as an
  // index.
  EXPECT_EQ(FindFreeObject(), -1);
  EXPECT_EQ(LoadScene(scratch.At("scene.ini").c_str()), 0);
}

TEST_F(CommandsTest, OutOfRangeSlotsFramesAndModesChangeNothing) {
  Begin3D(1, 100, 60);
  // One below the range, one past it, and one so large that multiplying it by a record size would
  // overflow 32 bits.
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
  // Slot 3 has the single frame 0, so each pair here names frames it lacks, and 2.5 lies beyond a
  // blend of 0 to 1. The calls pass by returning.
  for (int32_t frame : {-1, 1, 1 << 30}) DrawObjectInterpolated(3, frame, -frame, 2.5, 1);
  SetSmoothingMode(-1);
  EXPECT_EQ(engine->objects.finishingMode, -1);
  // Values are clamped, not refused: 5 becomes 2 here, and the cull mode below is held between -1
  // and 1.
  SetSmoothingMode(5);
  EXPECT_EQ(engine->objects.finishingMode, 2);
  SetCullMode(7);
  EXPECT_EQ(engine->drawing.cullMode, 1);
  SetCullMode(-3);
  EXPECT_EQ(engine->drawing.cullMode, -1);
  // More pushes than there are levels: the level stops at the last one. The same number of pops
  // then goes past the bottom and stops at 0.
  for (int i = 0; i < 20; ++i) PushTransform();
  EXPECT_EQ(engine->transforms.level, kTransformLevels - 1);
  for (int i = 0; i < 20; ++i) PopTransform();
  EXPECT_EQ(engine->transforms.level, 0);
  UseShader(300);
  EXPECT_EQ(engine->shaders.currentShader, -1);
  EXPECT_EQ(LoadShader(-1, "a.vert", "a.frag"), 0);
  End3D();
}

TEST_F(CommandsTest, FaceDataMatricesAndShadeTableThroughArrays) {
  SetSmoothingMode(1);
  FreeObject(2);
  const double vertices[3][5] = {{0, 0, 0, 0.25, 0.5}, {1, 0, 0, 0.75, 0.5}, {0, 1, 0, 0.25, 1}};
  for (const auto& p : vertices) AddObjectVertex(p[0], p[1], p[2], p[3], p[4], 0x123456);
  EndObject();
  // GetFaceData sizes the array itself: one row for each corner, holding position, u and v, colour
  // and normal in columns 0-2, 3-4, 5 and 6-8.
  RtArray<double> face;
  GetFaceData(2, 0, 0, face);
  ASSERT_EQ(face.dims, 2);
  ASSERT_EQ(face.size0, 3);
  ASSERT_EQ(face.size1, 9);
  for (int j = 0; j < 3; ++j) {
    const double* p = nullptr;  // the vertex this row holds, whatever order the triangle has
    for (const auto& v : vertices)
      if (v[0] == face(j, 0) && v[1] == face(j, 1) && v[2] == face(j, 2)) p = v;
    ASSERT_NE(p, nullptr) << j;
    EXPECT_EQ(face(j, 3), p[3]) << j;
    EXPECT_EQ(face(j, 4), -p[4]) << j;  // v as stored
    EXPECT_EQ(face(j, 5), 0x123456) << j;
    EXPECT_EQ(face(j, 6), 0) << j;
    EXPECT_EQ(face(j, 7), 0) << j;
    EXPECT_NEAR(std::fabs(face(j, 8)), 1, 1e-6) << j;
  }
  // past the last face, a bad slot or frame: the array is left zero
  for (const auto& args : {std::array<int, 3>{2, 0, 1}, {2, 0, -1}, {2, 1, 0}, {-1, 0, 0}, {4096, 0, 0}}) {
    // face still holds the values of the earlier call, so zeros here prove that the array was
    // cleared and not just left alone.
    GetFaceData(args[0], args[1], args[2], face);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 9; ++k) EXPECT_EQ(face(j, k), 0) << args[0] << " " << args[1] << " " << args[2];
  }

  RtArray<double> matrix;
  // Deliberately the wrong shape: GetTransformMatrix replaces it with one dimension of 16.
  matrix.Dim(4, 4);
  SetTranslation(1, 2, 3);
  GetTransformMatrix(matrix);
  ASSERT_EQ(matrix.dims, 1);
  ASSERT_EQ(matrix.size0, 16);
  EXPECT_EQ(matrix(12), 1);
  EXPECT_EQ(matrix(14), 3);
  RtArray<double> doubling;
  doubling.Dim(4, 4);
  AddTransformMatrix(doubling);  // not one dimension of 16: ignored
  doubling.Dim(16);
  // A scale by 2 on the three axes. It also doubles the translation already in the level: element
  // 13 goes from 2 to 4.
  for (int i : {0, 5, 10}) doubling(i) = 2;
  doubling(15) = 1;
  AddTransformMatrix(doubling);
  GetTransformMatrix(matrix);
  EXPECT_EQ(matrix(0), 2);
  EXPECT_EQ(matrix(13), 4);  // the matrix applies before the level's translation

  RtArray<double> levels;
  const double values[5] = {0.5, 1, 2, -1, 1000};  // 1000 * 255 leaves the 16-bit range
  levels.DimAndFill(5, values);
  SetShadeTable(levels);
  ASSERT_EQ(ShadeTable.count, 5);
  // 0.5 gives 127.5, cut to 127. 2 gives 510, whose low byte is 254, and -1 gives -255, whose low
  // byte is 1. 1000 gives 255000, which becomes 0 and not its low byte, 24.
  const uint8_t expected[5] = {127, 255, 254, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ShadeTable.data[i], expected[i]) << i;
  // An array of no elements is accepted and leaves a table of one full-brightness entry, unlike an
  // array without a block, which ends the program in the death test below.
  levels.Dim(0);
  SetShadeTable(levels);
  ASSERT_EQ(ShadeTable.count, 1);
  EXPECT_EQ(ShadeTable.data[0], 255);
  // The table is global, so it is emptied for the tests that run after this one.
  ShadeTable.count = 0;

  // saved, loaded into another slot and scaled there; a missing file loads nothing
  filetest::ScratchFolder scratch;
  ASSERT_EQ(SaveObject(scratch.At("face.ddd").c_str(), 2), 1);
  LoadObject(scratch.At("missing.ddd").c_str(), 5);
  EXPECT_EQ(GetObjectFaceCount(5), 0);
  LoadObject(scratch.At("face.ddd").c_str(), 5);
  ScaleObject(5, 2, 3, 1);
  ScaleObject(4096, 2, 2, 2);
  RtArray<double> scaled;
  GetFaceData(5, 0, 0, scaled);
  // The loop over bad arguments left face zero, so it is read again before comparing. Rows can be
  // compared by index because saving and loading keep the corner order.
  GetFaceData(2, 0, 0, face);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(scaled(j, 0), 2 * face(j, 0)) << j;
    EXPECT_EQ(scaled(j, 1), 3 * face(j, 1)) << j;
    EXPECT_EQ(scaled(j, 3), face(j, 3)) << j;
  }
}

TEST(CommandArraysDeathTest, ArrayWithoutBlockEndsThroughTheBoundsReport) {
  using Command = void (*)(const RtArray<double>&);
  for (Command command : {static_cast<Command>(AddTransformMatrix), static_cast<Command>(SetShadeTable)}) {
    const RtArray<double> empty;
    // The statement runs in a child process, so the debugger override and the exit do not touch
    // the other tests. Reporting no debugger lets the bounds report end in an ordinary exit with
    // its message on stderr.
    EXPECT_EXIT(
        {
          platform::OverrideDebuggerAttached(0);
          command(empty);
        },
        ::testing::ExitedWithCode(kExitFailed), "^bounds: ");
  }
}

}  // namespace
