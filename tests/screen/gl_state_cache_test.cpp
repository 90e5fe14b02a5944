// The GL capability cache and the frame's 2D render-state reset, checked against
// what the GL itself reports.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "runtime/screen/gl_state_cache.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using gltest::GlScreenTest;

bool GlIsOn(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

TEST_F(GlScreenTest, ResetLeavesEveryCachedSlotAgreeingWithGl) {
  // other code (the 3D engine, a shader) left every capability on, the cache not told
  for (int slot = 0; slot < GlStateCache::kSlotCount; ++slot)
    if (GLenum capability = GlSlotCapability(slot)) glEnable(capability);
  screen->ResetRenderState();

  for (int slot = 0; slot < GlStateCache::kSlotCount; ++slot) {
    const uint32_t entry = glStateCache.entries[slot];
    const GLenum capability = GlSlotCapability(slot);
    if (entry == GlStateCache::kUnknown) {
      // only the unassigned slots and the 3D engine's sphere mapping stay unknown
      EXPECT_TRUE(capability == 0 || slot == 20 || slot == 21) << "slot " << slot;
      continue;
    }
    ASSERT_NE(capability, 0u) << "slot " << slot;
    EXPECT_EQ(entry, GlIsOn(capability) ? 1u : 0u) << "slot " << slot;
  }
  EXPECT_EQ(glStateCache.entries[static_cast<int>(GlSlot::kAlphaTest)], 1u);
  EXPECT_EQ(glStateCache.entries[static_cast<int>(GlSlot::kBlend)], 0u);
  EXPECT_EQ(glStateCache.entries[static_cast<int>(GlSlot::kDepthTest)], 0u);
  EXPECT_FALSE(GlIsOn(GL_TEXTURE_2D));
  // sphere mapping is the 3D engine's to switch off; later tests draw flat
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
}

TEST_F(GlScreenTest, CachedSwitchSkipsGlUntilTheNextReset) {
  SwitchGlCapability(GlSlot::kBlend, true);
  EXPECT_TRUE(GlIsOn(GL_BLEND));

  // changed behind the cache's back: a switch to the cached state costs nothing
  // and so does not notice; the reset puts it right
  glDisable(GL_BLEND);
  SwitchGlCapability(GlSlot::kBlend, true);
  EXPECT_FALSE(GlIsOn(GL_BLEND));
  SwitchGlCapability(GlSlot::kBlend, false);
  SwitchGlCapability(GlSlot::kBlend, true);
  EXPECT_TRUE(GlIsOn(GL_BLEND));

  glDisable(GL_BLEND);
  screen->ResetRenderState();
  SwitchGlCapability(GlSlot::kBlend, true);
  EXPECT_TRUE(GlIsOn(GL_BLEND));
  screen->ResetRenderState();
  EXPECT_FALSE(GlIsOn(GL_BLEND));
}

TEST_F(GlScreenTest, ResetRestoresTheTwoDimensionalDrawingState) {
  screen->smoothing = 0;
  screen->alpha = 0.25f;
  glColor4f(0.5f, 0.0f, 0.0f, 0.5f);
  glAlphaFunc(GL_LESS, 0.7f);
  glShadeModel(GL_SMOOTH);
  glFrontFace(GL_CW);
  glEnable(GL_TEXTURE_2D);
  glViewport(5, 5, 10, 10);
  screen->ResetRenderState();

  EXPECT_EQ(screen->smoothing, 1);
  EXPECT_FLOAT_EQ(screen->alpha, 1.0f);
  EXPECT_FLOAT_EQ(screen->alphaTestRef, 0.05f);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  for (GLfloat channel : colour) EXPECT_FLOAT_EQ(channel, 1.0f);
  GLint value = 0;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
  EXPECT_EQ(value, GL_GREATER);
  GLfloat reference = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &reference);
  EXPECT_NEAR(reference, 0.05f, 1e-3f);
  glGetIntegerv(GL_SHADE_MODEL, &value);
  EXPECT_EQ(value, GL_FLAT);
  glGetIntegerv(GL_FRONT_FACE, &value);
  EXPECT_EQ(value, GL_CCW);
  EXPECT_FALSE(GlIsOn(GL_TEXTURE_2D));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], gltest::kScreenWidth);
  EXPECT_EQ(viewport[3], gltest::kScreenHeight);
}

}  // namespace
