// "ErrorLog.txt" in the temporary directory. Opened without following links, so
// another user of a shared /tmp cannot plant one that the runtime writes through.
#include "runtime/files/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "runtime/files/file_paths.h"
#include "runtime/platform/paths.h"

namespace {

constexpr int kOpenAttempts = 5;

// Opens the log for appending; tried a few times, as another process may hold it.
int OpenLog(const std::string& path, int extraFlags) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | extraFlags, 0600);
    if (fd >= 0) return fd;
  }
  return -1;
}

}  // namespace

std::string ErrorLogPath() { return platform::TempDir() + "ErrorLog.txt"; }

void AppendErrorLog(const char* text) {
  if (!text) text = "NULL";
  int fd = OpenLog(ErrorLogPath(), 0);
  if (fd < 0) return;
  WriteAllBytes(fd, text, std::strlen(text));
  close(fd);
}

void ResetErrorLog() {
  std::string path = ErrorLogPath();
  unlink(path.c_str());
  int fd = OpenLog(path, O_EXCL);
  if (fd < 0) return;
  static const char kStart[] = "Start new log...\n";
  WriteAllBytes(fd, kStart, sizeof kStart - 1);
  close(fd);
}
