// The 2D drawing state the runtime puts the GL into after window creation, after
// start-up's first frame and after every presented frame.
#include <GL/gl.h>

#include <initializer_list>

#include "runtime/screen/opengl_prismel.h"

void OpenGLPrismel::ResetRenderState() {
  SetViewport(0, 0, 0, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.05f);
  alphaTestRef = 0.05f;
  glColor4f(1, 1, 1, 1);
  for (GLenum capability : {GL_FOG, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_STENCIL_TEST, GL_NORMALIZE, GL_LIGHTING})
    glDisable(capability);
  glShadeModel(GL_FLAT);
  for (GLenum capability : {GL_COLOR_MATERIAL, GL_DITHER, GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL})
    glDisable(capability);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  smoothing = 1;
  BindSpriteTexture(-1, -1, 0, nullptr);
  glDisable(GL_BLEND);
  alpha = 1.0f;
  glColor4f(1, 1, 1, 1);
}
