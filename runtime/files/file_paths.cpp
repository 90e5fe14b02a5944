// Path lookup ignoring case, whole-file reads and safe replacement of a file,
// over plain POSIX calls.
#include "runtime/files/file_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "runtime/platform/paths.h"

namespace {

bool NameExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of directory whose name equals component ignoring case; the
// smallest such name when several do, so the answer does not depend on the
// order of the listing.
bool FindEntryIgnoringCase(const std::string& directory, const std::string& component,
                           std::string* entry) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (dirent* item = readdir(listing)) {
    if (!EqualIgnoringCase(component, item->d_name)) continue;
    if (!found || *entry > item->d_name) *entry = item->d_name;
    found = true;
  }
  closedir(listing);
  return found;
}

}  // namespace

bool EqualIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0') return false;
    if (FoldAsciiCase(static_cast<unsigned char>(a[i])) != FoldAsciiCase(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return b[i] == '\0';
}

int OpenRegularFile(const std::string& path, int flags, struct stat* st) {
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAllBytes(int fd, const void* bytes, size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t written = write(fd, next, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

bool LocatePath(const std::string& name, std::string* path) {
  if (name.empty() || name.size() > kMaxPathLength) return false;
  std::string request = platform::NormalizeSeparators(name);
  if (NameExists(request)) {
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
    if (component.empty()) continue;
    std::string candidate = resolved + component;
    if (!lost && component != "." && component != ".." && !NameExists(candidate)) {
      std::string entry;
      if (FindEntryIgnoringCase(resolved, component, &entry)) {
        candidate = resolved + entry;
      } else {
        lost = true;
      }
    }
    resolved = candidate;
    if (slash < request.size()) resolved += '/';
  }
  *path = resolved;
  return true;
}

bool FindExistingFile(const std::string& name, std::string* found) {
  std::string path;
  struct stat st;
  if (!LocatePath(name, &path) || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  *found = path;
  return true;
}

bool LocatePath(const char* name, std::string* path) {
  if (name == nullptr) return false;
  return LocatePath(std::string(name), path);
}

bool LocatedNameExists(const char* name) {
  std::string path;
  return LocatePath(name, &path) && NameExists(path);
}

bool ReplaceFileContents(const std::string& path, const char* bytes, size_t length) {
  if (path.empty()) return false;
  // Replace the file a link points at, not the link.
  std::string target = path;
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      target = real;
      std::free(real);
    }
    exists = stat(target.c_str(), &st) == 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return false;

  static unsigned counter = 0;
  std::string temporary = target + ".~" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAllBytes(fd, bytes, length);
  if (ok && exists) ok = fchmod(fd, st.st_mode & 07777) == 0;
  if (ok) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool LoadWholeFile(const std::string& path, FileBytes* bytes) {
  struct stat st;
  int fd = OpenRegularFile(path, O_RDONLY, &st);
  if (fd < 0) return false;
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    close(fd);
    return false;
  }
  uint32_t size = static_cast<uint32_t>(st.st_size);
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!data) {
    close(fd);
    return false;
  }
  uint32_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, data.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;  // the file shrank since it was measured
    got += static_cast<uint32_t>(n);
  }
  close(fd);
  bytes->data = std::move(data);
  bytes->size = got;
  return true;
}
