// Starting other programs from the dialect: run one (optionally waiting for its
// exit code), run one and end this program, and open a document or address
// with the desktop's opener. The screen's part (leaving fullscreen so the other
// program can be seen, and coming back) reaches up through screenModeHooks.
#pragma once
#include <string>
#include <vector>

#include "runtime/values/hook_index.h"
#include "runtime/values/rt_string.h"

// A command line split into arguments the way Windows programs split theirs:
// blanks and tabs separate, double quotes group, 2n backslashes before a quote
// give n backslashes and a quote that groups, 2n+1 give n and a literal quote,
// "" inside quotes gives a literal quote. The program name takes quotes but no
// backslash rules, and its '\\' become '/'.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// 1.0 when the program started, 0.0 when it could not be started. With wait
// non-zero (NaN included) it blocks until the program ends and stores its exit
// code; otherwise exitCode stays 0.0. The window state of the other program
// (show) is that program's own affair here.
double RunProgram(RtString& commandLine, double wait, double show, double* exitCode);
// Shuts the runtime down, starts the program and ends the process with code 0.
void RunProgramAndEnd(const RtString& commandLine);
// With the end-on-escape flag set the runtime is shut down before and the
// program ended after; nothing is reported either way.
void OpenWithShell(const RtString& target);
