// The message box (one line or a numbered message file) and the yes/no box,
// both modal over a copy of the screen.
#include "game/message_box.h"

#include "game/globals.h"

double subShowMessage(double mode, const RtString& text, double fileNo) { return 0; }
double subAskYesNo(const RtString& question, double x, double y) { return 0; }
