// The runtime's plain-text log, "ErrorLog.txt" in the temporary directory.
// Each append opens, writes and closes the file, so the last line reached stays.
// AppendErrorLog is declared with the commands.
#pragma once
#include <string>

#include "runtime/files/commands.h"

// Deletes the log and starts it again with "Start new log...\n".
void ResetErrorLog();
// Full path of the log file.
std::string ErrorLogPath();
