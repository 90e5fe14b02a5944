// The 2D drawing state the runtime puts the GL into after window creation, after
// start-up's first frame and after every presented frame. Every capability goes
// through the state cache, which is first made unknown so that each switch
// reaches GL whatever other code (the 3D engine, a shader, a driver) left behind.
#include <GL/gl.h>

#include <initializer_list>

#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/sprite_quad_batch.h"

void OpenGLPrismel::ResetRenderState() {
  FlushSpriteQuads();
  SetViewport(0, 0, 0, 0);
  glStateCache.Invalidate();
  SwitchGlCapability(GlSlot::kDepthTest, false);
  SwitchGlCapability(GlSlot::kCullFace, false);
  glFrontFace(GL_CCW);

  SwitchGlCapability(GlSlot::kAlphaTest, true);
  glAlphaFunc(GL_GREATER, 0.05f);
  alphaTestRef = 0.05f;

  for (GlSlot slot : {GlSlot::kFog, GlSlot::kLineSmooth, GlSlot::kPointSmooth, GlSlot::kStencilTest,
                      GlSlot::kNormalize, GlSlot::kLighting})
    SwitchGlCapability(slot, false);
  glShadeModel(GL_FLAT);
  for (GlSlot slot : {GlSlot::kColorMaterial, GlSlot::kDither, GlSlot::kPolygonSmooth,
                      GlSlot::kPolygonOffsetPoint, GlSlot::kAutoNormal})
    SwitchGlCapability(slot, false);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);

  smoothing = 1;
  BindSpriteTexture(-1, -1, 0, nullptr);
  SwitchGlCapability(GlSlot::kBlend, false);
  alpha = 1.0f;
  glColor4f(1, 1, 1, 1);
}
