// Case-insensitive lookup of data files over POSIX directory listings.
#include "runtime/files/case_insensitive_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "runtime/platform/paths.h"

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool EqualIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0') return false;
    // tolower is undefined for most negative values, which bytes above 127 would be where char is
    // signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return b[i] == '\0';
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
    // Names compare by byte, so DATA.TXT is chosen before Data.txt.
    if (!found || *entry > item->d_name) *entry = item->d_name;
    found = true;
  }
  closedir(listing);
  return found;
}

}  // namespace

bool FindExistingFile(const std::string& request, std::string* found) {
  std::string path = platform::NormalizeSeparators(request);
  if (path.empty()) return false;
  if (IsFile(path)) {
    *found = path;
    return true;
  }
  std::string resolved;
  size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(start, slash - start);
    start = slash + 1;
    // Skips the empty pieces that doubled or trailing slashes leave.
    if (component.empty()) continue;
    std::string candidate = resolved + component;
    // A component that exists as written wins, and no other spelling of it is tried later.
    if (component != "." && component != ".." && !Exists(candidate)) {
      std::string entry;
      if (!FindEntryIgnoringCase(resolved, component, &entry)) return false;
      candidate = resolved + entry;
    }
    resolved = candidate;
    if (slash < path.size()) resolved += '/';
  }
  // The walk may end at a directory, which is refused; found is then left unchanged.
  if (!IsFile(resolved)) return false;
  *found = resolved;
  return true;
}
