// The two start-up texts that outlive the program entry: the command line as the
// system reports it (program name included) and the window title the program's
// settings routine stores. Both are built on first use and freed at exit.
#pragma once
#include "runtime/values/commands.h"

RtString& CommandLineString();
void SetCommandLineText(const char* text);

// WindowTitleString, where the program's settings routine stores the title, is
// declared with the commands.
