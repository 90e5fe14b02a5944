// Drawing settings the 3D commands set and the surface drawing reads.
#pragma once
#include <cstdint>

// 1 while the 3D drawing takes each sprite's second texture.
extern uint8_t UseSecondTextureFlag;
