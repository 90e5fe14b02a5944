// Helpers of the window modes that other layers reach: the main window's
// followers after a mode change, and the two rules the mode switch computes.
#pragma once
#include <cstdint>

#include "runtime/values/hook_index.h"

// After the screen object's window may have changed: MainWindowHandle, the input
// object's window and the sound device's window follow it (objects that are not
// there are skipped).
void RebindMainWindow();

// The whole frames per second a period in ms stands for, to the nearest frame
// (0 for periods above 2 s); 5 for a period of 0 or below.
int FramesPerSecondOfPeriod(double periodMs);

// Top left of the outer frame of a width x height window centred on the work area.
void CentredFramePosition(int areaX, int areaY, int areaWidth, int areaHeight, int width, int height, int* x,
                          int* y);
