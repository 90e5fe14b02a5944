// 3D drawing on the test screen: a lit and fogged cube from a .ddd file, a
// two-mesh scene with a generated texture, culling behind the camera, the
// buffer-object and client-array paths, frame blending, lights and fog state,
// debug primitives, and text and sprites facing the camera.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/engine3d/scene_files.h"
#include "runtime/engine3d/prismel3d.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/rgba_image.h"
#include "tests/engine3d/engine_gl_test.h"
#include "tests/files/file_test_support.h"

namespace {

using gltest::BackColour;
using gltest::kScreenHeight;
using gltest::kScreenWidth;

// A text .ddd box of half size h: six faces of four vertices each, their own
// normals and one colour, texture pairs at the corners.
std::string BoxText(float h, int colour) {
  // Corners are in units of 1 and are scaled by h only when written. Each face runs
  // counter-clockwise seen from outside: on the first, (2,0,0) x (0,2,0) gives +z, the same way as
  // its normal. A changed corner order would turn the face against its normal.
  struct Face {
    float normal[3];
    float corners[4][3];
  };
  const Face faces[6] = {
      {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
      {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
      {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
      {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
      {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
      {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}}};
  char line[200];
  // After the format name come four texture pairs, (0,0), (1,0), (1,1) and (0,1), then the face
  // count 6.
  std::string text = "DDDA 1.1\n4 0 0 1 0 1 1 0 1\n6\n";
  for (int f = 0; f < 6; ++f) {
    // A face is three colour bytes, red first from the low byte, then the corner count 4 and for
    // each corner a vertex number and a texture pair number. With colour 0x3060C0 the third face
    // (f = 2) reads "192 96 48 4 8 0 9 1 10 2 11 3".
    std::snprintf(line, sizeof line, "%d %d %d 4 %d 0 %d 1 %d 2 %d 3\n", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF, 4 * f, 4 * f + 1, 4 * f + 2, 4 * f + 3);
    text += line;
  }
  // The 24 is 6 faces of 4 vertices and must match the numbers above, which end at 4 * 5 + 3 = 23.
  // Corners are not shared between faces, because each vertex line carries one normal.
  text += "1 24\n";
  for (const Face& face : faces)
    for (const auto& c : face.corners) {
      std::snprintf(line, sizeof line, "%g %g %g %g %g %g\n", c[0] * h, c[1] * h, c[2] * h, face.normal[0],
                    face.normal[1], face.normal[2]);
      text += line;
    }
  return text;
}

// A flat quad facing +z from x0 to x1, y -1 to 1, with texture pairs.
std::string QuadText(float x0, float x1) {
  char text[400];
  // Same layout as BoxText but parted by blanks alone, so the loader must not depend on line ends.
  // The x values go in as x0, x1, x1, x0 to walk round the quad; x0, x1, x0, x1 would cross it
  // over.
  std::snprintf(text, sizeof text,
                "DDDA 1.1 4 0 0 1 0 1 1 0 1 1 255 255 255 4 0 0 1 1 2 2 3 3 1 4 "
                "%g -1 0 0 0 1 %g -1 0 0 0 1 %g 1 0 0 0 1 %g 1 0 0 0 1",
                x0, x1, x1, x0);
  return text;
}

// Each test writes its input files into its own scratch folder, loads or builds objects through
// the engine of the base class and then judges the back buffer or the engine's fields.
class DrawingTest : public EngineGlTest {
 protected:
  void SetUp() override {
    EngineGlTest::SetUp();
    // Without a screen there is nothing to draw on, so the rest of the setup is left out.
    if (!screen) return;
    ASSERT_FALSE(scratch.path().empty());
  }
  // Returns the full path, so a test can write a file and hand it to a loader in one expression.
  std::string Save(const std::string& name, const std::string& bytes) {
    scratch.Write(name, bytes);
    return scratch.At(name);
  }
  // Looking down -z from (0, 0, 10) with a perspective of 60 degrees.
  void BeginScene() {
    engine->Begin3D(1, 100, 60);
    engine->SetCamera(0, 0, 10, 0, 0, 0);
  }
  void SaveFrame(const char* name) { gltest::SaveBackBuffer(std::string("/tmp/valdremo_engine3d_") + name + ".png"); }
  // Rows come from GL bottom up, so index 0 is the lower left pixel. That does not matter to the
  // callers, which only count pixels or compare whole frames; a lookup by window position goes
  // through BackColour instead.
  std::vector<uint32_t> Frame() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  int LitPixels() {
    int lit = 0;
    // The mask drops alpha, which may be set on cleared pixels too. A pixel drawn in pure black is
    // not counted.
    for (uint32_t p : Frame()) lit += (p & 0xFFFFFF) != 0;
    return lit;
  }
  // Depth has to go with the colour: depths left from an earlier draw could hide the next one in
  // the same test.
  void Clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

  filetest::ScratchFolder scratch;
};

// Red sits in the low byte, so 0xFF0000 is blue here. The margin of 2 takes up rounding in
// lighting, fog and the frame buffer.
void ExpectColourNear(uint32_t colour, int r, int g, int b, const char* what) {
  EXPECT_NEAR(static_cast<int>(colour & 0xFF), r, 2) << what;
  EXPECT_NEAR(static_cast<int>((colour >> 8) & 0xFF), g, 2) << what;
  EXPECT_NEAR(static_cast<int>((colour >> 16) & 0xFF), b, 2) << what;
}

TEST_F(DrawingTest, LitFoggedCubeFromAFile) {
  ASSERT_TRUE(engine->LoadObject(Save("cube.ddd", BoxText(1, 0x808080)).c_str(), 1));
  BeginScene();
  engine->SetLight(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180, false);
  engine->SetFog(0xFF0000, 0, 0, 100);
  engine->DrawObject(1, 0, 0, 0, false);
  SaveFrame("cube");
  // diffuse 128/255 head-on plus the default ambient 0.2 x 0.2, then fog at eye distance 9 of 100
  const double lit = 128.0 / 255.0 + 0.04;
  const double kept = (100.0 - 9.0) / 100.0;
  // In numbers: lit is 0.542 and kept 0.91, so red and green come to 255 * 0.493 = 126. The blue
  // fog adds its share of 0.09 to the blue channel alone, which gives 149.
  const int grey = static_cast<int>(std::lround(255 * kept * lit));
  const int blue = static_cast<int>(std::lround(255 * (kept * lit + (1 - kept))));
  ExpectColourNear(BackColour(320, 240), grey, grey, blue, "front face");
  // Fog colours only what is drawn, so the background stays black. The front face reaches 240 /
  // tan 30 / 9 = 46 pixels from the centre, which leaves y = 100 well outside it.
  EXPECT_EQ(BackColour(5, 5), 0u);
  EXPECT_EQ(BackColour(320, 100), 0u);
}

TEST_F(DrawingTest, TwoMeshSceneWithAGeneratedTexture) {
  RgbaImage green;
  ASSERT_TRUE(green.Resize(16, 16));
  // Only green and alpha are written; the check on the left quad further down relies on red and
  // blue being 0.
  for (int i = 0; i < 16 * 16; ++i) {
    green.pixels[4 * i + 1] = 192;
    green.pixels[4 * i + 3] = 255;
  }
  ASSERT_TRUE(SaveImageFile(scratch.At("green.png").c_str(), green));
  Save("left.ddd", QuadText(-3, -1));
  Save("right.ddd", QuadText(1, 3));
  // texture numbers past the table mean no texture (a missing key would read 0: the first texture)
  const std::string scene = Save("scene.ini",
                                 ";DDW scene\n[textures]\ncount=1\n1=green.png\n"
                                 "[objects]\ncount=2\n1=left.ddd\n1ta=1\n1tb=7\n2=right.ddd\n2ta=6\n2tb=7\n");
  ASSERT_TRUE(engine->LoadObject(scene.c_str(), 3));
  const ObjectSlot& slot = engine->objects.objectSlots.data[3];
  EXPECT_EQ(slot.multiSurface, 1);
  ASSERT_EQ(slot.surfaces.count, 2);
  ASSERT_EQ(slot.textures.count, 1);
  EXPECT_NE(slot.textures.data[0], 0u);
  // The file counts textures from 1 and the slot from 0, so 2ta=6 is kept as 5. It is not pulled
  // back into the table of one texture, and the right quad must therefore come out plain white.
  EXPECT_EQ(slot.surfaces.data[1].spriteA, 5);
  BeginScene();
  engine->SetLight(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180, false);
  engine->SetFog(0x000000, 0, 50, 100);  // fog starts beyond the scene
  engine->DrawObject(3, 0, 0, 0, false);
  SaveFrame("scene");
  // At distance 10 a unit is 240 / tan 30 / 10 = 41.6 pixels. The quad centres at x = -2 and x = 2
  // land on 320 - 83 = 237 and 320 + 83 = 403, and column 320 lies in the gap between them.
  ExpectColourNear(BackColour(237, 240), 0, 192, 0, "textured left quad");
  ExpectColourNear(BackColour(403, 240), 255, 255, 255, "untextured right quad");
  EXPECT_EQ(BackColour(320, 240), 0u);
}

TEST_F(DrawingTest, ObjectBehindTheCameraDrawsNothing) {
  ASSERT_TRUE(engine->LoadObject(Save("cube.ddd", BoxText(1, 0xFFFFFF)).c_str(), 1));
  BeginScene();
  // The camera stands at z = 10 and looks towards -z, so a box at z = 30 is behind it.
  engine->SetTranslation(0, 0, 30);
  engine->DrawObject(1, 0, 0, 0, false);
  EXPECT_EQ(LitPixels(), 0);
  // The second draw shows that the object itself is sound and was left out only for its place. It
  // also needs SetTranslation to replace the old offset: if 0 were added to 30, the box would stay
  // behind the camera.
  engine->SetTranslation(0, 0, 0);
  engine->DrawObject(1, 0, 0, 0, false);
  EXPECT_GT(LitPixels(), 1000);
}

TEST_F(DrawingTest, BufferObjectsAndClientArraysDrawAlike) {
  ASSERT_TRUE(engine->LoadObject(Save("cube.ddd", BoxText(1.5f, 0x3060C0)).c_str(), 1));
  std::vector<uint32_t> frames[2];
  // Path 0 draws through buffer objects, path 1 through client arrays. Both go through the same
  // calls from a fresh scene; if the 30 degrees of the first pass carried over, the second would
  // show 60 and the frames would differ.
  for (int path = 0; path < 2; ++path) {
    engine->drawing.useBufferObjects = path == 0;
    Clear();
    BeginScene();
    engine->SetLight(0, 0xFFFFFF, 0, 0, 0, -1, -2, -3, 180, false);
    engine->AddRotation(30, 1, 1, 0);
    engine->DrawObject(1, 0, 0, 0, false);
    engine->DrawObject(1, 0, 0, 0, false);  // the static buffer again
    engine->SetTextureOffset(0.5f, 0);       // through the work array and the stream buffer
    engine->DrawObject(1, 0, 0, 0, false);
    frames[path] = Frame();
  }
  SaveFrame("rotated_cube");
  // The frames must match bit for bit, with no margin.
  EXPECT_TRUE(frames[0] == frames[1]);
  // A buffer name shows that the first pass really took the buffer path; otherwise two
  // client-array frames would be compared.
  EXPECT_NE(engine->objects.objectSlots.data[1].surfaces.data[0].vertexBuffer[0], 0u);
}

TEST_F(DrawingTest, BlendedEdgeMovesWithTheFraction) {
  engine->FreeObject(2, 1);
  // Strip order: lower left, lower right, upper left, upper right.
  const float corners[4][2] = {{-1, -1}, {0, -1}, {-1, 1}, {0, 1}};
  for (const auto& c : corners) engine->AddObjectVertex(c[0], c[1], 0, 0, 0, 0xFFFFFF);
  engine->AddAnimationFrame(1);
  // Frame 1 is the same strip moved right by 1, with as many vertices in the same order, so that
  // each vertex blends with its own counterpart.
  for (const auto& c : corners) engine->AddObjectVertex(c[0] + 1, c[1], 0, 0, 0, 0xFFFFFF);
  engine->EndObject();
  ASSERT_EQ(engine->objects.objectSlots.data[2].used, 1);
  auto rightEdge = [&](float fraction) {
    Clear();
    BeginScene();
    engine->DrawObject(2, 0, 1, fraction, true);
    // Stays -1 when the row is empty, which fails the checks below instead of passing by chance.
    int edge = -1;
    for (int x = 0; x < kScreenWidth; ++x)
      if (BackColour(x, 240) != 0) edge = x;
    return edge;
  };
  // 240 / tan 30 / 10 pixels per unit at the quad's distance
  const double perUnit = 240 / std::tan(3.14159265 / 6) / 10;
  // With 41.6 pixels per unit the edge is expected near 330 for 0.25 and near 351 for 0.75. For
  // 1.25 only the part after the point counts.
  EXPECT_NEAR(rightEdge(0.25f), 320 + 0.25 * perUnit, 2);
  EXPECT_NEAR(rightEdge(0.75f), 320 + 0.75 * perUnit, 2);
  EXPECT_NEAR(rightEdge(1.25f), 320 + 0.25 * perUnit, 2);  // as 0.25
  SaveFrame("blend");
}

TEST_F(DrawingTest, StaticBufferFollowsScalingAndOffsetsDoNotAddUp) {
  ASSERT_TRUE(engine->LoadObject(Save("cube.ddd", BoxText(1, 0xFFFFFF)).c_str(), 1));
  BeginScene();
  engine->DrawObject(1, 0, 0, 0, false);
  const int small = LitPixels();
  // The first draw has already filled the static buffer. Scaling changes the vertices behind it,
  // so the next draw has to refill the buffer or it would show the old size.
  engine->objects.objectSlots.data[1].surfaces.data[0].Scale(2, 2, 2);
  Clear();
  engine->DrawObject(1, 0, 0, 0, false);
  // twice the size, and the front face one unit nearer: (2 / 8) / (1 / 9) times as wide
  EXPECT_NEAR(LitPixels(), small * (2.25 * 2.25), small / 10);

  engine->SetTextureOffset(0.25f, 0);
  engine->DrawObject(1, 0, 0, 0, false);
  engine->DrawObject(1, 0, 0, 0, false);
  const MeshObjectX& surface = engine->objects.objectSlots.data[1].surfaces.data[0];
  // After two draws the working vertices hold the frame's u plus 0.25, not plus 0.5: each draw
  // starts again from the untouched frame.
  EXPECT_FLOAT_EQ(surface.baseTriangles.data[0].u, surface.frames.data[0].triangles.data[0].u + 0.25f);
}

TEST_F(DrawingTest, LightsAndFogKeepTheirState) {
  BeginScene();
  // Light numbers wrap at 8, so 9 means light 1, whose bit in the mask is 2.
  engine->SetLight(9, 0xFFFFFF, 1, 2, 3, 0, 0, -1, 45, false);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_EQ(engine->lights.lightMask, 2);
  engine->SetLight(0, 0xFFFFFF, 1, 2, 3, 0, 0, -1, 120, false);
  // A call with all values 0 switches the light off. Lighting as a whole stays on as long as
  // another light burns, here light 0; number 8 below wraps to that one and puts out the last.
  engine->SetLight(1, 0, 0, 0, 0, 0, 0, 0, 0, false);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  engine->SetLight(8, 0, 0, 0, 0, 0, 0, 0, 0, false);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(engine->lights.lightMask, 0);
  // A last value as tiny as 0.000001 counts as off: the effect ends at 0, while the mode still
  // remembers 2.
  engine->SetLight(-2, 0x123456, 1, 2, 3, 0, 0, 0, 0.000001f, false);
  EXPECT_EQ(engine->lights.lightEffect, 0);
  EXPECT_EQ(engine->lights.lightEffectMode, 2);
  engine->Begin3D(2, 80, 60);
  // With start and end both 0 the fog takes the near and far distance given to Begin3D, 2 and 80.
  // A colour of -1 switches it off.
  engine->SetFog(0x00FF00, 0, 0, 0);
  GLfloat start = 0, end = 0;
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_EQ(start, 2.0f);
  EXPECT_EQ(end, 80.0f);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  engine->SetFog(-1, 0, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(DrawingTest, DebugPrimitivesDrawUnlitLines) {
  BeginScene();
  engine->SetLight(0, 0x000000, 0, 0, 0, 0, 0, -1, 180, false);  // a black light would hide lit lines
  const float centre[3] = {0, 0, 0};
  engine->DrawWireSphere(centre, 2, 0x00FF00, 1);
  const float a[3] = {3, 0, 0}, b[3] = {0, 3, 0}, c[3] = {0, 0, 3};
  engine->DrawWireBox(centre, a, b, c, 0xFF0000, 2);
  SaveFrame("primitives");
  int green = 0, blue = 0;
  for (uint32_t p : Frame()) {
    // An exact match is possible only if neither light nor shading touches the line colour.
    green += (p & 0xFFFFFF) == 0x00FF00;
    blue += (p & 0xFFFFFF) == 0xFF0000;
  }
  EXPECT_GT(green, 200);
  EXPECT_GT(blue, 200);
  EXPECT_EQ(BackColour(320, 240) & 0xFF, 0u);  // wire, not filled
  // The primitives switch lighting off for themselves and must put it back, or objects drawn
  // afterwards would be unlit.
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
}

TEST_F(DrawingTest, TextAndSpritesFaceTheCamera) {
  RgbaImage red;
  ASSERT_TRUE(red.Resize(32, 32));
  for (int i = 0; i < 32 * 32; ++i) {
    red.pixels[4 * i] = 255;
    red.pixels[4 * i + 3] = 255;
  }
  ASSERT_TRUE(screen->SpriteFromImage(100, red, false));
  screen->LoadDefaultFont(0);
  engine->Begin3D(1, 100, 60);
  engine->SetCamera(10, 0, 0, 0, 0, 0);  // from the side: a quad in the x-y plane would be edge-on
  screen->DrawSpriteBillboard(100, 0, 0, 0, 0.1f);
  SaveFrame("billboard");
  ExpectColourNear(BackColour(320, 220), 255, 0, 0, "billboard above its foot point");
  EXPECT_EQ(BackColour(320, 260), 0u);  // nothing below it

  Clear();
  // Both are switched on through the state cache so that the text has something to restore; the
  // checks after it ask GL itself.
  SwitchGlCapability(GlSlot::kCullFace, true);
  SwitchGlCapability(GlSlot::kLighting, true);
  screen->PrintText3D(0, "HALLO", 0, 0, 0, 0.05f);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  const int quads = LitPixels();
  EXPECT_GT(quads, 100);
  Clear();
  // Size 0 does not mean invisible: the text still has to appear.
  screen->PrintText3D(0, "HALLO", 0, 0, 0, 0);
  EXPECT_GT(LitPixels(), 50);
  SaveFrame("text3d");
  Clear();
  // The camera is at x = 10 and looks along x, so this point has no window position to divide out.
  // Nothing may be drawn, yet culling and lighting must still be on afterwards.
  screen->PrintText3D(0, "HALLO", 10, 3, 3, 0);  // on the camera's plane: w is 0
  EXPECT_EQ(LitPixels(), 0);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  screen->FreeSprite(100);
}

TEST_F(DrawingTest, LoadObjectReplacesAndRefuses) {
  ASSERT_TRUE(engine->LoadObject(Save("cube.ddd", BoxText(1, 0xFFFFFF)).c_str(), 4));
  // The reference is used across all later loads, so the slot array must not move in between.
  ObjectSlot& slot = engine->objects.objectSlots.data[4];
  EXPECT_EQ(slot.used, 1);
  // 6 faces of 2 triangles with 3 corners each.
  EXPECT_EQ(slot.surfaces.data[0].frames.data[0].triangles.count, 36);
  // A readable file without content is refused too, and the old object is gone by then: a failed
  // load leaves the slot empty, not as it was.
  EXPECT_FALSE(engine->LoadObject(Save("empty.ddd", "DDDA 1.1 0 0 0").c_str(), 4));
  EXPECT_EQ(slot.used, 0);
  EXPECT_EQ(slot.surfaces.count, 0);
  EXPECT_FALSE(engine->LoadObject(scratch.At("missing.ddd").c_str(), 4));
  EXPECT_FALSE(engine->LoadObject(Save("cube.ddd", BoxText(1, 0xFFFFFF)).c_str(), 4096));
  // after FreeObject the slot is open for a strip
  engine->FreeObject(4, 1);
  EXPECT_EQ(CurrentBuildSlot, 4);
  ASSERT_EQ(slot.surfaces.count, 1);
  EXPECT_EQ(slot.surfaces.data[0].frames.data[0].nodes.data[0].colour, kMarkerStrip);
}

TEST_F(DrawingTest, SceneNamesCountFromItsFolder) {
  ASSERT_EQ(mkdir(scratch.At("Scenes").c_str(), 0700), 0);
  Save("Scenes/ship.ddd", BoxText(1, 0xFFFFFF));
  // The mesh is named without a folder although it lies in Scenes, so it is found only if names
  // start from the folder of the scene file.
  Save("Scenes/a.ini", ";DDW\n[objects]\ncount=1\n1=ship.ddd\n1ta=0\n1tb=1\n[textures]\ncount=99999\n");
  ObjectSlot slot;
  EXPECT_EQ(LoadScene(scratch.At("Scenes/a.ini").c_str(), slot, 0), 1);
  EXPECT_EQ(slot.used, 1);
  ASSERT_EQ(slot.surfaces.count, 1);
  EXPECT_EQ(slot.surfaces.data[0].frames.count, 1);
  // File number 0 and file number 1 both end up as 0: the numbers are lowered by one but do not go
  // below 0.
  EXPECT_EQ(slot.surfaces.data[0].spriteA, 0);
  EXPECT_EQ(slot.surfaces.data[0].spriteB, 0);
  // a huge count is capped, and textures that did not load are 0: no texture
  EXPECT_EQ(slot.textures.count, 4096);
  EXPECT_EQ(slot.textures.data[4095], 0u);
  slot.Reset();
  ObjectSlot missing;
  // Unlike LoadObject with a missing mesh file, a missing scene file gives success and a used slot
  // with no surfaces.
  EXPECT_EQ(LoadScene(scratch.At("none.ini").c_str(), missing, 0), 1);
  EXPECT_EQ(missing.used, 1);
  EXPECT_EQ(missing.surfaces.count, 0);
}

}  // namespace
