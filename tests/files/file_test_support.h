// Shared by the file tests: a scratch folder removed afterwards, byte-exact file
// helpers, a recorder for fatal ends, and a child process for checks that need
// a real process exit or a file-size limit.
#pragma once
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/platform/paths.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"

namespace filetest {

// A fresh folder under the temporary directory; the current directory is put
// back and the folder removed when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() : savedDir_(platform::CurrentDir()) {
    std::string pattern = platform::TempDir() + "valdremo_files_XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    platform::SetCurrentDir(savedDir_);
    if (!path_.empty()) {
      nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
           16, FTW_DEPTH | FTW_PHYS);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string At(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(At(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(At(name).c_str(), &st) == 0;
  }
  void MakeDir(const std::string& name) const { mkdir(At(name).c_str(), 0777); }

 private:
  std::string savedDir_;
  std::string path_;
};

// Whole files as bytes, at any path.
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts fatal ends instead of leaving the process, keeps the exit code of the
// last one, and restores the error state.
class FatalEndRecorder {
 public:
  FatalEndRecorder() {
    ends = 0;
    lastExitCode = -1;
    endProgramHooks.exitProcess = [](int code) {
      ++ends;
      lastExitCode = code;
      endProgramRunning = 0;  // the next fatal error ends again
    };
  }
  ~FatalEndRecorder() {
    endProgramHooks.exitProcess = nullptr;
    endProgramRunning = 0;
    ClearErrorCode();
  }
  static inline int ends = 0;
  static inline int lastExitCode = -1;
};

// Runs body in a child process with file writes limited to maxFileBytes (0 = no
// limit) and returns the child's exit code, or -1 when it did not exit.
template <typename Body>
int RunInChild(Body body, rlim_t maxFileBytes = 0) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (maxFileBytes != 0) {
      signal(SIGXFSZ, SIG_IGN);  // an oversized write then fails with EFBIG
      struct rlimit limit = {maxFileBytes, maxFileBytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    body();  // ends the child itself, by exit or _exit
    _exit(99);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace filetest
