// The small SUBs many screens share: the mouse read into the globals, the keys
// that open and close a screen, aligned text, distances, directions and points
// on a circle.
#pragma once
#include "runtime/values/rt_string.h"

double subReadMouse();
// F12 (the game menu) and Tab (the editor) open and close their screen once a
// press, however long it is held: held past the 7 frames of KeyCooldown (a
// quarter second, fewer when late frames are caught up) it closed the screen it
// had just opened. ScreenKeyPressed reads the key once: down, and seen up since
// it last acted; ScreenKeyActed marks the press as used.
bool ScreenKeyPressed(int scanCode);
void ScreenKeyActed(int scanCode);
// mode 0: x is the right end, 1: the centre, other: the left end.
double subPrintAligned(const RtString& text, double x, double y, double mode, double alpha);
double subDistance(double x1, double y1, double x2, double y2);
double subCircleX(double angle, double x, double radius);
double subCircleY(double angle, double y, double radius);
// From point 2 to point 1, whole degrees 0..359.
double subDirection(double x1, double y1, double x2, double y2);
