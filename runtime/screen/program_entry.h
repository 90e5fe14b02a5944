// The program entry: the command line kept, the program's settings, the runtime
// started, the program's main routine run, and the one end path.
#pragma once
#include <string>

// Supplied by the program: its start-up settings (ProjectSettings and
// WindowTitleString) and its main routine.
void InitProjectSettings();
int GameMain();

// The entry main() calls with the show state of the start-up information
// (kShowDefault when none is given). Does not return: the program ends through
// the end path (exit code 0 for a normal end).
int RuntimeMain(int argc, char** argv, int showState);

// The entry of a program without a main routine: the program's settings, the
// runtime started (window shown), the error state cleared; returns 1. Keeps no
// command line, runs no main routine and does not end the process: the caller
// goes on with the runtime up and ends through the end path itself.
int RuntimeEntryNoMain(int argc, char** argv);

// The arguments as one command line, quoted the way Windows programs split
// theirs back (blanks separate, double quotes group).
std::string JoinCommandLine(int argc, const char* const* argv);
