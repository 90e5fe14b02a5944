// Drawing settings the 3D commands set and the surface drawing reads.
#pragma once
#include <cstdint>

// 1 while the 3D drawing takes each sprite's second texture.
extern uint8_t UseSecondTextureFlag;

struct DrawSettings {
  int8_t cullMode = 0;  // 0 no culling; back faces culled with -1 counter-clockwise, 1 clockwise front faces
  float textureOffset[2] = {0, 0};  // added to every drawn u, v
  uint8_t sphereMapping = 0;
  // 0 draws from client arrays even where buffer objects exist (the two paths must draw alike).
  uint8_t useBufferObjects = 1;
};
