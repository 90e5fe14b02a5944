// Program and directory paths over /proc and POSIX calls.
#include "runtime/platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

// Finds the program's, the current and the temporary folder, and changes the current one after
// turning backslashes into slashes. ExecutablePath and CurrentDir return an empty string on
// failure, which ExecutableDir passes on.
std::string NormalizeSeparators(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink does not tell when it cuts a text, so only a result shorter than the buffer is
    // known to be whole; otherwise the buffer doubles, from 4096 to 8192 and on.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableDir() {
  std::string path = ExecutablePath();
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string CurrentDir() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    // ERANGE alone means that the buffer was too small.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentDir(const std::string& path) {
  return chdir(NormalizeSeparators(path).c_str()) == 0;
}

std::string TempDir() {
  const char* env = std::getenv("TMPDIR");
  struct stat st;
  // TMPDIR counts only if it names an existing folder; the result ends in a slash either way.
  if (env && *env && stat(env, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string dir(env);
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  return "/tmp/";
}

}  // namespace platform
