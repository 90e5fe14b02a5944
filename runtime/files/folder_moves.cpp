// Whole folders moved, removed and made durable: what a caller needs to swap a
// folder it built beside the live one into its place as one step, and to carry
// over into it what the old one held besides. No step goes into a folder
// through a link: a link is renamed or removed itself.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

namespace {

bool IsFolder(const std::string& path) {
  return platform::InfoOfPath(path, false).kind == platform::FileKind::kFolder;
}

// A name in folder that nothing holds yet for the entry name, which clashed
// there: "notes.txt" becomes "notes (older).txt", then "notes (older 2).txt".
bool FreeNameFor(const std::string& folder, const std::string& name, std::string* free) {
  const size_t dot = name.rfind('.');
  const bool hasEnding = dot != std::string::npos && dot > 0;
  const std::string stem = hasEnding ? name.substr(0, dot) : name, ending = hasEnding ? name.substr(dot) : "";
  for (int n = 1; n <= 1000; ++n) {
    const std::string candidate = stem + (n == 1 ? " (older)" : " (older " + std::to_string(n) + ")") + ending;
    const platform::FileInfo info = platform::InfoOfPath(folder + "/" + candidate, false);
    if (info.kind == platform::FileKind::kMissing) {
      *free = candidate;
      return true;
    }
    if (info.kind == platform::FileKind::kUnreadable) return false;
  }
  return false;
}

// The entries of a folder, "." and ".." left out; false when it cannot be listed.
bool ListEntries(const std::string& folder, std::vector<std::string>* names) {
  std::vector<std::string> all;
  if (!platform::ListFolder(folder, &all)) return false;
  names->clear();
  for (std::string& name : all)
    if (name != "." && name != "..") names->push_back(std::move(name));
  return true;
}

// Goes on past an entry that will not go, so that as little as possible is left.
bool RemoveTree(const std::string& path) {
  const platform::FileInfo info = platform::InfoOfPath(path, false);
  if (info.kind == platform::FileKind::kMissing) return true;
  if (info.kind != platform::FileKind::kFolder) return platform::RemoveFile(path);
  std::vector<std::string> names;
  bool removed = ListEntries(path, &names);
  for (const std::string& name : names) removed = RemoveTree(path + "/" + name) && removed;
  return removed && platform::RemoveFolder(path);
}

// Stops at the first failure: the caller must not take from for empty then.
// An entry whose name to already holds (unless both are folders, which merge)
// comes in under a free name, logged: both are kept.
int MoveEntries(const std::string& from, const std::string& to) {
  std::vector<std::string> names;
  if (!ListEntries(from, &names)) return -1;
  int renamed = 0;
  for (const std::string& name : names) {
    const std::string source = from + "/" + name, target = to + "/" + name;
    const platform::FileInfo there = platform::InfoOfPath(target, false);
    if (there.kind == platform::FileKind::kMissing) {
      if (!platform::RenameFile(source, target)) return -1;
    } else if (there.kind == platform::FileKind::kFolder && IsFolder(source)) {
      const int inner = MoveEntries(source, target);
      if (inner < 0) return -1;
      renamed += inner;
    } else if (there.kind == platform::FileKind::kUnreadable) {
      return -1;
    } else {
      std::string freeName;
      if (!FreeNameFor(to, name, &freeName) || !platform::RenameFile(source, to + "/" + freeName)) return -1;
      AppendErrorLog(("kept both " + target + " and the older one from " + source + ", now " + to + "/" + freeName +
                      "\n").c_str());
      ++renamed;
    }
  }
  return renamed;
}

bool IsLink(const std::string& path) { return platform::InfoOfPath(path, false).kind == platform::FileKind::kLink; }

}  // namespace

int RemoveDir(const RtString& name) {
  std::string path;
  return LocatePath(name.c_str(), &path) && platform::RemoveFolder(path) ? 1 : 0;
}

int RemoveDirTree(const RtString& name) {
  std::string path;
  if (LocatePath(name.c_str(), &path) && RemoveTree(path)) return 1;
  SetErrorCode(kErrorNoSuchFile);
  return 0;
}

int MoveDirEntries(const RtString& from, const RtString& to) {
  std::string source, target;
  // a link at either end would carry the entries of a folder elsewhere
  const int renamed = LocatePath(from.c_str(), &source) && LocatePath(to.c_str(), &target) && IsFolder(source) &&
                              IsFolder(target)
                          ? MoveEntries(source, target)
                          : -1;
  if (renamed < 0) SetErrorCode(kErrorNoSuchFile);
  return renamed;
}

int IsLinkEntry(const RtString& name) {
  std::string path;
  return LocatePath(name.c_str(), &path) && IsLink(path) ? 1 : 0;
}

RtString LinkedFolder(const RtString& name) {
  std::string path, real;
  if (!LocatePath(name.c_str(), &path) || !platform::CanonicalPath(path, &real) || !IsFolder(real)) return RtString();
  return RtString(real.c_str());
}

RtString LinkedPlace(const RtString& name) {
  std::string path;
  if (!LocatePath(name.c_str(), &path) || !IsLink(path)) return RtString();
  // a loop of links ends here as the system's own limit would end it
  for (int hops = 0; hops < 40 && IsLink(path); ++hops) {
    std::string text;
    if (!platform::ReadLinkText(path, &text) || text.empty()) return RtString();
    if (text[0] != '/') {
      const size_t slash = path.rfind('/');
      text = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + text;
    }
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    path = text;
  }
  if (IsLink(path)) return RtString();
  const size_t slash = path.rfind('/');
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash), last = path.substr(slash + 1);
  std::string real;
  if (last.empty() || last == "." || last == "..") {
    return platform::CanonicalPath(path, &real) ? RtString(real.c_str()) : RtString();
  }
  if (!platform::CanonicalPath(parent, &real) || !IsFolder(real)) return RtString();
  return RtString(((real == "/" ? "" : real) + "/" + last).c_str());
}

namespace {

struct PlaceId {
  uint64_t device = 0;
  uint64_t node = 0;
  bool operator==(const PlaceId& other) const { return device == other.device && node == other.node; }
};

// The ids of the folders that hold path, from its parent up to "/", as far as
// they exist.
std::vector<PlaceId> HoldersOf(const std::string& path) {
  std::vector<PlaceId> holders;
  std::string at = path;
  while (at.size() > 1) {
    const size_t slash = at.rfind('/');
    at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
    const platform::FileInfo info = platform::InfoOfPath(at);
    if (info.kind == platform::FileKind::kFolder) holders.push_back({info.device, info.node});
  }
  return holders;
}

bool Holds(const std::vector<PlaceId>& holders, const PlaceId& id) {
  for (const PlaceId& holder : holders)
    if (holder == id) return true;
  return false;
}

// Whether the text path lies below the text folder.
bool PathBelow(const std::string& path, const std::string& folder) {
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int HowPlacesMeet(const RtString& a, const RtString& b) {
  const std::string pathA = a.c_str(), pathB = b.c_str();
  const platform::FileInfo infoA = platform::InfoOfPath(pathA), infoB = platform::InfoOfPath(pathB);
  const PlaceId idA = {infoA.device, infoA.node}, idB = {infoB.device, infoB.node};
  if (infoA.Exists() && infoB.Exists() && idA == idB) return 1;
  if (infoB.Exists() && Holds(HoldersOf(pathA), idB)) return 2;
  if (infoA.Exists() && Holds(HoldersOf(pathB), idA)) return 3;
  if (pathA == pathB) return 1;
  if (PathBelow(pathA, pathB)) return 2;
  if (PathBelow(pathB, pathA)) return 3;
  return 0;
}

int SyncFolder(const RtString& name) {
  std::string path;
  if (!LocatePath(name.c_str(), &path)) return 0;
  return platform::SyncFolder(path) ? 1 : 0;
}
