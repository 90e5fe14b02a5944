// The 3D commands of the dialect: what a program calls to draw 3D scenes. Each
// forwards to the one engine object (prismel3d.h) and does nothing without it.
#pragma once
#include <cstdint>

// 1: the 3D drawing binds each sprite's second texture instead of its first.
void SetUseSecondTexture(int32_t on);
