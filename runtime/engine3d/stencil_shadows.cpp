// Stencil shadows: switching the shadow pass on and off (the darkening), edge
// adjacency and silhouettes of a surface, and its shadow volume drawn with the
// silhouette edges extruded to infinity away from the light.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/vector_maths.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"

namespace {

constexpr float kWeldDistance = 1e-5f;

bool SamePosition(const MeshVertex& a, const MeshVertex& b) {
  return std::fabs(a.position[0] - b.position[0]) < kWeldDistance &&
         std::fabs(a.position[1] - b.position[1]) < kWeldDistance &&
         std::fabs(a.position[2] - b.position[2]) < kWeldDistance;
}

void AwayFromLight(const MeshVertex& v, const float light[3]) {
  glVertex4f(v.position[0] - light[0], v.position[1] - light[1], v.position[2] - light[2], 0.0f);
}

// One counting pass: quads along the silhouette edges, then the caps: the lit
// triangles close the volume at the caster, the unlit ones extruded close it at
// infinity.
//
// A volume reaches past the far plane; depth clamping keeps its far parts at
// the far plane instead of cutting them off, so the volume stays closed. The
// cleared background lies at the far plane too: the sides and the far cap pass
// there (LEQUAL), so a ray through nothing but background enters and leaves the
// volume and stays unshadowed. The near cap lies on the caster's own faces and
// must not count there (LESS).
void DrawVolumeBatch(const MeshObjectX& surface, const GrowArray<MeshVertex>& triangles, const float light[3],
                     bool caps) {
  const int32_t count = surface.shadowFacing.count;
  glDepthFunc(GL_LEQUAL);
  glBegin(GL_QUADS);
  for (int32_t t = 0; t < count; ++t) {
    if (!surface.shadowFacing.data[t]) continue;
    const MeshVertex* v = triangles.data + 3 * t;
    for (int e = 0; e < 3; ++e) {
      if (!surface.shadowEdges.data[3 * t + e].silhouette) continue;
      const MeshVertex& from = v[e];
      const MeshVertex& to = v[(e + 1) % 3];
      glVertex3fv(to.position);
      glVertex3fv(from.position);
      AwayFromLight(from, light);
      AwayFromLight(to, light);
    }
  }
  glEnd();
  if (caps) {
    glBegin(GL_TRIANGLES);
    for (int32_t t = 0; t < count; ++t) {
      if (surface.shadowFacing.data[t]) continue;
      const MeshVertex* v = triangles.data + 3 * t;
      for (int i = 0; i < 3; ++i) AwayFromLight(v[i], light);
    }
    glEnd();
    glDepthFunc(GL_LESS);
    glBegin(GL_TRIANGLES);
    for (int32_t t = 0; t < count; ++t) {
      if (!surface.shadowFacing.data[t]) continue;
      const MeshVertex* v = triangles.data + 3 * t;
      for (int i = 0; i < 3; ++i) glVertex3fv(v[i].position);
    }
    glEnd();
  }
  glDepthFunc(GL_LESS);
}

}  // namespace

void MeshObjectX::BuildEdgeAdjacency() {
  if (shadowEdges.count > 0 || frames.count == 0) return;
  const GrowArray<MeshVertex>& triangles = frames.data[0].triangles;
  const int32_t t = triangles.count / 3;
  if (t == 0 || !shadowEdges.Reserve(3 * static_cast<int64_t>(t))) return;
  shadowEdges.count = 3 * t;
  for (int32_t i = 0; i < shadowEdges.count; ++i) shadowEdges.data[i] = ShadowEdge{-1, 0, {0, 0, 0}};

  GrowArray<int32_t> weld(128, 512);
  if (!weld.Reserve(3 * static_cast<int64_t>(t))) {
    shadowEdges.count = 0;
    return;
  }
  weld.count = 3 * t;
  for (int32_t i = 0; i < weld.count; ++i) {
    int32_t j = 0;
    while (j < i && !SamePosition(triangles.data[j], triangles.data[i])) ++j;
    weld.data[i] = j;
  }
  auto end = [&](int32_t tri, int e) { return weld.data[3 * tri + e]; };
  for (int32_t a = 0; a + 1 < t; ++a) {
    for (int e = 0; e < 3; ++e) {
      if (shadowEdges.data[3 * a + e].neighbour != -1) continue;
      const int32_t p = end(a, e), q = end(a, (e + 1) % 3);
      for (int32_t b = a + 1; b < t; ++b) {
        for (int f = 0; f < 3; ++f) {
          const int32_t r = end(b, f), s = end(b, (f + 1) % 3);
          if ((p == r && q == s) || (p == s && q == r)) {
            shadowEdges.data[3 * a + e].neighbour = b;
            shadowEdges.data[3 * b + f].neighbour = a;
          }
        }
      }
    }
  }
}

void MeshObjectX::UpdateShadowSilhouette(const GrowArray<MeshVertex>& triangles, float x, float y, float z) {
  const int32_t t = triangles.count / 3;
  if (shadowEdges.count < 3 * t || !shadowFacing.Reserve(t)) {
    shadowFacing.count = 0;
    return;
  }
  shadowFacing.count = t;
  for (int32_t i = 0; i < t; ++i) {
    const float* a = triangles.data[3 * i].position;
    const float* b = triangles.data[3 * i + 1].position;
    const float* c = triangles.data[3 * i + 2].position;
    const float ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const float cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const float n[3] = {ab[1] * cb[2] - ab[2] * cb[1], ab[2] * cb[0] - ab[0] * cb[2], ab[0] * cb[1] - ab[1] * cb[0]};
    const float toLight[3] = {x - (a[0] + b[0] + c[0]) / 3, y - (a[1] + b[1] + c[1]) / 3,
                              z - (a[2] + b[2] + c[2]) / 3};
    shadowFacing.data[i] = n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2] >= 0 ? 1 : 0;
  }
  for (int32_t k = 0; k < 3 * t; ++k) {
    const int32_t neighbour = shadowEdges.data[k].neighbour;
    const bool lit = shadowFacing.data[k / 3] != 0;
    const bool otherLit = neighbour >= 0 && neighbour < t && shadowFacing.data[neighbour] != 0;
    shadowEdges.data[k].silhouette = lit && !otherLit ? 1 : 0;
  }
}

void Prismel3D::SetShadowPass(bool on) {
  if (static_cast<bool>(shadow.shadowPass) == on) return;
  shadow.shadowPass = on ? 1 : 0;
  FlushSpriteQuads();
  if (on) {
    // volumes of an earlier frame or pass must not count
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glShadeModel(GL_FLAT);
    glColorMask(0, 0, 0, 0);
    SwitchGlCapability(GlSlot::kStencilTest, true);
    glDepthMask(0);
    glStencilFunc(GL_ALWAYS, 0, 0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    return;
  }
  glCullFace(GL_BACK);
  glDepthMask(1);
  glDepthFunc(GL_LEQUAL);
  glColorMask(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // the render-state reset goes back to the whole screen: the darkening covers the viewport the scene used
  const int32_t x = screen->display.viewportX, y = screen->display.viewportY;
  const int32_t w = screen->display.viewportWidth, h = screen->display.viewportHeight;
  screen->ResetRenderState();
  screen->SetViewport(x, y, w, h);
  SwitchGlCapability(GlSlot::kBlend, true);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  screen->alpha = 0.5f;
  glColor4f(1, 1, 1, 0.5f);
  SwitchGlCapability(GlSlot::kStencilTest, true);
  glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  screen->DrawRect(0, 0, w, h, shadow.shadowColour);
  FlushSpriteQuads();
  SwitchGlCapability(GlSlot::kBlend, false);
  screen->alpha = 1.0f;
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glShadeModel(GL_SMOOTH);
  SwitchGlCapability(GlSlot::kDepthTest, true);
  glDepthFunc(GL_LESS);
  SwitchGlCapability(GlSlot::kStencilTest, false);
  glClear(GL_STENCIL_BUFFER_BIT);
  SwitchGlCapability(GlSlot::kCullFace, true);
  glCullFace(GL_BACK);
  SetCullMode(drawing.cullMode);
}

void DrawShadowVolume(const MeshObjectX& surface, const GrowArray<MeshVertex>& triangles, float x, float y, float z,
                      bool caps) {
  if (surface.shadowFacing.count == 0) return;
  const float light[3] = {x, y, z};
  SwitchGlCapability(GlSlot::kCullFace, false);
  SwitchGlCapability(GlSlot::kLighting, false);
  glDepthFunc(GL_LESS);
  SwitchGlCapability(GlSlot::kCullFace, true);
  // the volume turns as the engine's faces do: clockwise seen from outside
  glFrontFace(GL_CW);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF);
  // switched here and back below, outside the state cache: nothing else uses it
  glEnable(GL_DEPTH_CLAMP);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glCullFace(GL_BACK);
  DrawVolumeBatch(surface, triangles, light, caps);
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  glCullFace(GL_FRONT);
  DrawVolumeBatch(surface, triangles, light, caps);
  glDisable(GL_DEPTH_CLAMP);
}

void Prismel3D::DrawSurfaceShadow(MeshObjectX& surface) {
  surface.BuildEdgeAdjacency();
  const GrowArray<MeshVertex>& triangles = surface.frames.data[0].triangles;
  float light[3];
  InverseTransformPoint(transforms.Current().matrix, lights.effectLightPosition, light);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  ApplyTransform();
  surface.UpdateShadowSilhouette(triangles, light[0], light[1], light[2]);
  screen->BindSpriteTexture(-1, -1, 0, nullptr);
  DrawShadowVolume(surface, triangles, light[0], light[1], light[2], true);
  glFrontFace(drawing.cullMode == 1 ? GL_CW : GL_CCW);
  glPopMatrix();
}
