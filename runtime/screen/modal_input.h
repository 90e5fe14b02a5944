// Commands that hold the program until the user has done something: a typed
// key, a mouse click, a line of text, a file chosen; and the screen-mode change.
// Each keeps the window alive while it waits.
#pragma once
#include "runtime/values/rt_string.h"

void WaitForKey();
void WaitForMouseButton();
// Edits text in place at (x, y) with the current font; returns on Enter. The
// screen as it was is kept in background slot 3 for the edit and freed after.
void InputLine(RtString& text, int x, int y, int kerning);
void InputLineInt(int* out, int x, int y, int kerning);
void InputLineNumber(double* out, int x, int y, int kerning);
void ChangeScreenMode(int width, int height, int fullscreen);
// The chosen path with '/' separators, or "NO_FILE". filter is
// "description|patterns|description|patterns...", patterns joined by ';'.
RtString FileRequester(int openDialog, const RtString& filter);
