// "ErrorLog.txt" in the temporary directory. Opened without following links, so
// another user of a shared /tmp cannot plant one that the runtime writes through.
#include "runtime/files/error_log.h"

#include <cstring>

#include "runtime/files/file_paths.h"
#include "runtime/platform/paths.h"

namespace {

constexpr int kOpenAttempts = 5;

// Opens the log for appending; tried a few times, as another process may hold it.
platform::FileHandle OpenLog(const std::string& path, unsigned extraFlags) {
  const unsigned flags = platform::kOpenWrite | platform::kOpenCreate | platform::kOpenAppend |
                         platform::kOpenNoFollow | platform::kOpenPrivate | extraFlags;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    platform::FileHandle file = platform::OpenFile(path, flags);
    if (file != platform::kNoFile) return file;
  }
  return platform::kNoFile;
}

}  // namespace

std::string ErrorLogPath() { return platform::TempDir() + "ErrorLog.txt"; }

void AppendErrorLog(const char* text) {
  if (!text) text = "NULL";
  platform::FileHandle file = OpenLog(ErrorLogPath(), 0);
  if (file == platform::kNoFile) return;
  platform::WriteFile(file, text, std::strlen(text));
  platform::CloseFile(file);
}

void ResetErrorLog() {
  std::string path = ErrorLogPath();
  platform::RemoveFile(path);
  platform::FileHandle file = OpenLog(path, platform::kOpenExclusive);
  if (file == platform::kNoFile) return;
  static const char kStart[] = "Start new log...\n";
  platform::WriteFile(file, kStart, sizeof kStart - 1);
  platform::CloseFile(file);
}
