// What the lights and the light effect leave for the drawing: the GL lights in
// use and the one effect (dot3, cel shading or stencil shadows) with its light.
#pragma once
#include <cstdint>

struct LightState {
  uint8_t lightMask = 0;        // bit n: GL light n on
  uint8_t lightEffect = 0;      // the light effect on
  uint8_t lightEffectMode = 0;  // 1 dot3 lighting, 2 cel shading, 3 stencil shadows
  float effectLightPosition[3] = {0, 0, 0};
};
