// The engine's drawing switches that scenes, shadows and effects all set: face
// culling with its winding, and the depth test.
#include <GL/gl.h>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/screen/gl_state_cache.h"

void Prismel3D::SetCullMode(int8_t mode) {
  drawing.cullMode = mode;
  if (mode == 0) {
    SwitchGlCapability(GlSlot::kCullFace, false);
  } else if (mode == -1) {
    SwitchGlCapability(GlSlot::kCullFace, true);
    glFrontFace(GL_CCW);
  } else if (mode == 1) {
    glFrontFace(GL_CW);
    SwitchGlCapability(GlSlot::kCullFace, true);
  }
}

void Prismel3D::SetDepthTest(bool on) {
  SwitchGlCapability(GlSlot::kDepthTest, on);
  if (on) glDepthFunc(GL_LESS);
}
