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
    savedOrientation = screen->display.orientation;
    engine = new Prismel3D(screen);
    screen->SetViewport(0, 0, 0, 0);
  }
  void TearDown() override {
    delete engine;
    if (screen) {
      screen->display.orientation = savedOrientation;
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

// Calls add(face, x, y, z, u, v) for the corners of each face of a box of half
// size half centred at (0, 0, z) in the given corner order; corners 0..3 run
// clockwise seen from outside as the engine's faces do, each face mapping the
// whole texture.
template <size_t N, typename Add>
void ForEachBoxVertex(float half, float z, const int (&order)[N], Add add) {
  const float faces[6][4][3] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
                                {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
                                {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
                                {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int f = 0; f < 6; ++f)
    for (int k : order)
      add(f, faces[f][k][0] * half, faces[f][k][1] * half, z + faces[f][k][2] * half, corners[k][0], corners[k][1]);
}

// Builds that box into slot in one colour, without texture coordinates.
inline void BuildEngineBox(Prismel3D* engine, int32_t slot, float half, float z, int32_t colour) {
  engine->FreeObject(slot, 0);
  const int triangles[6] = {0, 2, 1, 0, 3, 2};
  ForEachBoxVertex(half, z, triangles, [&](int, float x, float y, float zz, float, float) {
    engine->AddObjectVertex(x, y, zz, 0, 0, colour);
  });
  engine->EndObject();
}
