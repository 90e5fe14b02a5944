// Starting other programs: spawn by name (searched in PATH), wait for one, and
// reap the ones nobody waits for. Arguments are Windows-1252 text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts args[0] with args as its argument list, in the current directory and
// environment; none of this process's open files are handed on. Returns the
// process id, or -1 when the program could not be started (missing, not
// executable, no arguments). A program not waited for is reaped by a later
// call here or by ReapFinishedChildren.
int SpawnProcess(const std::vector<std::string>& args);
// What RunCapturingOutput gives when a quit signal (quit_signals.h) came while
// it waited, or before: the program was ended then, or never started.
constexpr int64_t kEndedByQuitSignal = -2;
// What RunCapturingOutput gives when the program ran but its exit code could not
// be learned (someone else collected it).
constexpr int64_t kExitStatusUnknown = -3;
// Runs args[0] like SpawnProcess and waits for it, collecting what it writes to
// standard output (converted to Windows-1252) into output. Its exit code; -1
// when it could not be started. It runs, and is waited for, with SIGCHLD at its
// default, whatever this process inherited. The program (a dialog) ends with this process,
// also when a signal ends this process, and is ended within moments of a quit
// signal, which ends the wait (kEndedByQuitSignal).
int64_t RunCapturingOutput(const std::vector<std::string>& args, std::string* output);
// Blocks until the process ends. Its exit code, or 128 + the signal number when a
// signal ended it; -1 when pid is no child of this process.
int64_t WaitForProcess(int pid);
// Collects every started child that has ended and was not waited for.
void ReapFinishedChildren();

// Hands a document, file or address to the desktop's opener (xdg-open) without
// waiting for it; false when the opener could not be started.
bool OpenWithDesktopShell(const std::string& target);

}  // namespace platform
