// Starting other programs from the dialect: run one (optionally waiting for its
// exit code), run one and end this program, and open a document or address
// with the desktop's opener. The screen's part (leaving fullscreen so the other
// program can be seen, and coming back) reaches up through screenModeHooks.
#pragma once
#include <string>
#include <vector>

#include "runtime/files/commands.h"
#include "runtime/values/hook_index.h"
#include "runtime/values/rt_string.h"

// A command line split into arguments the way Windows programs split theirs:
// blanks and tabs separate, double quotes group, 2n backslashes before a quote
// give n backslashes and a quote that groups, 2n+1 give n and a literal quote,
// "" inside quotes gives a literal quote. The program name takes quotes but no
// backslash rules, and its '\\' become '/'.
std::vector<std::string> SplitCommandLine(const char* commandLine);
