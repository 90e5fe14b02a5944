// The small SUBs many screens share: the mouse read into the globals, aligned
// text, distances, directions and points on a circle.
#pragma once
#include "runtime/values/rt_string.h"

double subReadMouse();
// mode 0: x is the right end, 1: the centre, other: the left end.
double subPrintAligned(const RtString& text, double x, double y, double mode, double alpha);
double subDistance(double x1, double y1, double x2, double y2);
double subCircleX(double angle, double x, double radius);
double subCircleY(double angle, double y, double radius);
// From point 2 to point 1, whole degrees 0..359.
double subDirection(double x1, double y1, double x2, double y2);
