// Files and folders on disk: opening, reading and writing by handle, syncing to
// the disk, what lies at a path, folder listings, removal and renaming. Paths
// use '/'; every call goes on after an interruption by a signal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The system's number for an open file; kNoFile when none.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

// How OpenFile opens; combine with '|'.
enum FileOpenFlag : unsigned {
  kOpenRead = 1u << 0,
  kOpenWrite = 1u << 1,
  kOpenCreate = 1u << 2,     // make the file when missing
  kOpenTruncate = 1u << 3,   // empty an existing file
  kOpenAppend = 1u << 4,     // every write lands at the end
  kOpenExclusive = 1u << 5,  // with kOpenCreate: fail when the name exists
  kOpenNoFollow = 1u << 6,   // fail when the last component is a link
  kOpenPrivate = 1u << 7,    // a created file is for its owner only (else for all, as the umask lets)
  kOpenNoWait = 1u << 8,     // a FIFO or device does not hold the open until a peer comes
};

enum class FileKind { kMissing, kRegular, kFolder, kLink, kOther, kUnreadable };

struct FileInfo {
  FileKind kind = FileKind::kMissing;  // kUnreadable: something is there but could not be asked
  uint64_t size = 0;                   // bytes, for a regular file
  uint32_t permissions = 0;            // the permission bits
  // Two names whose pairs are equal name one file (or folder).
  uint64_t device = 0;
  uint64_t node = 0;
  bool Exists() const { return kind != FileKind::kMissing && kind != FileKind::kUnreadable; }
};

// The handle is not inherited by programs started later.
FileHandle OpenFile(const std::string& path, unsigned flags);
// False when the system reports an error on close (a write may have been lost).
bool CloseFile(FileHandle file);
// Bytes read (0 at the end), or -1 on an error.
int64_t ReadFile(FileHandle file, void* bytes, size_t length);
int64_t ReadFileAt(FileHandle file, void* bytes, size_t length, uint64_t offset);
// Writes all length bytes (at offset for WriteFileAt); false on an error.
bool WriteFile(FileHandle file, const void* bytes, size_t length);
bool WriteFileAt(FileHandle file, const void* bytes, size_t length, uint64_t offset);
// Returns once the file's contents are on the disk.
bool SyncFile(FileHandle file);
// The same for a file written through the C library, its buffer flushed first.
bool SyncStream(std::FILE* stream);
bool SetFilePermissions(FileHandle file, uint32_t permissions);

FileInfo InfoOfFile(FileHandle file);
// What lies at path; with followLinks false a link is described itself.
FileInfo InfoOfPath(const std::string& path, bool followLinks = true);
// The same for a file opened through the C library.
FileInfo InfoOfStream(std::FILE* stream);

bool RemoveFile(const std::string& path);
// An empty folder only.
bool RemoveFolder(const std::string& path);
// Replaces to when it exists, in one step.
bool RenameFile(const std::string& from, const std::string& to);
enum class MakeFolderResult { kMade, kExists, kFailed };
// permissions: the bits the folder gets, as the umask lets (0777 for all).
MakeFolderResult MakeFolder(const std::string& path, uint32_t permissions);
// Every name in folder ("" = the current folder), "." and ".." among them, in
// the order the system gives them; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>* names);
// The absolute path without links, "." or ".."; false when path does not exist.
bool CanonicalPath(const std::string& path, std::string* canonical);
// The text of the link at path, as it was made (relative or absolute); false
// when no link lies there.
bool ReadLinkText(const std::string& path, std::string* text);
// Makes an entry just added to, renamed into or removed from the folder that
// holds path last through a crash, as SyncFile does for contents. Call it
// after the rename of a safe replace.
bool SyncFolderOf(const std::string& path);
// The same for the folder at path itself.
bool SyncFolder(const std::string& path);
// A number no other running program has, for names of temporary files.
unsigned long ProcessNumber();
// Creates a new file named prefix followed by random letters nobody can guess,
// opened for writing (plus flags, such as kOpenPrivate): made afresh, never over
// an existing name and never through a link. path receives the name; kNoFile
// when no such file could be made.
FileHandle CreateUniqueFile(const std::string& prefix, unsigned flags, std::string* path);
// Whether name is prefix followed by exactly the random letters CreateUniqueFile
// adds (their count and kind): a name that merely begins with prefix is not.
bool IsUniqueName(const std::string& name, const std::string& prefix);
// What CreateUniqueFile adds to the caller's flags. Either guard alone keeps a
// planted link from being written through; the exclusive create also keeps a
// planted file from being opened.
constexpr unsigned kUniqueFileFlags = kOpenWrite | kOpenCreate | kOpenExclusive | kOpenNoFollow;
// Fills n bytes with the random bytes a unique file's name is made of.
using RandomBytesSource = void (*)(uint8_t* bytes, size_t n);
// Test seam: nullptr (the default) takes them from the system's generator; a
// test's source makes the names known, so it can plant something at each.
void SetUniqueNameSource(RandomBytesSource source);

// The steps that change what is on the disk or make it last, as a test seam
// sees them.
enum class FileStep { kWrite, kSyncFile, kSyncFolder, kRename, kRemoveFile, kRemoveFolder, kMakeFolder };
// Asked before each such step with its path (a rename's source, "" for a write
// or a sync by handle) and, for a rename, its target ("" for the others); false
// makes the step fail as a refusal of the system would, without doing it.
using FileStepFilter = bool (*)(FileStep step, const std::string& path, const std::string& target);
// Test seam: nullptr (the default) lets every step run.
void SetFileStepFilter(FileStepFilter filter);

}  // namespace platform
