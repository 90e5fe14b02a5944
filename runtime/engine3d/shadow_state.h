// The stencil shadow pass: whether volumes are being counted, and the colour the
// end of the pass darkens the counted pixels with.
#pragma once
#include <cstdint>

struct ShadowState {
  uint8_t shadowPass = 0;    // 1 while volumes go into the stencil buffer
  int32_t shadowColour = 0;  // 0xBBGGRR, laid on at half opacity
};
