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
// From point 2 to point 1, whole degrees 0..359.
double subDirection(double x1, double y1, double x2, double y2);

// --- helpers of the start-up ---
// ItemAtt from "ItemAtt.txt" in the current directory; a missing or short file
// ends the program after a line in the error log and a message box.
void ReadItemAttributes();
// "Maps" and "Savegame" below StartDir, made when they are missing, after a
// save or load that a kill interrupted was completed or undone.
void MakeGameFolders();
