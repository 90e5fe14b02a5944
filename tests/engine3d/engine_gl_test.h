// Base of the engine's GL tests: an engine of its own on the shared test screen,
// the screen's orientation and viewport put back afterwards, no object left
// under construction.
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
    }
    CurrentBuildSlot = -1;
  }
  Prismel3D* engine = nullptr;
  int savedOrientation = 0;
};
