// Whole folders moved, removed and made durable: what a caller needs to swap a
// folder it built beside the live one into its place as one step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/files/commands.h"
#include "runtime/files/file_paths.h"
#include "runtime/values/error_state.h"

int RenameEntry(const RtString& from, const RtString& to) {
  std::string source, target;
  if (LocatePath(from.c_str(), &source) && LocatePath(to.c_str(), &target) &&
      rename(source.c_str(), target.c_str()) == 0) {
    return 1;
  }
  SetErrorCode(kErrorNoSuchFile);
  return 0;
}

int RemoveDir(const RtString& name) {
  std::string path;
  return LocatePath(name.c_str(), &path) && rmdir(path.c_str()) == 0 ? 1 : 0;
}

int SyncFolder(const RtString& name) {
  std::string path;
  if (!LocatePath(name.c_str(), &path)) return 0;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  close(fd);
  return result == 0 ? 1 : 0;
}
