// A small 3D scene drawn only through the dialect's 3D commands: a lit white
// floor, a textured box casting a stencil shadow, a cel-shaded box with its
// outline, a billboard and 3D text; two frames saved beside the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/prismel3d.h"
#include "runtime/screen/rgba_image.h"
#include "tests/engine3d/engine_gl_test.h"

namespace {

using gltest::BackColour;

constexpr int32_t kCheckerSprite = 100;

class DemoTest : public EngineGlTest {
 protected:
  void SetUp() override {
    EngineGlTest::SetUp();
    if (!screen) return;  // the base has failed the test
    saved = EngineObject;
    EngineObject = engine;
    RgbaImage checker;  // 4 x 4 fields of orange and blue
    ASSERT_TRUE(checker.Resize(32, 32));
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t* p = &checker.pixels[4 * (32 * y + x)];
        const bool orange = ((x / 8) + (y / 8)) % 2 == 0;
        p[0] = orange ? 255 : 0, p[1] = orange ? 128 : 64, p[2] = orange ? 0 : 255, p[3] = 255;
      }
    ASSERT_TRUE(screen->SpriteFromImage(kCheckerSprite, checker, false));
    screen->LoadDefaultFont(0);
  }
  void TearDown() override {
    ShadeTable.count = 0;
    EngineObject = saved;
    EngineGlTest::TearDown();
  }
  // One strip per face: the only kind of group the commands build.
  static void BuildBox(int32_t slot, int32_t colour) {
    FreeObject(slot);
    const int strip[4] = {0, 3, 1, 2};
    int lastFace = 0;
    ForEachBoxVertex(0.8f, 0, strip, [&](int face, float x, float y, float z, float u, float v) {
      if (face != lastFace) AddGroupMarker();
      lastFace = face;
      AddObjectVertex(x, y, z, u, v, colour);
    });
    EndObject();
  }
  // Window position of a scene point.
  static std::pair<int, int> At(double x, double y, double z) {
    double sx = 0, sy = 0, depth = 0;
    ProjectPoint3D(x, y, z, sx, sy, depth);
    return {static_cast<int>(sx), static_cast<int>(sy)};
  }
  static int Brightness(uint32_t c) { return static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + (c >> 16)); }
  // Spread between the strongest and the weakest channel: 0 for greys.
  static int Saturation(uint32_t c) {
    const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c >> 16);
    return std::max({r, g, b}) - std::min({r, g, b});
  }
  static int DarkPixels(std::pair<int, int> centre, int dx, int dy) {
    int dark = 0;
    for (int y = centre.second - dy; y <= centre.second + dy; ++y)
      for (int x = centre.first - dx; x <= centre.first + dx; ++x) dark += Brightness(BackColour(x, y)) < 60;
    return dark;
  }
  void DrawFrame(double angle) {
    glClearColor(0.1f, 0.1f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    Begin3D(1, 100, 60);
    SetDepthTest(1);
    SetCamera(0, -4, 10, 0, 0, 0);
    SetLight(0, 0xFFFFFF, 0, 0, 0, 0.3, -0.3, -1, 180);
    DrawObject(kFloor, 0);
    PushTransform();
    SetTranslation(-3, 0.5, 1.2);
    AddRotation(angle, 0, 0, 1);
    SetTexture3D(kCheckerSprite, -1);
    DrawObject(kTextured, 0);
    SetTexture3D(-1, -1);
    SetLight(0, 0, 0, 0, 0, 0, 0, 0, 0);  // the effects below light by their own light
    SetLight(-3, 0x000000, -6, 0, 8, 0, 0, 0, 1);
    DrawObject(kTextured, 0);
    SetLight(-3, 0, 0, 0, 0, 0, 0, 0, 0);  // ends the shadow pass
    PopTransform();
    PushTransform();
    SetTranslation(3, 0.5, 1.2);
    AddRotation(30 + angle, 1, 1, 0);
    SetCullMode(1);
    SetLight(-2, 0, 0, 0, 10, 0, 0, 0, 1);
    DrawObject(kCel, 0);
    SetLight(-2, 0, 0, 0, 0, 0, 0, 0, 0);
    SetCullMode(0);
    PopTransform();
    DrawSpriteBillboard(kCheckerSprite, 0, 1.5, 0.5, 0.03);
    PrintText3D("VALDREMO 3D", 0, -2.5, 0.5, 0.03);
  }
  static constexpr int32_t kFloor = 1, kTextured = 2, kCel = 3;
  Prismel3D* saved = nullptr;
};

TEST_F(DemoTest, LitShadowedTexturedCelShadedSceneWithText) {
  FreeObject(kFloor);
  const double floor[6][2] = {{-6, -4}, {6, -4}, {6, 4}, {-6, -4}, {6, 4}, {-6, 4}};
  for (const auto& p : floor) AddObjectVertex(p[0], p[1], 0, 0, 0, 0xFFFFFF);
  EndObject();
  BuildBox(kTextured, 0xFFFFFF);
  BuildBox(kCel, 0x2040E0);
  const double levels[3] = {0.35, 0.7, 1};
  RtArray<double> shades;
  shades.DimAndFill(3, levels);
  SetShadeTable(shades);

  for (int frame = 0; frame < 2; ++frame) {
    DrawFrame(frame * 25.0);
    const std::string name = std::string(VALDREMO_FRAME_DIR) + "/engine3d_demo_" + std::to_string(frame) + ".png";
    ASSERT_TRUE(gltest::SaveBackBuffer(name)) << name;
    if (frame > 0) continue;
    const auto textured = At(-2.8, 0.7, 2), shadowed = At(-1.3, 0.9, 0), lit = At(-1.3, 2.5, 0);
    EXPECT_GT(Saturation(BackColour(textured.first, textured.second)), 100) << "checker on the box";
    EXPECT_LT(Brightness(BackColour(shadowed.first, shadowed.second)) * 4,
              Brightness(BackColour(lit.first, lit.second)) * 3) << "shadow beside the box";
    EXPECT_LT(Saturation(BackColour(lit.first, lit.second)), 20) << "white floor";
    // the shadow's volume runs on past the floor's near edge: the background
    // there receives no shadow and keeps the clear colour
    const uint32_t background = BackColour(5, 475);
    const int belowFloor = std::max(At(-6, -4, 0).second, At(6, -4, 0).second) + 2;
    int shadedBackground = 0;
    for (int y = belowFloor; y < 480; ++y)
      for (int x = 0; x < 640; ++x) shadedBackground += BackColour(x, y) != background;
    EXPECT_EQ(shadedBackground, 0) << "no shadow beside the floor";
    const auto cel = At(3, 0.5, 2);
    const uint32_t celColour = BackColour(cel.first, cel.second);
    EXPECT_GT(static_cast<int>(celColour & 0xFF), static_cast<int>((celColour >> 16) & 0xFF) + 60) << "red cel box";
    EXPECT_GT(DarkPixels(cel, 80, 80), 50) << "cel outline";
    EXPECT_GT(DarkPixels(At(0, -2.5, 0.5), 60, 8), 20) << "3D text";
    const auto billboard = At(0, 1.5, 0.5);
    EXPECT_GT(Saturation(BackColour(billboard.first, billboard.second - 8)), 100) << "billboard";
  }
  End3D();
}

}  // namespace
