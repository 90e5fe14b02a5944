// Whole folders moved, removed and made durable: what a caller needs to swap a
// folder it built beside the live one into its place as one step.
#include <string>

#include "runtime/files/commands.h"
#include "runtime/files/file_paths.h"
#include "runtime/platform/files.h"
#include "runtime/values/error_state.h"

int RenameEntry(const RtString& from, const RtString& to) {
  std::string source, target;
  if (LocatePath(from.c_str(), &source) && LocatePath(to.c_str(), &target) &&
      platform::RenameFile(source, target)) {
    return 1;
  }
  SetErrorCode(kErrorNoSuchFile);
  return 0;
}

int RemoveDir(const RtString& name) {
  std::string path;
  return LocatePath(name.c_str(), &path) && platform::RemoveFolder(path) ? 1 : 0;
}

int SyncFolder(const RtString& name) {
  std::string path;
  if (!LocatePath(name.c_str(), &path)) return 0;
  return platform::SyncFolder(path) ? 1 : 0;
}
