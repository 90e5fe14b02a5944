// Turning the runtime's file names into paths on disk: '/' separators, names
// made on a file system that ignores case found one component at a time, and
// replacing a file's contents so that a failed write never loses the old file;
// the small helpers over the platform's files service every file command shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/platform/files.h"

// Names the runtime hands to the file system hold at most this many characters
// (terminator excluded); longer names fail as "no such file".
constexpr size_t kMaxPathLength = 1023;

// Path on disk for name: '\\' becomes '/'; each component that does not exist
// exactly but exists ignoring ASCII case takes the spelling on disk; from the
// first component found nowhere on, the rest stays as given (so a file about to
// be created lands in the existing folder). False for an empty or overlong name.
bool LocatePath(const char* name, std::string* path);
bool LocatePath(const std::string& name, std::string* path);
// True when name locates (as above) an existing entry that is not a directory;
// found receives its path on disk.
bool FindExistingFile(const std::string& name, std::string* found);
// True when name locates an existing entry of any kind (a dangling link counts).
bool LocatedNameExists(const char* name);
// An ASCII capital as its small letter, every other byte as it is: names on
// disk compare case-blind only in ASCII, whatever the locale.
inline unsigned char FoldAsciiCase(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
// a equals the NUL-terminated b ignoring ASCII case.
bool EqualIgnoringCase(const std::string& a, const char* b);

// Opens path with flags (platform::kOpenNoWait added, so a FIFO cannot stall
// the open) and fills info; kNoFile unless it is a regular file.
platform::FileHandle OpenRegularFile(const std::string& path, unsigned flags, platform::FileInfo* info);
// New contents for the file at a path, written to a temporary file beside it
// (one folder, so the final rename stays on one file system) that is made
// afresh under a name nobody can guess, never through a link. Commit puts it
// in the path's place in one step; uncommitted, it is removed with the object
// and the file at the path stays as it was. Two replacements of one path never
// share a temporary file: each commit puts its own whole contents in place.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool Begin(const std::string& path);
  // The temporary file, for writing; kNoFile before Begin and after Commit.
  platform::FileHandle file() const { return file_; }
  // Syncs the new contents to the disk and closes the file (Commit does it
  // when it was not done); false when either fails.
  bool Seal();
  // Syncs the new contents and renames them over the path (an entry there is
  // replaced, a link too, never written through), then syncs the folder.
  bool Commit();

 private:
  void Drop();

  platform::FileHandle file_ = platform::kNoFile;
  bool sealed_ = false;
  std::string target_;
  std::string temporary_;
};

// Writes bytes to a new file beside path and renames it over path; the old file
// stays intact when anything fails. A link at path has the file it points at
// replaced. An existing file's permission bits are kept; the new contents and
// the rename are synced to the disk before it returns true.
bool ReplaceFileContents(const std::string& path, const char* bytes, size_t length);

// A whole file read into memory.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
};
// Reads a whole regular file of less than 4 GiB; false when it cannot be opened,
// is not a regular file, is too large, cannot be allocated or cannot be read in full.
bool LoadWholeFile(const std::string& path, FileBytes* bytes);
