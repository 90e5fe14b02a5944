// Base of the engine's GL tests: an engine of its own on the shared test screen,
// the screen's orientation and viewport put back afterwards, no object left
// under construction, GL's default ambient material.
#pragma once
#include <gtest/gtest.h>

#include "runtime/engine3d/prismel3d.h"
#include "tests/screen/gl_test_screen.h"

class EngineGlTest : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    savedOrientation = screen->orientation;
    engine = new Prismel3D(screen);
    screen->SetViewport(0, 0, 0, 0);
  }
  void TearDown() override {
    delete engine;
    if (screen) {
      screen->orientation = savedOrientation;
      screen->SetViewport(0, 0, 0, 0);
      screen->ResetRenderState();
      glDisable(GL_LIGHT0);
      glDisable(GL_LIGHT1);
      // colour tracking before any light leaves the drawn colour as ambient material
      const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    }
    CurrentBuildSlot = -1;
  }
  Prismel3D* engine = nullptr;
  int savedOrientation = 0;
};

// Calls add(x, y, z, u, v) for the 36 vertices of a box of half size half centred
// at (0, 0, z), its faces turning clockwise seen from outside as the engine's
// faces do, each face mapping the whole texture.
template <typename Add>
void ForEachBoxVertex(float half, float z, Add add) {
  const float faces[6][4][3] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
                                {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
                                {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
                                {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& face : faces)
    for (int k : {0, 2, 1, 0, 3, 2})
      add(face[k][0] * half, face[k][1] * half, z + face[k][2] * half, corners[k][0], corners[k][1]);
}

// Builds that box into slot in one colour, without texture coordinates.
inline void BuildEngineBox(Prismel3D* engine, int32_t slot, float half, float z, int32_t colour) {
  engine->FreeObject(slot, 0);
  ForEachBoxVertex(half, z, [&](float x, float y, float zz, float, float) {
    engine->AddObjectVertex(x, y, zz, 0, 0, colour);
  });
  engine->EndObject();
}
