// The message box (one line or a numbered message file) and the yes/no box,
// both modal over a copy of the screen, and the fitting of text blocks into
// the screen's rows, which the conversations share.
#pragma once
#include "runtime/values/rt_string.h"

double subShowMessage(double mode, const RtString& text, double fileNo);
// 1 for yes, 0 for no.
double subAskYesNo(const RtString& question, double x, double y);

// --- text blocks on the 640 x 480 screen ---
// The most lines of a block that lie wholly on the screen when the block's top is
// centreY - lines x FontHeight / 2 and its lines lie lineStep apart (at least 1).
int LinesThatFit(double centreY, double lineStep);
// Cuts a line centred on centreX to the characters of the current font that
// lie wholly on the screen.
void FitLineToWidth(RtString& line, double centreX);
