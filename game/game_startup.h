// Preparing a game before the first frame (screen mode, character values,
// item attributes, images, first map), the small SUBs many screens share, and
// the game's line readers, for which the end of a file reads as empty lines.
#pragma once
#include <vector>

#include "runtime/values/rt_string.h"

// Item kinds in "ItemAtt.txt", the size of ItemAtt.
constexpr int kItemKinds = 20;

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

// --- the game's line readers ---
// The next line of the channel; at the end of the file an empty line and false,
// where the runtime's own reader would end the program.
bool ReadGameLine(int channel, RtString& out);
// Every line of the file, up to maxLines, as numbers (atof), read on channel 1;
// false when the file does not open.
bool ReadNumberFile(const RtString& name, int maxLines, std::vector<double>* numbers);
// A number read from a file that is whole and within low..high: a count, an
// item number, a map coordinate.
bool IsWholeIn(double value, double low, double high);
