// The message box (one line or a numbered message file) and the yes/no box,
// both modal over a copy of the screen.
#pragma once
#include "runtime/values/rt_string.h"

double subShowMessage(double mode, const RtString& text, double fileNo);
// 1 for yes, 0 for no.
double subAskYesNo(const RtString& question, double x, double y);
