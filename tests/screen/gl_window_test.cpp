// The GL window: a drawing context that reads back what was drawn.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "tests/screen/gl_test_screen.h"

namespace {

using gltest::GlScreenTest;

TEST_F(GlScreenTest, ClearedBackBufferReadsBackOpaque) {
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(gltest::BackPixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(screen->width, gltest::kScreenWidth);
  EXPECT_EQ(screen->height, gltest::kScreenHeight);
}

}  // namespace
