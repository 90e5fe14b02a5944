// Preparing a game before the first frame (screen mode, character values,
// item attributes, images, first map) and the small SUBs many screens share.
#pragma once
#include "runtime/values/rt_string.h"

double subINI();
double subReadMouse();
// mode 0: x is the right end, 1: the centre, other: the left end.
double subPrintAligned(const RtString& text, double x, double y, double mode, double alpha);
double subDistance(double x1, double y1, double x2, double y2);
double subCircleX(double angle, double x, double radius);
double subCircleY(double angle, double y, double radius);
double subDirection(double x1, double y1, double x2, double y2);
