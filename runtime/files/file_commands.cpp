// File-system commands over the platform's files service (files and folders,
// whole files read and safely replaced); names go through LocatePath so that
// folders and files made on a case-insensitive system are found.
#include "runtime/files/file_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/file_paths.h"
#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"
#include "runtime/values/error_state.h"

namespace {

// Implements commands that take their names as runtime strings and answer with 1 or 0, a count or
// a listing. Functions ending in Exactly, and ListFolderEntries, hand the path to the platform as
// it stands; the rest settle its spelling on disk through LocatePath first. Some failures show
// only in the return value, while others also set kErrorNoSuchFile; FileCopy returns nothing, so
// the error code is its sole report. Listings are gathered in vectors, sorted there and then
// copied into the caller's array, which is dimensioned to fit.
constexpr size_t kCopyBlock = 4096;

platform::FileInfo InfoOfName(const RtString& name) {
  std::string path;
  if (!LocatePath(name.c_str(), &path)) return platform::FileInfo{};
  return platform::InfoOfPath(path);
}

bool SameLetter(char patternChar, char nameChar) {
  return FoldAsciiCase(static_cast<unsigned char>(patternChar)) ==
         FoldAsciiCase(static_cast<unsigned char>(nameChar));
}

// ReadFile may deliver fewer bytes than asked, so the loop goes on until n is used up. Reaching
// the end of the file before that is a failure, just like a read error.
bool ReadAll(platform::FileHandle file, uint8_t* buffer, size_t n) {
  while (n > 0) {
    int64_t got = platform::ReadFile(file, buffer, n);
    if (got <= 0) return false;
    buffer += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// The source of a copy: a live memory block, or an open regular file.
struct CopySource {
  // Borrowed from the memory block; the destructor closes only the file.
  const uint8_t* memory = nullptr;
  platform::FileHandle file = platform::kNoFile;
  uint64_t size = 0;
  ~CopySource() { platform::CloseFile(file); }
};

bool OpenCopySource(const RtString& name, CopySource* source) {
  if (IsMemoryName(name.c_str())) {
    uint32_t size = 0;
    if (!LookupMemoryBlock(name, &source->memory, &size)) return false;
    source->size = size;
    return true;
  }
  std::string path;
  if (!LocatePath(name.c_str(), &path)) return false;
  platform::FileInfo info;
  // The size measured here fixes how much FileCopy transfers: bytes added later are not copied,
  // and a file that shrinks makes ReadAll fail.
  source->file = OpenRegularFile(path, platform::kOpenRead, &info);
  if (source->file == platform::kNoFile) return false;
  source->size = info.size;
  return true;
}

// Sorts like CompareNamesNoCase; names equal but for case (possible here,
// unlike on the system the listing was designed for) fall back to byte order
// so the listing does not depend on the directory's order.
double CompareListedNames(const RtString& a, const RtString& b) {
  double result = CompareNamesNoCase(a, b);
  return result != 0.0 ? result : static_cast<double>(CompareText(a, b.c_str()));
}

void SortNames(std::vector<RtString>& names) {
  // SortStringRange takes pointers to the first and the last element, and front() and back() need
  // a vector that is not empty.
  if (names.size() > 1) SortStringRange(&names.front(), &names.back(), CompareListedNames);
}

bool IsFolderName(const std::string& name) { return platform::InfoOfPath(name).kind == platform::FileKind::kFolder; }

}  // namespace

void BackslashesToSlashes(RtString& path) {
  for (uint32_t i = 0; i < path.length; ++i)
    if (path.data[i] == '\\') path.data[i] = '/';
}

// LocatePath succeeds for a missing name too, so it is RemoveFile that decides the result then.
// The error code is left alone.
int DeleteFileByName(const RtString& name) {
  std::string path;
  return LocatePath(name.c_str(), &path) && platform::RemoveFile(path) ? 1 : 0;
}

// With "data" on disk, a request for "Data" resolves to "data" unless exact names are on, so no
// second folder differing only in case is made.
int CreateDir(const RtString& name) {
  std::string path;
  return LocatePath(name.c_str(), &path) && platform::MakeFolder(path, 0777) == platform::MakeFolderResult::kMade ? 1
                                                                                                              : 0;
}

int FileExists(const RtString& name) {
  const platform::FileInfo info = InfoOfName(name);
  // Whatever exists and is not a folder counts, not just regular files.
  return info.Exists() && info.kind != platform::FileKind::kFolder ? 1 : 0;
}

int DirectoryExists(const RtString& name) {
  return InfoOfName(name).kind == platform::FileKind::kFolder ? 1 : 0;
}

RtString GetCurrentDir() {
  std::string dir = platform::NormalizeSeparators(platform::CurrentDir());
  // The result ends in exactly one added '/' at most: "/home" becomes "/home/", while the root
  // stays "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return RtString(dir.c_str());
}

double SetCurrentDir(const RtString& name) {
  ClearErrorCode();
  std::string path;
  if (LocatePath(name.c_str(), &path) && platform::SetCurrentDir(path)) return 1.0;
  SetErrorCode(kErrorNoSuchFile);
  return 0.0;
}

void FileCopy(const RtString& source, const RtString& target) {
  ClearErrorCode();
  CopySource from;
  std::string targetPath;
  // The source is opened before the target is touched, so a missing source leaves an existing
  // target in place. A memory name is refused as target.
  if (!OpenCopySource(source, &from) || IsMemoryName(target.c_str()) ||
      !LocatePath(target.c_str(), &targetPath)) {
    SetErrorCode(kErrorNoSuchFile);
    return;
  }
  // Deleting first keeps an open source readable when both names are one file.
  platform::RemoveFile(targetPath);
  platform::FileHandle to = platform::OpenFile(
      targetPath, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate | platform::kOpenNoWait);
  if (to == platform::kNoFile) {
    SetErrorCode(kErrorNoSuchFile);
    return;
  }
  uint8_t block[kCopyBlock];
  bool ok = true;
  for (uint64_t done = 0; ok && done < from.size;) {
    // The last block is cut to what remains: 10000 bytes go out as 4096, 4096 and 1808. The
    // minimum is taken in 64 bits, before the value is narrowed to size_t.
    size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, from.size - done));
    const uint8_t* bytes = block;
    if (from.memory) {
      // A memory source is written straight from its block, without passing through the buffer.
      bytes = from.memory + done;
    } else {
      ok = ReadAll(from.file, block, n);
    }
    ok = ok && platform::WriteFile(to, bytes, n);
    done += n;
  }
  // A write error may surface only when the file is closed, so the result of closing counts as
  // well. An incomplete copy is removed below.
  if (!platform::CloseFile(to)) ok = false;
  if (!ok) {
    platform::RemoveFile(targetPath);
    SetErrorCode(kErrorNoSuchFile);
  }
}

int ReadWholeFile(const RtString& name, RtString& out) {
  out = "";
  std::string path;
  FileBytes bytes;
  if (!LocatePath(name.c_str(), &path) || !LoadWholeFile(path, &bytes)) return 0;
  // The string needs one byte more than the file for its terminator.
  if (bytes.size >= UINT32_MAX - 16) return 0;
  out.Append(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
  return 1;
}

int EntryAtExactly(const RtString& path) {
  // With false the entry itself is examined, so a link counts even when it points at nothing.
  return platform::InfoOfPath(path.c_str(), false).Exists() ? 1 : 0;
}

int ReadSmallFileExactly(const RtString& path, int maxBytes, RtString& out) {
  out = "";
  if (maxBytes < 0) return 0;
  platform::FileInfo info;
  const platform::FileHandle file = OpenRegularFile(path.c_str(), platform::kOpenRead | platform::kOpenNoFollow, &info);
  if (file == platform::kNoFile) return 0;
  // one byte beyond the limit tells a file that grew since it was measured
  std::vector<char> bytes(static_cast<size_t>(maxBytes) + 1);
  size_t got = 0;
  bool ok = info.size <= static_cast<uint64_t>(maxBytes);
  // With maxBytes 100 the buffer holds 101 bytes. A file that grew to 150 fills it, and got of 101
  // is rejected below; one of 100 bytes ends on a read of 0 and is accepted.
  while (ok && got < bytes.size()) {
    const int64_t n = platform::ReadFile(file, bytes.data() + got, bytes.size() - got);
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  platform::CloseFile(file);
  if (!ok || got > static_cast<size_t>(maxBytes)) return 0;
  out.Append(bytes.data(), static_cast<uint32_t>(got));
  return 1;
}

// Unlike ReplaceWholeFile, this replaces a link itself rather than the file it points at, and does
// not carry over the old permission bits. On failure the destructor of replacement removes the
// temporary file.
int ReplaceFileExactly(const RtString& path, const RtString& text) {
  FileReplacement replacement;
  if (replacement.Begin(path.c_str()) && platform::WriteFile(replacement.file(), text.c_str(), text.length) &&
      replacement.Commit()) {
    return 1;
  }
  SetErrorCode(kErrorNoSuchFile);
  return 0;
}

int DeleteFileExactly(const RtString& path) { return platform::RemoveFile(path.c_str()) ? 1 : 0; }

int ListFolderEntries(const RtString& path, RtArray<RtString>& out) {
  std::vector<std::string> names;
  // A link to a folder is refused, since its own kind is examined. The result -1 keeps a failed
  // listing apart from an empty folder, which gives 0.
  if (platform::InfoOfPath(path.c_str(), false).kind != platform::FileKind::kFolder ||
      !platform::ListFolder(path.c_str(), &names)) {
    out.Dim(0);
    return -1;
  }
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return name == "." || name == ".."; }),
              names.end());
  std::sort(names.begin(), names.end());
  const int count = static_cast<int>(names.size());
  out.Dim(count);
  for (int i = 0; i < count; ++i) out(i) = names[static_cast<size_t>(i)].c_str();
  return count;
}

int IsTemporaryOf(const RtString& name, const RtString& file) {
  // The ".~" must stay the same as the one FileReplacement::Begin adds to the path, or leftover
  // temporary files are no longer recognized.
  return platform::IsUniqueName(name.c_str(), std::string(file.c_str()) + ".~") ? 1 : 0;
}

int ReplaceWholeFile(const RtString& name, const RtString& text) {
  std::string path;
  if (LocatePath(name.c_str(), &path) && ReplaceFileContents(path, text.c_str(), text.length)) return 1;
  SetErrorCode(kErrorNoSuchFile);
  return 0;
}

int WildcardMatch(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return 0;
  // Taken literally, "*.*" would demand a dot and miss a name such as "Makefile".
  if (std::strcmp(pattern, "*.*") == 0) return 1;
  const char* p = pattern;
  const char* n = name;
  const char* resumePattern = nullptr;  // just behind the last '*'
  const char* resumeName = nullptr;     // where that '*' started matching
  while (*n != '\0') {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == '\0') return 1;
      // Only the last '*' has to be remembered: whatever an earlier one could still absorb, the
      // later one can absorb too.
      resumePattern = p;
      resumeName = n;
      continue;
    }
    if (*p != '\0' && ((*p == '?' && *n != '.') || (*p != '?' && SameLetter(*p, *n)))) {
      ++p;
      ++n;
      continue;
    }
    if (resumePattern == nullptr) return 0;
    // The last '*' takes in one more character and matching restarts behind it. For "*ab" and
    // "aab", the second 'a' fails against 'b'; restarting at that 'a' then matches "ab".
    p = resumePattern;
    n = ++resumeName;
  }
  while (*p == '*') ++p;
  return *p == '\0' ? 1 : 0;
}

double CompareNamesNoCase(const RtString& a, const RtString& b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.c_str());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.c_str());
  for (;; ++x, ++y) {
    int difference = FoldAsciiCase(*x) - FoldAsciiCase(*y);
    // A zero byte in x with no difference means both names ended together. When one is a prefix,
    // its terminator decides: "ab" against "abc" gives 0 - 'c', so the shorter name comes first.
    if (difference != 0 || *x == '\0') return difference;
  }
}

double ListFiles(const RtString& pattern, RtArray<RtString>& out) {
  std::vector<RtString> directories;
  std::vector<RtString> files;
  std::vector<std::string> names;
  platform::ListFolder("", &names);
  for (const std::string& name : names) {
    // Folders are listed whatever the pattern says; it filters only the other entries.
    if (IsFolderName(name)) {
      directories.emplace_back(name.c_str());
    } else if (WildcardMatch(pattern.c_str(), name.c_str())) {
      files.emplace_back(name.c_str());
    }
  }
  SortNames(directories);
  SortNames(files);
  int d = static_cast<int>(directories.size());
  int f = static_cast<int>(files.size());
  out.Dim(d + f);
  for (int i = 0; i < d; ++i) out(i) = directories[static_cast<size_t>(i)];
  for (int i = 0; i < f; ++i) out(d + i) = files[static_cast<size_t>(i)];
  // Both counts travel in one number: 3 folders and 12 files give 3 * 65536 + 12 = 196620.
  // Multiplying as double keeps a large folder count from overflowing int.
  return d * 65536.0 + f;
}
