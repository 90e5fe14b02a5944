// The 3D commands.
#include "runtime/engine3d/commands.h"

#include "runtime/engine3d/surface_state.h"

uint8_t UseSecondTextureFlag = 0;

void SetUseSecondTexture(int32_t on) { UseSecondTextureFlag = on != 0 ? 1 : 0; }
