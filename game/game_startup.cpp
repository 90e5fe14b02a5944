// Preparing a game before the first frame (screen mode, character values,
// item attributes, images, first map) and the small SUBs many screens share.
#include "game/game_startup.h"

#include "game/globals.h"

double subINI() { return 0; }
double subReadMouse() { return 0; }
double subPrintAligned(const RtString& text, double x, double y, double mode, double alpha) { return 0; }
double subDistance(double x1, double y1, double x2, double y2) { return 0; }
double subCircleX(double angle, double x, double radius) { return 0; }
double subCircleY(double angle, double y, double radius) { return 0; }
double subDirection(double x1, double y1, double x2, double y2) { return 0; }
