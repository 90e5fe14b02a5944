// Beginning a 3D scene: viewport and projection (perspective or orthographic,
// turned with the screen's orientation), the engine's GL defaults, the camera
// reset, the frustum planes that drawing culls against, and the look-at camera.
#include <GL/gl.h>

#include <cmath>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/vector_maths.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"

namespace {

// The tangent as a short series (the projection's own approximation).
float SeriesTangent(float a) {
  // Horner form of an odd polynomial in a, so negative angles give negative results. At a = 0.5 it
  // yields about 0.5463, as tan does; towards 90 degrees it falls behind and stays finite, about
  // 10.6 at pi/2.
  const float a2 = a * a;
  return a * (1 + a2 * (0.3333314f + a2 * (0.1333924f + a2 * (0.05337406f + a2 * (0.02456509f +
                                                                               a2 * (0.002900525f +
                                                                                     a2 * 0.009516809f))))));
}

// The tangent grows without bound at 90 degrees and turns negative beyond, so wide angles are held
// here.
constexpr float kWidestCullAngle = 1.553343f;  // 89 degrees in radians

void ClearMatrix(float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = 0.0f;
}

}  // namespace

void LoadFrustumMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane,
                       float out[16]) {
  // Column-major, as GL expects. The result is multiplied onto the current matrix, not loaded, so
  // the caller prepares that matrix first; out receives the projection alone. Opposite planes must
  // differ, or the divisions have a zero divisor.
  ClearMatrix(out);
  out[0] = 2 * nearPlane / (right - left);
  out[5] = 2 * nearPlane / (top - bottom);
  out[8] = (right + left) / (right - left);
  out[9] = (top + bottom) / (top - bottom);
  out[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
  // Puts -z into w, which makes the later division shrink distant things. With planes 1 and 100, z
  // = -1 ends at depth -1 and z = -100 at depth 1.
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
  // w stays 1, so size does not change with distance.
  out[15] = 1;
  glMultMatrixf(out);
}

void Prismel3D::Begin3D(float nearDistance, float farDistance, float fov) {
  screen->display.depthClearPending = 1;
  // A shadow pass still open is finished first: its darkening must reach the old scene before the
  // state below is replaced.
  SetShadowPass(false);
  // The whole field of view plus 5 degrees is used, not its half, so the culling cone is generous:
  // for 45 the tangent is that of 50 degrees, about 1.19, while the picture's half height needs
  // only 0.41.
  const float cullAngle = fov + 5.0f;
  camera.cullTangent = cullAngle <= 89.0f ? std::tan(cullAngle * 0.017453292f) : std::tan(kWidestCullAngle);
  camera.cameraUp[0] = 0, camera.cameraUp[1] = 1, camera.cameraUp[2] = 0;
  camera.nearPlane = nearDistance;
  camera.farPlane = farDistance;
  const ScreenWindow& display = screen->display;
  const float aspect = display.viewportHeight != 0
                           ? static_cast<float>(display.viewportWidth) / static_cast<float>(display.viewportHeight)
                           : 1.0f;

  // Must precede the projection, because both matrix helpers multiply onto what is current by
  // then.
  screen->LoadViewportBase(display.viewportX, display.viewportY, display.viewportWidth, display.viewportHeight);
  if (fov > 0) {
    // Half the vertical angle in radians: a fov of 90 gives pi/4, tangent 1, so h equals
    // nearDistance. The width follows from the aspect.
    const float h = SeriesTangent(fov * 3.1415927f / 360.0f) * nearDistance;
    LoadFrustumMatrix(-aspect * h, aspect * h, -h, h, nearDistance, farDistance, camera.projectionMatrix);
  } else {
    // A negative fov asks for an orthographic view. Its box is as high as the perspective view of
    // the same angle at 100 near distances: -90 with near 1 gives h = 100, 200 units in all.
    const float h = SeriesTangent(fov * -3.1415927f / 360.0f) * nearDistance * 100.0f;
    LoadOrthoMatrix(-aspect * h, aspect * h, -h, h, nearDistance, farDistance, camera.projectionMatrix);
    // Replaces the value computed above, which comes from a negative angle here: -90 would give
    // the tangent of -85 degrees.
    camera.cullTangent = std::tan(kWidestCullAngle);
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

  drawing.sphereMapping = 0;
  lights.lightEffect = 0;
  ResetTransformStack();
  SetCullMode(0);
  drawing.textureOffset[0] = drawing.textureOffset[1] = 0;
  screen->BindSpriteTexture(-1, -1, 0, nullptr);

  camera.cameraEye[0] = camera.cameraEye[1] = camera.cameraEye[2] = 0;
  camera.cameraTarget[0] = camera.cameraTarget[1] = 0, camera.cameraTarget[2] = -1;
  // Relies on GL_MODELVIEW being current, since the helper loads its result. Eye at the origin,
  // looking down -z with y up, gives the identity.
  LoadLookAtMatrix(0, 0, 0, 0, 0, -1, camera.cameraUp[0], camera.cameraUp[1], camera.cameraUp[2], camera.viewMatrix);
  ResetTransformStack();
  ExtractFrustumPlanes();
}

void Prismel3D::ExtractFrustumPlanes() { camera.ExtractFrustumPlanes(); }

int Prismel3D::SphereInFrustum(float x, float y, float z, float radius) const {
  return camera.SphereInFrustum(x, y, z, radius);
}

void Prismel3D::ClearDepth() {
  // Needed before the clear: the shadow pass switches depth writes off, and glClear obeys that
  // mask, so the depth buffer would keep its contents.
  SetShadowPass(false);
  glClear(GL_DEPTH_BUFFER_BIT);
}

// --- camera ---

void LoadLookAtMatrix(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                      float upY, float upZ, float out[16]) {
  const float eye[3] = {eyeX, eyeY, eyeZ};
  const float up[3] = {upX, upY, upZ};
  // The axis points from the target back to the eye, because GL looks along negative z.
  float z[3] = {eyeX - targetX, eyeY - targetY, eyeZ - targetZ};
  float x[3], y[3];
  // a zero axis (eye on the target, up along the view) stays zero
  auto normalise = [](float v[3]) {
    const float length = std::sqrt(Dot3(v, v));
    if (length != 0.0f)
      for (int k = 0; k < 3; ++k) v[k] /= length;
  };
  normalise(z);
  Cross3(up, z, x);
  normalise(x);
  // Rebuilt from the other two axes, so the given up vector need not be perpendicular to the view,
  // only not parallel to it.
  Cross3(z, x, y);
  normalise(y);
  const float* rows[3] = {x, y, z};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out[column * 4 + row] = rows[row][column];
    // Moves the eye to the origin, measured along the turned axes: an eye at (0, 0, 5) looking at
    // the origin gives out[14] = -5.
    out[12 + row] = -Dot3(rows[row], eye);
    out[row * 4 + 3] = 0.0f;
  }
  out[15] = 1.0f;
  glLoadMatrixf(out);
}

void Prismel3D::SetCameraUp(float x, float y, float z) {
  // Only stored: it takes effect with the next SetCamera, and Begin3D puts it back to (0, 1, 0).
  camera.cameraUp[0] = x, camera.cameraUp[1] = y, camera.cameraUp[2] = z;
}

void Prismel3D::SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ) {
  camera.cameraEye[0] = eyeX, camera.cameraEye[1] = eyeY, camera.cameraEye[2] = eyeZ;
  camera.cameraTarget[0] = targetX, camera.cameraTarget[1] = targetY, camera.cameraTarget[2] = targetZ;
  glMatrixMode(GL_MODELVIEW);
  LoadLookAtMatrix(eyeX, eyeY, eyeZ, targetX, targetY, targetZ, camera.cameraUp[0], camera.cameraUp[1],
                   camera.cameraUp[2], camera.viewMatrix);
  // These two follow the new view matrix, in the same order as in Begin3D, so that culling matches
  // the camera just set.
  ResetTransformStack();
  ExtractFrustumPlanes();
}
