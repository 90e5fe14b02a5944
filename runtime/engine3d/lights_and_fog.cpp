// Fixed-function GL lights (eight, tracked in lights.lightMask), the light effect
// selection, and fog. Colours are 0xBBGGRR.
#include <GL/gl.h>

#include <cmath>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/vector_maths.h"
#include "runtime/screen/gl_state_cache.h"

namespace {

// Turns light and fog settings into fixed-function GL state. SetLight sends negative numbers to
// the light effect, storing its position and mode for the drawing code, and others to one of eight
// GL lights, whose use it tracks in lights.lightMask. SetCameraLight is a shortcut through
// SetLight, and SetFog works on its own except for borrowing the camera's planes. Light positions
// are fixed when they are set, so the camera has to be in place first.
void ColourOf(int32_t colour, float alpha, float out[4]) {
  out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  out[3] = alpha;
}

}  // namespace

void Prismel3D::SetLight(int32_t n, int32_t colour, float x, float y, float z, float dx, float dy, float dz,
                         float cutoff, bool debug) {
  if (n < 0) {
    // For an effect the cutoff is only a switch: nearly 0 turns it off and leaves the stored
    // colour and position alone.
    lights.lightEffect = std::fabs(cutoff) >= 1e-5f ? 1 : 0;
    if (lights.lightEffect) {
      shadow.shadowColour = colour;
      lights.effectLightPosition[0] = x, lights.effectLightPosition[1] = y, lights.effectLightPosition[2] = z;
    }
    if (n == -3) {
      lights.lightEffectMode = 3;
      SetShadowPass(lights.lightEffect != 0);
    } else {
      // -1 chooses dot3 lighting; negative numbers other than -1 and -3 choose cel shading.
      lights.lightEffectMode = n == -1 ? 1 : 2;
    }
    return;
  }
  // Numbers wrap around, so 8 addresses light 0 again.
  const int i = n & 7;
  const GLenum light = GL_LIGHT0 + i;
  if (cutoff == 0.0f) {
    glDisable(light);
    lights.lightMask = static_cast<uint8_t>(lights.lightMask & ~(1u << i));
    // The shared lighting switch goes off only with the last light.
    if (lights.lightMask == 0) SwitchGlCapability(GlSlot::kLighting, false);
    return;
  }
  SwitchGlCapability(GlSlot::kLighting, true);
  glEnable(light);
  lights.lightMask = static_cast<uint8_t>(lights.lightMask | (1u << i));
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  // positions are taken in the current modelview matrix: the camera's view after SetCamera
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  float diffuse[4];
  ColourOf(colour, 1.0f, diffuse);
  const float noSpecular[4] = {0, 0, 0, 1};
  // With no position and no direction the light shines along the z axis; normalising a zero
  // direction would give nothing usable.
  if (x == 0 && y == 0 && z == 0 && dx == 0 && dy == 0 && dz == 0) {
    const float position[4] = {0, 0, 1, 0};
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, noSpecular);
    glLightf(light, GL_SPOT_CUTOFF, 180);
    glPopMatrix();
    return;
  }
  float direction[3] = {dx, dy, dz};
  if (cutoff == 180.0f) {
    glLightf(light, GL_SPOT_CUTOFF, 180);
    // GL wants the vector towards a directional light, the reverse of the way it shines, and w = 0
    // marks it as infinitely far away.
    float towards[3] = {-dx, -dy, -dz};
    NormalizeVec3(towards);
    const float position[4] = {towards[0], towards[1], towards[2], 0};
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, noSpecular);
  } else {
    // GL accepts spot cutoffs of 0 to 90 or exactly 180, so values between those make a point
    // light.
    const bool spot = cutoff <= 90.0f;
    glLightf(light, GL_SPOT_CUTOFF, spot ? cutoff : 180.0f);
    const float position[4] = {x, y, z, 1};
    glLightfv(light, GL_POSITION, position);
    if (spot) {
      NormalizeVec3(direction);
      glLightfv(light, GL_SPOT_DIRECTION, direction);
    }
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, diffuse);
  }
  glPopMatrix();
  if (!debug) return;
  const float at[3] = {x, y, z};
  DrawPoint3D(at, 0x80C8FF, 40);
  if (cutoff <= 90.0f) {
    NormalizeVec3(direction);
    const float end[3] = {x + 500 * direction[0], y + 500 * direction[1], z + 500 * direction[2]};
    DrawLine3D(at, end, 0x6CAAE1, 3);
  }
}

void Prismel3D::SetCameraLight(int32_t n, int32_t colour) {
  const float* eye = camera.cameraEye;
  // With cutoff 180 only the direction counts: the light shines from the eye towards the origin.
  SetLight(n, colour, eye[0], eye[1], eye[2], -eye[0], -eye[1], -eye[2], 180, false);
}

void Prismel3D::SetFog(int32_t colour, int32_t mode, float a, float b) {
  if (colour == -1) {
    SwitchGlCapability(GlSlot::kFog, false);
    return;
  }
  SwitchGlCapability(GlSlot::kFog, true);
  if (mode == 0) {
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // Two zeros stand for the camera's whole depth range; other values are the start and end
    // distances.
    if (a == 0 && b == 0) {
      a = camera.nearPlane;
      b = camera.farPlane;
    }
    glFogf(GL_FOG_START, a);
    glFogf(GL_FOG_END, b);
  } else {
    glFogi(GL_FOG_MODE, GL_EXP);
    // Exponential fog uses only a, as its density; b is ignored.
    glFogf(GL_FOG_DENSITY, a);
  }
  float fogColour[4];
  ColourOf(colour, 0.0f, fogColour);
  glFogfv(GL_FOG_COLOR, fogColour);
}
