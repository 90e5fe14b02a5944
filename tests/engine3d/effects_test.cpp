// Light effects on the test screen: the stencil shadow pass with its darkening
// and cleared stencil, edge adjacency and silhouettes, and shader slots that
// compile, take uniforms and report failures.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "tests/engine3d/engine_gl_test.h"
#include "tests/files/file_test_support.h"

namespace {

using gltest::BackColour;

class EffectsTest : public EngineGlTest {
 protected:
  // A white floor quad in z = 0 (slot 1) and a grey box of half size 0.5 at z = 2 (slot 2).
  void BuildScene() {
    // With 0 as second argument the slot takes loose triangles, so the floor needs six vertices. A
    // strip is opened with 1.
    engine->FreeObject(1, 0);
    const float floor[6][2] = {{-6, -4}, {6, -4}, {6, 4}, {-6, -4}, {6, 4}, {-6, 4}};
    for (const auto& p : floor) engine->AddObjectVertex(p[0], p[1], 0, 0, 0, 0xFFFFFF);
    engine->EndObject();
    BuildEngineBox(engine, 2, 0.5f, 2, 0x808080);
    // These leave only BuildScene when they fail; the test that called it still runs on.
    ASSERT_EQ(engine->objects.objectSlots.data[1].used, 1);
    ASSERT_EQ(engine->objects.objectSlots.data[2].used, 1);
  }
  // Scene drawn, then the box's shadow from a light at (-3, 0, 6): it falls around x = 1.5 on the floor.
  void DrawShadowedScene() {
    // The stencil is not cleared here, so whatever a test left in it is still there when the
    // shadow pass begins.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine->Begin3D(1, 100, 60);
    engine->SetCamera(0, 0, 10, 0, 0, 0);
    engine->DrawObject(1, 0, 0, 0, false);
    engine->DrawObject(2, 0, 0, 0, false);
    // Light number -3 opens the shadow pass. The scene must be drawn before it, since the shadow
    // is worked out against the depths already in the buffer; inside the pass drawing the box
    // gives its shadow, not its picture.
    engine->SetLight(-3, 0x000000, -3, 0, 6, 0, 0, 0, 1, false);
    EXPECT_EQ(engine->shadow.shadowPass, 1);
    engine->DrawObject(2, 0, 0, 0, false);
    engine->SetShadowPass(false);
  }
  int StencilAt(int x, int y) {
    uint8_t value = 0;
    // GL counts rows from the bottom and the tests from the top: row 240 of 480 is read as 239.
    glReadPixels(x, gltest::kScreenHeight - 1 - y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
    return value;
  }
};

TEST_F(EffectsTest, ShadowDarkensTheFloorBehindTheCasterOnly) {
  BuildScene();
  // a stencil left over from before must not darken anything
  glClearStencil(1);
  // Fills the stencil with 1, then sets the clear value back to 0, because that value stays in
  // force for every later clear.
  glClear(GL_STENCIL_BUFFER_BIT);
  glClearStencil(0);
  DrawShadowedScene();
  gltest::SaveBackBuffer("/tmp/valdremo_engine3d_shadow.png");
  // white floor under black at half opacity
  const uint32_t shadowed = BackColour(382, 240);
  // Half of 255 is 127.5. The spot follows from the shadow's middle at x = 1.5: with 41.6 pixels
  // per unit that is column 320 + 62 = 382.
  EXPECT_NEAR(static_cast<int>(shadowed & 0xFF), 128, 2);
  EXPECT_EQ(shadowed & 0xFF, (shadowed >> 8) & 0xFF);
  // Three units to the left, on the light's side of the box; the next check is about 3.4 units up,
  // still on the floor but clear of the shadow.
  EXPECT_EQ(BackColour(195, 240), 0xFFFFFFu);
  EXPECT_EQ(BackColour(382, 100), 0xFFFFFFu);
  EXPECT_EQ(BackColour(320, 240), 0x808080u);  // the caster itself
  // The pass leaves the stencil at 0 even where it had marked the shadow.
  EXPECT_EQ(StencilAt(382, 240), 0);
  EXPECT_EQ(engine->shadow.shadowPass, 0);
  // switching off again darkens nothing more
  engine->SetShadowPass(false);
  EXPECT_EQ(BackColour(382, 240), shadowed);
}

TEST_F(EffectsTest, DarkeningCoversTheViewportWhereItIs) {
  BuildScene();
  screen->SetViewport(320, 0, 320, 480);
  DrawShadowedScene();
  gltest::SaveBackBuffer("/tmp/valdremo_engine3d_shadow_viewport.png");
  // The view's middle is now column 480, and the scale is unchanged because it depends on the
  // height. The shadow moves to 480 + 62 = 542 and the unshadowed spot to 480 - 125 = 355.
  EXPECT_NEAR(static_cast<int>(BackColour(542, 240) & 0xFF), 128, 2);
  EXPECT_EQ(BackColour(355, 240), 0xFFFFFFu);
  EXPECT_EQ(BackColour(100, 240), 0u);  // outside the viewport
}

TEST_F(EffectsTest, AdjacencyWeldsNearVerticesAndMarksSilhouettes) {
  // The surface is filled by hand, without an engine slot. Reserve only makes room, so the counts
  // are set separately.
  MeshObjectX surface;
  ASSERT_TRUE(surface.frames.Reserve(1));
  surface.frames.count = 1;
  GrowArray<MeshVertex>& t = surface.frames.data[0].triangles;
  // two triangles sharing the edge (0,0)-(1,1) up to 5e-6, both facing +z
  const float p[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0.000005f}, {1.000005f, 1}, {0, 1}};
  ASSERT_TRUE(t.Reserve(6));
  t.count = 6;
  for (int i = 0; i < 6; ++i) {
    t.data[i] = MeshVertex{};
    t.data[i].position[0] = p[i][0];
    t.data[i].position[1] = p[i][1];
  }
  surface.BuildEdgeAdjacency();
  // One edge for each corner, running to the next corner of the same triangle. Edge 2 closes the
  // first triangle along the diagonal and edge 3 opens the second along it, so they name each
  // other's triangle, 1 and 0; -1 marks an edge with no neighbour.
  ASSERT_EQ(surface.shadowEdges.count, 6);
  const int neighbours[6] = {-1, -1, 1, 0, -1, -1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(surface.shadowEdges.data[k].neighbour, neighbours[k]) << k;

  // A light position, then whether each of the two triangles is lit, then the outline flag of each
  // of the six edges.
  struct Case {
    float light[3];
    uint8_t lit0, lit1;
    uint8_t silhouettes[6];
  };
  const Case cases[] = {
      // n = (a - b) x (c - b) points to -z for these triangles
      {{0.5f, 0.5f, -5}, 1, 1, {1, 1, 0, 0, 1, 1}},  // both lit: only open edges
      {{0.5f, 0.5f, 5}, 0, 0, {0, 0, 0, 0, 0, 0}},
      {{0.5f, 0.5f, 0}, 1, 1, {1, 1, 0, 0, 1, 1}},    // edge-on counts as lit
  };
  for (const Case& c : cases) {
    // The same surface is used for each case, so flags set by the first must be taken back in the
    // second. An edge is an outline only if its own triangle is lit and no lit neighbour lies
    // across it.
    surface.UpdateShadowSilhouette(t, c.light[0], c.light[1], c.light[2]);
    ASSERT_EQ(surface.shadowFacing.count, 2);
    EXPECT_EQ(surface.shadowFacing.data[0], c.lit0);
    EXPECT_EQ(surface.shadowFacing.data[1], c.lit1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(surface.shadowEdges.data[k].silhouette, c.silhouettes[k]) << k;
  }
}

// The ramp of a surface read back as RGBA rows.
std::vector<uint8_t> ReadRamp(MeshObjectX& surface, int& width, int& height) {
  UploadObjectTexture(&surface, false);
  glBindTexture(GL_TEXTURE_2D, surface.surfaceTexture);
  // The upload chooses the size, so it is asked back from GL. Four bytes per texel keep each row a
  // multiple of 4, and GL adds no padding to the rows.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

TEST_F(EffectsTest, CelRampFollowsColoursAndLevels) {
  // The shade table is shared by the whole program. A count of 0 set directly selects the built-in
  // levels, which is not the same as SetShadeTable with no entries: that one gives full brightness
  // throughout.
  ShadeTable.count = 0;
  MeshObjectX surface;
  const uint32_t colours[3] = {0x0000FF, 0x00FF00, 0xFFFFFFFF};  // red, green, grey marker value
  ASSERT_TRUE(surface.colourTable.Reserve(3));
  // Appends without a check of its own, so the Reserve above has to come first.
  for (uint32_t c : colours) surface.colourTable.data[surface.colourTable.count++] = c;
  int w = 0, h = 0;
  std::vector<uint8_t> ramp = ReadRamp(surface, w, h);
  ASSERT_EQ(w, 64);
  // Three colours are given four rows, and the row scale is one row's share of the height, 1 / 4.
  ASSERT_EQ(h, 4);
  EXPECT_FLOAT_EQ(surface.rampRowScale, 0.25f);
  // The built-in levels: texels 0 to 3 are 100, 4 to 27 are 160, 28 to 31 are 207 and the rest
  // 255. The steps are hard, with no values in between.
  auto level = [](int x) { return x < 4 ? 100 : x < 28 ? 160 : x < 32 ? 207 : 255; };
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(ramp[4 * x], 255 * level(x) / 255) << x;                    // row 0 red
    EXPECT_EQ(ramp[4 * (64 + x) + 1], level(x)) << x;                     // row 1 green
    EXPECT_EQ(ramp[4 * (128 + x) + 2], level(x)) << x;                    // row 2 grey
    EXPECT_EQ(ramp[4 * (192 + x)], ramp[4 * x]) << x;                      // row 3 repeats colour 0
    EXPECT_EQ(ramp[4 * (192 + x) + 1], 0) << x;
  }

  // no colours: one white row; an empty table: flat full brightness
  MeshObjectX plain;
  engine->SetShadeTable(nullptr, 0);
  ramp = ReadRamp(plain, w, h);
  ASSERT_EQ(h, 1);
  for (int x = 0; x < w; ++x) EXPECT_EQ(ramp[4 * x] + ramp[4 * x + 1] + ramp[4 * x + 2], 3 * 255) << x;
  std::vector<uint8_t> many(200, 90);
  engine->SetShadeTable(many.data(), 200);
  MeshObjectX wide;
  ramp = ReadRamp(wide, w, h);
  // A table of 200 entries gets a wider ramp than the 64 texels of the built-in one, and the first
  // texel already comes from the table.
  EXPECT_EQ(w, 512);
  EXPECT_EQ(ramp[0], 90);
  // Gives the built-in levels back to the tests that follow.
  ShadeTable.count = 0;
}

TEST_F(EffectsTest, CelOutlineShowsOnlyWithCulling) {
  BuildScene();
  auto drawnPixels = [&](int8_t cull) {
    // A blue background, because a black outline could not be told from a black one. Blue reads
    // back as 0xFF0000.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine->Begin3D(1, 100, 60);
    engine->SetCamera(0, 0, 10, 0, 0, 0);
    engine->SetCullMode(cull);
    engine->SetLight(-2, 0, 0, 0, 10, 0, 0, 0, 1, false);
    engine->AddRotation(30, 1, 1, 0);
    engine->DrawObject(2, 0, 0, 0, false);
    int drawn = 0, black = 0;
    for (int y = 150; y < 330; ++y)
      for (int x = 230; x < 410; ++x) {
        const uint32_t c = BackColour(x, y);
        drawn += c != 0xFF0000u;
        black += c == 0;
      }
    // The clear colour outlasts this test's draws, and other checks count on black.
    glClearColor(0, 0, 0, 1);
    return std::pair<int, int>(drawn, black);
  };
  const auto plain = drawnPixels(0);
  const auto outlined = drawnPixels(1);
  gltest::SaveBackBuffer("/tmp/valdremo_engine3d_cel.png");
  EXPECT_GT(plain.first, 1000);
  // Shading alone does not reach black: the darkest level turns the box's 128 into 128 * 100 / 255
  // = 50. Black pixels can therefore be taken as outline.
  EXPECT_EQ(plain.second, 0);
  EXPECT_GT(outlined.second, 50);
  // The outline reaches past the box's own shape, so more background is covered than without it.
  EXPECT_GT(outlined.first, plain.first);
}

TEST_F(EffectsTest, Dot3FlatNormalMapFollowsTheLight) {
  ASSERT_NE(GlExtensionProcs.glMultiTexCoord2fARB, nullptr) << "no multitexture on this GL";
  RgbaImage flat;
  ASSERT_TRUE(flat.Resize(64, 64));
  for (int i = 0; i < 64 * 64; ++i) {
    // In a normal map 128 stands for about 0 and 255 for 1, so each texel holds the direction (0,
    // 0, 1), straight out of the surface.
    flat.pixels[4 * i] = 128, flat.pixels[4 * i + 1] = 128, flat.pixels[4 * i + 2] = 255, flat.pixels[4 * i + 3] = 255;
  }
  ASSERT_TRUE(screen->SpriteFromImage(7, flat, false));
  engine->FreeObject(3, 0);
  const float quad[6][2] = {{-2, -2}, {-2, 2}, {2, 2}, {-2, -2}, {2, 2}, {2, -2}};  // clockwise from +z
  // Maps -2 to 2 onto texture coordinates 0 to 1. By the rule (a - b) x (c - b) this clockwise
  // order gives a normal towards +z, where the camera is.
  for (const auto& p : quad) engine->AddObjectVertex(p[0], p[1], 0, (p[0] + 2) / 4, (p[1] + 2) / 4, 0xFFFFFF);
  engine->EndObject();
  auto centre = [&](float lightZ) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine->Begin3D(1, 100, 60);
    engine->SetCamera(0, 0, 10, 0, 0, 0);
    // The map has to be bound before the draw, which takes it as the surface's normals, and is
    // released afterwards.
    screen->BindSpriteTexture(7, -1, 0, nullptr);
    engine->SetLight(-1, 0xFFFFFF, 0, 0, lightZ, 0, 0, 0, 1, false);
    engine->DrawObject(3, 0, 0, 0, false);
    screen->BindSpriteTexture(-1, -1, 0, nullptr);
    return BackColour(320, 240);
  };
  const uint32_t front = centre(20);
  gltest::SaveBackBuffer("/tmp/valdremo_engine3d_dot3.png");
  const uint32_t behind = centre(-20);
  // A light at z = 20 meets the normal head-on, which gives nearly full brightness. From z = -20
  // the product is negative and is cut to 0, so almost nothing remains.
  EXPECT_GT(static_cast<int>(front & 0xFF), 230);
  EXPECT_LT(static_cast<int>(behind & 0xFF), 25);
  screen->FreeSprite(7);
}

// Kept outside the test because the engine calls a plain function, which has no access to a test's
// variables. The texts are copied into strings.
std::vector<std::string> reported;
void Reporter(const char* text) { reported.emplace_back(text); }

TEST_F(EffectsTest, ShaderSlotDrawsTakesUniformsAndReportsFailures) {
  ASSERT_NE(GlExtensionProcs.glCreateShaderObjectARB, nullptr) << "no shader objects on this GL";
  filetest::ScratchFolder scratch;
  scratch.Write("green.frag", "uniform float red; void main() { gl_FragColor = vec4(red, 1.0 - red, 0.0, 1.0); }");
  scratch.Write("broken.frag", "void main() { gl_FragColor = nonsense; }");
  reported.clear();
  // Slot numbers outside the range are refused without a message: the list of reports is still
  // empty below.
  EXPECT_FALSE(engine->LoadShader(255, nullptr, scratch.At("green.frag").c_str(), Reporter));
  EXPECT_FALSE(engine->LoadShader(-1, nullptr, scratch.At("green.frag").c_str(), Reporter));
  ASSERT_TRUE(engine->LoadShader(3, nullptr, scratch.At("green.frag").c_str(), Reporter));
  EXPECT_NE(engine->shaders.shaderSlots[3].program, 0u);
  EXPECT_EQ(engine->shaders.shaderSlots[3].vertexShader, 0u);
  EXPECT_TRUE(reported.empty());

  glClear(GL_COLOR_BUFFER_BIT);
  engine->UseShader(3);
  EXPECT_EQ(engine->shaders.currentShader, 3);
  screen->DrawRect(10, 10, 20, 20, 0xFFFFFF);
  // The rectangle is asked for in white, but the shader decides. A uniform that was not set is 0,
  // so the colour is (0, 1, 0); with red at 1 it turns to (1, 0, 0).
  EXPECT_EQ(BackColour(20, 20), 0x00FF00u);
  engine->SetShaderUniformFloat("red", 1.0f, Reporter);
  screen->DrawRect(10, 10, 20, 20, 0xFFFFFF);
  EXPECT_EQ(BackColour(20, 20), 0x0000FFu);
  engine->SetShaderUniformFloat("blue", 1.0f, Reporter);
  // An unknown name gives two reports, the message and then the name, and leaves the shader in
  // use.
  EXPECT_EQ(reported, (std::vector<std::string>{"undefined uniform:", "blue"}));
  engine->UseShader(300);
  // A number outside the range switches shaders off instead of keeping the last one.
  EXPECT_EQ(engine->shaders.currentShader, -1);
  reported.clear();
  engine->SetShaderUniformInt("red", 1, Reporter);  // no slot current: nothing
  EXPECT_TRUE(reported.empty());

  // reloading deletes the old objects; a broken source gives the log, then the line
  EXPECT_FALSE(engine->LoadShader(3, nullptr, scratch.At("broken.frag").c_str(), Reporter));
  // The compiler's log differs between drivers, so only its presence and the closing line are
  // checked.
  ASSERT_GE(reported.size(), 2u);
  EXPECT_EQ(reported.back(), "fragment shader failed");
  // The working shader from before is not kept when a reload fails.
  EXPECT_EQ(engine->shaders.shaderSlots[3].program, 0u);

  // a missing file is reported, never read
  reported.clear();
  EXPECT_FALSE(engine->LoadShader(4, scratch.At("missing.vert").c_str(), nullptr, Reporter));
  EXPECT_EQ(reported, (std::vector<std::string>{"shader source not readable:", scratch.At("missing.vert")}));
  // Deleting also has to work on a slot whose last load failed.
  engine->DeleteShaderSlot(3);
  EXPECT_EQ(engine->shaders.shaderSlots[3].fragmentShader, 0u);
}

}  // namespace
