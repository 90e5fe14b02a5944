// Path lookup ignoring case, whole-file reads and safe replacement of a file,
// over the platform's files service.
#include "runtime/files/file_paths.h"

#include <climits>
#include <new>
#include <vector>

#include "runtime/platform/paths.h"

namespace {

// Turns names into paths on disk and reads or replaces whole files. LocatePath first tries a name
// as given, then walks it component by component, with FindEntryIgnoringCase supplying the
// spelling. This flag is shared by all lookups: SetExactNames changes it, and while it is true
// LocatePath only normalizes separators. A replacement runs through Begin, writes to file(), an
// optional Seal and then Commit; Drop cleans up after failed steps and in the destructor.
bool exactNames = false;

bool NameExists(const std::string& path) {
  return platform::InfoOfPath(path, false).Exists();
}

// The entry of directory whose name equals component ignoring case; the
// smallest such name when several do, so the answer does not depend on the
// order of the listing.
bool FindEntryIgnoringCase(const std::string& directory, const std::string& component,
                           std::string* entry) {
  std::vector<std::string> names;
  // LocatePath passes an empty directory for the first component of a relative name, meaning the
  // current folder.
  if (!platform::ListFolder(directory, &names)) return false;
  bool found = false;
  for (const std::string& name : names) {
    if (!EqualIgnoringCase(component, name.c_str())) continue;
    // Byte order decides, so "README" wins over "Readme" because 'E' sorts before 'e'.
    if (!found || *entry > name) *entry = name;
    found = true;
  }
  return found;
}

}  // namespace

bool EqualIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // Stops at the end of b, so that a longer a never reads past the terminator.
    if (b[i] == '\0') return false;
    if (FoldAsciiCase(static_cast<unsigned char>(a[i])) != FoldAsciiCase(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return b[i] == '\0';
}

// The kind is taken from the open handle, not from the path, so the entry checked is the one
// opened. On success the caller must close the handle.
platform::FileHandle OpenRegularFile(const std::string& path, unsigned flags, platform::FileInfo* info) {
  platform::FileHandle file = platform::OpenFile(path, flags | platform::kOpenNoWait);
  if (file == platform::kNoFile) return platform::kNoFile;
  *info = platform::InfoOfFile(file);
  if (info->kind != platform::FileKind::kRegular) {
    platform::CloseFile(file);
    return platform::kNoFile;
  }
  return file;
}

// Returns the previous setting, so a caller can put it back afterwards.
int SetExactNames(int exact) {
  const int was = exactNames ? 1 : 0;
  exactNames = exact != 0;
  return was;
}

bool LocatePath(const std::string& name, std::string* path) {
  if (name.empty() || name.size() > kMaxPathLength) return false;
  std::string request = platform::NormalizeSeparators(name);
  if (exactNames || NameExists(request)) {
    *path = request;
    return true;
  }
  std::string resolved;
  size_t start = 0;
  if (request[0] == '/') {
    resolved = "/";
    start = 1;
  }
  bool lost = false;  // a component was found nowhere: the rest is taken as given
  while (start < request.size()) {
    size_t slash = request.find('/', start);
    if (slash == std::string::npos) slash = request.size();
    std::string component = request.substr(start, slash - start);
    start = slash + 1;
    // Empty components come from doubled slashes and are dropped: "a//b" is rebuilt as "a/b".
    if (component.empty()) continue;
    std::string candidate = resolved + component;
    if (!lost && component != "." && component != ".." && !NameExists(candidate)) {
      std::string entry;
      // For "Save/New.txt" with only a folder "save" on disk, the first component becomes "save";
      // the second is found nowhere, and the result is "save/New.txt".
      if (FindEntryIgnoringCase(resolved, component, &entry)) {
        candidate = resolved + entry;
      } else {
        lost = true;
      }
    }
    resolved = candidate;
    // Keeps resolved ready for the next component to be appended, and preserves a slash that ended
    // the request.
    if (slash < request.size()) resolved += '/';
  }
  *path = resolved;
  return true;
}

bool FindExistingFile(const std::string& name, std::string* found) {
  std::string path;
  if (!LocatePath(name, &path)) return false;
  const platform::FileInfo info = platform::InfoOfPath(path);
  if (!info.Exists() || info.kind == platform::FileKind::kFolder) return false;
  *found = path;
  return true;
}

bool LocatePath(const char* name, std::string* path) {
  // Building a std::string from a null pointer is undefined, so null is turned away first.
  if (name == nullptr) return false;
  return LocatePath(std::string(name), path);
}

bool LocatedNameExists(const char* name) {
  std::string path;
  return LocatePath(name, &path) && NameExists(path);
}

FileReplacement::~FileReplacement() { Drop(); }

// Resets the object for another Begin and does nothing when repeated. After a successful Commit
// temporary_ is empty, so the file now in place is not removed.
void FileReplacement::Drop() {
  if (file_ != platform::kNoFile) platform::CloseFile(file_);
  file_ = platform::kNoFile;
  if (!temporary_.empty()) platform::RemoveFile(temporary_);
  temporary_.clear();
  sealed_ = false;
}

bool FileReplacement::Begin(const std::string& path) {
  Drop();
  sealed_ = false;
  if (path.empty()) return false;
  target_ = path;
  file_ = platform::CreateUniqueFile(path + ".~", 0, &temporary_);
  return file_ != platform::kNoFile;
}

bool FileReplacement::Seal() {
  // Lets Commit follow an explicit Seal, which has already closed the file and set file_ to
  // kNoFile.
  if (sealed_) return true;
  if (file_ == platform::kNoFile) return false;
  bool ok = platform::SyncFile(file_);
  if (!platform::CloseFile(file_)) ok = false;
  // Cleared before Drop can run, which would otherwise close the same handle again.
  file_ = platform::kNoFile;
  sealed_ = ok;
  if (!ok) Drop();
  return ok;
}

bool FileReplacement::Commit() {
  bool ok = Seal();
  // Without a new Begin, a second Commit therefore fails in Seal instead of renaming again.
  sealed_ = false;
  if (ok) ok = platform::RenameFile(temporary_, target_);
  if (!ok) {
    Drop();
    return false;
  }
  temporary_.clear();
  // The rename lasts through a crash only once the folder is on the disk. The
  // new contents are in place by now, so a folder that cannot be synced does
  // not turn the replace into a failure.
  platform::SyncFolderOf(target_);
  return true;
}

bool ReplaceFileContents(const std::string& path, const char* bytes, size_t length) {
  if (path.empty()) return false;
  // Replace the file a link points at, not the link.
  std::string target = path;
  platform::FileInfo info = platform::InfoOfPath(path, false);
  if (info.kind == platform::FileKind::kLink) {
    platform::CanonicalPath(path, &target);
    info = platform::InfoOfPath(target);
  }
  const bool exists = info.Exists();
  if (exists && info.kind != platform::FileKind::kRegular) return false;

  FileReplacement replacement;
  if (!replacement.Begin(target)) return false;
  bool ok = platform::WriteFile(replacement.file(), bytes, length);
  // Set on the temporary file before the rename, so the new contents never appear at the path with
  // other permission bits.
  if (ok && exists) ok = platform::SetFilePermissions(replacement.file(), info.permissions);
  return ok && replacement.Commit();
}

bool LoadWholeFile(const std::string& path, FileBytes* bytes) {
  platform::FileInfo info;
  platform::FileHandle file = OpenRegularFile(path, platform::kOpenRead, &info);
  if (file == platform::kNoFile) return false;
  if (info.size > UINT32_MAX) {
    platform::CloseFile(file);
    return false;
  }
  uint32_t size = static_cast<uint32_t>(info.size);
  // An empty file still gets a one-byte buffer, and nothrow turns a failed allocation into a false
  // result instead of an exception.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!data) {
    platform::CloseFile(file);
    return false;
  }
  uint32_t got = 0;
  while (got < size) {
    int64_t n = platform::ReadFile(file, data.get() + got, size - got);
    if (n < 0) {
      platform::CloseFile(file);
      return false;
    }
    if (n == 0) break;  // the file shrank since it was measured
    got += static_cast<uint32_t>(n);
  }
  platform::CloseFile(file);
  bytes->data = std::move(data);
  // Holds the bytes actually read, which may be fewer than were measured. The caller's object is
  // changed only on success.
  bytes->size = got;
  return true;
}
