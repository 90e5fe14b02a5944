// The program entry: the command line kept, the program's settings, the runtime
// started, the program's main routine run, and the one end path. RuntimeMain is
// declared with the commands; the program supplies its settings and main
// routine through programHooks of the hook index.
#pragma once
#include <string>

#include "runtime/screen/commands.h"

// The entry of a program without a main routine: the program's settings, the
// runtime started (window shown), the error state cleared; returns 1. Keeps no
// command line, runs no main routine and does not end the process: the caller
// goes on with the runtime up and ends through the end path itself.
int RuntimeEntryNoMain(int argc, char** argv);

// The arguments as one command line, quoted the way Windows programs split
// theirs back (blanks separate, double quotes group).
std::string JoinCommandLine(int argc, const char* const* argv);
