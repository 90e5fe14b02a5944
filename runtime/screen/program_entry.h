// The program entry: the command line kept, the program's settings, the runtime
// started, the program's main routine run, and the one end path.
// RuntimeMain and what the program supplies to it (InitProjectSettings,
// GameMain) are declared with the commands.
#pragma once
#include <string>

#include "runtime/screen/commands.h"

// The arguments as one command line, quoted the way Windows programs split
// theirs back (blanks separate, double quotes group).
std::string JoinCommandLine(int argc, const char* const* argv);
