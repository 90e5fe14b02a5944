// Beginning a 3D scene: viewport and projection (perspective or orthographic,
// turned with the screen's orientation), the engine's GL defaults, the camera
// reset, and the frustum planes that drawing culls against.
#include <GL/gl.h>

#include <cmath>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"

namespace {

// The tangent as a short series (the projection's own approximation).
float SeriesTangent(float a) {
  const float a2 = a * a;
  return a * (1 + a2 * (0.3333314f + a2 * (0.1333924f + a2 * (0.05337406f + a2 * (0.02456509f +
                                                                               a2 * (0.002900525f +
                                                                                     a2 * 0.009516809f))))));
}

constexpr float kWidestCullAngle = 1.553343f;  // 89 degrees in radians

void ClearMatrix(float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = 0.0f;
}

}  // namespace

void LoadFrustumMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane,
                       float out[16]) {
  ClearMatrix(out);
  out[0] = 2 * nearPlane / (right - left);
  out[5] = 2 * nearPlane / (top - bottom);
  out[8] = (right + left) / (right - left);
  out[9] = (top + bottom) / (top - bottom);
  out[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
  out[11] = -1;
  out[14] = -2 * farPlane * nearPlane / (farPlane - nearPlane);
  glMultMatrixf(out);
}

void LoadOrthoMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane,
                     float out[16]) {
  ClearMatrix(out);
  out[0] = 2 / (right - left);
  out[5] = 2 / (top - bottom);
  out[10] = -2 / (farPlane - nearPlane);
  out[12] = -(right + left) / (right - left);
  out[13] = -(top + bottom) / (top - bottom);
  out[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
  out[15] = 1;
  glMultMatrixf(out);
}

void Prismel3D::Begin3D(float nearDistance, float farDistance, float fov) {
  screen->display.depthClearPending = 1;
  SetShadowPass(false);
  const float cullAngle = fov + 5.0f;
  cullTangent = cullAngle <= 89.0f ? std::tan(cullAngle * 0.017453292f) : std::tan(kWidestCullAngle);
  cameraUp[0] = 0, cameraUp[1] = 1, cameraUp[2] = 0;
  nearPlane = nearDistance;
  farPlane = farDistance;
  const float aspect = screen->display.viewportHeight != 0 ? static_cast<float>(screen->display.viewportWidth) /
                                                         static_cast<float>(screen->display.viewportHeight)
                                                   : 1.0f;

  const ScreenWindow& display = screen->display;
  screen->LoadViewportBase(display.viewportX, display.viewportY, display.viewportWidth, display.viewportHeight);
  if (fov > 0) {
    const float h = SeriesTangent(fov * 3.1415927f / 360.0f) * nearDistance;
    LoadFrustumMatrix(-aspect * h, aspect * h, -h, h, nearDistance, farDistance, projectionMatrix);
  } else {
    const float h = SeriesTangent(fov * -3.1415927f / 360.0f) * nearDistance * 100.0f;
    LoadOrthoMatrix(-aspect * h, aspect * h, -h, h, nearDistance, farDistance, projectionMatrix);
    cullTangent = std::tan(kWidestCullAngle);
  }

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SwitchGlCapability(GlSlot::kCullFace, true);
  glFrontFace(GL_CCW);
  for (GlSlot slot : {GlSlot::kFog, GlSlot::kLineSmooth, GlSlot::kPointSmooth, GlSlot::kPolygonSmooth,
                      GlSlot::kPolygonOffsetPoint, GlSlot::kAutoNormal, GlSlot::kStencilTest, GlSlot::kNormalize,
                      GlSlot::kLighting})
    SwitchGlCapability(slot, false);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glShadeModel(GL_SMOOTH);
  SwitchGlCapability(GlSlot::kDither, true);
  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0);
  SetDepthTest(true);

  sphereMapping = 0;
  lightEffect = 0;
  ResetTransformStack();
  SetCullMode(0);
  textureOffset[0] = textureOffset[1] = 0;
  screen->BindSpriteTexture(-1, -1, 0, nullptr);

  cameraEye[0] = cameraEye[1] = cameraEye[2] = 0;
  cameraTarget[0] = cameraTarget[1] = 0, cameraTarget[2] = -1;
  LoadLookAtMatrix(0, 0, 0, 0, 0, -1, cameraUp[0], cameraUp[1], cameraUp[2], viewMatrix);
  ResetTransformStack();
  ExtractFrustumPlanes();
}

void Prismel3D::ExtractFrustumPlanes() {
  float clip[16];
  MultiplyMatrices(projectionMatrix, viewMatrix, clip);
  auto row = [&](int i, int k) { return clip[k * 4 + i]; };
  // right, left, bottom, top, far, near: row 3 minus or plus rows 0, 1 and 2
  const int rows[6] = {0, 0, 1, 1, 2, 2};
  const float signs[6] = {-1, 1, 1, -1, -1, 1};
  for (int p = 0; p < 6; ++p) {
    float v[4];
    for (int k = 0; k < 4; ++k) v[k] = row(3, k) + signs[p] * row(rows[p], k);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
      for (float& c : v) c /= length;
    frustumPlanes[p] = FrustumPlane{v[0], v[1], v[2], v[3]};
  }
}

int Prismel3D::SphereInFrustum(float x, float y, float z, float radius) const {
  for (const FrustumPlane& plane : frustumPlanes)
    if (plane.a * x + plane.b * y + plane.c * z + plane.d < -radius) return 0;
  return 1;
}

void Prismel3D::SetCullMode(int8_t mode) {
  cullMode = mode;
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

void Prismel3D::ClearDepth() {
  SetShadowPass(false);
  glClear(GL_DEPTH_BUFFER_BIT);
}
