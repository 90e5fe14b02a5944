// Stand-in for the input commands until the input layer is merged; goes then.
#pragma once
#include "runtime/screen/frame_input.h"

inline int KeyDown(int scanCode) { return FrameKeyDown(scanCode & 0xFF) ? 1 : 0; }
inline void MouseState(double* x, double* y, double* b1, double* b2) { *x = *y = *b1 = *b2 = 0; }
inline int MouseAxis(int i) { return 0; }
inline void SetMousePosition(int x, int y) {}
