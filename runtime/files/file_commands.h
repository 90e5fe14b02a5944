// The dialect's commands on whole files and directories: delete, make, copy,
// test, current directory, wildcard matching and the directory listing.
// Names use '/'; a name that does not exist exactly is matched ignoring case.
#pragma once
#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

// Turns every '\\' into '/', in place.
void BackslashesToSlashes(RtString& path);

// 1 when the file was deleted, else 0.
int DeleteFileByName(const RtString& name);
// Makes the last directory of the path; 1 on success, else 0.
int CreateDir(const RtString& name);
// 1 when the name is an existing file that is not a directory.
int FileExists(const RtString& name);
// 1 when the name is an existing directory.
int DirectoryExists(const RtString& name);

// The current directory with '/' separators, always ending in '/'.
RtString GetCurrentDir();
// 1.0 when name became the current directory, else 0.0 and error 3.
double SetCurrentDir(const RtString& name);

// Copies source (a disk file or a live "mem://" block, not looked up in the
// media archive) over target in 4096-byte blocks. Error 3 when the source does
// not open, the target cannot be made, or the copy fails part-way (the partial
// target is then deleted).
void FileCopy(const RtString& source, const RtString& target);

// 1 when name matches pattern: '*' any run, '?' one character other than '.',
// letters A-Z compared without case; "*.*" matches every name.
int WildcardMatch(const char* pattern, const char* name);
// Case-insensitive (ASCII) byte comparison: below 0, 0 or above 0.
double CompareNamesNoCase(const RtString& a, const RtString& b);

// Lists the current directory into out: every directory ("." and ".."
// included), then the files matching pattern, each group sorted ignoring case.
// Returns directories * 65536 + files.
double ListFiles(const RtString& pattern, RtArray<RtString>& out);
