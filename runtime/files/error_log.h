// The runtime's plain-text log, "ErrorLog.txt" in the temporary directory.
// Each append opens, writes and closes the file, so the last line reached stays.
#pragma once
#include <string>

// Appends text as it is (no newline added); a null text appends "NULL".
// Failures are silent: logging never ends the program.
void AppendErrorLog(const char* text);
// Deletes the log and starts it again with "Start new log...\n".
void ResetErrorLog();
// Full path of the log file.
std::string ErrorLogPath();
