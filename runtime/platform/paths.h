// Where the program lives and works: its own file, its directory, the current
// directory and the temporary directory. Paths use '/' and directories end in '/'
// only where noted.
#pragma once
#include <string>

namespace platform {

// Full path of the running program file ("/proc/self/exe" resolved).
std::string ExecutablePath();
// Directory of the program file, without a trailing '/'.
std::string ExecutableDir();
// Current directory, without a trailing '/'; empty when it cannot be read.
std::string CurrentDir();
bool SetCurrentDir(const std::string& path);
// $TMPDIR when it names a directory, else "/tmp/"; always ends in '/'.
std::string TempDir();
// Turns '\\' into '/', the one separator used inside the runtime.
std::string NormalizeSeparators(std::string path);

}  // namespace platform
