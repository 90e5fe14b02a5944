// Finding a data file whose name differs from the request only in letter case,
// as the game's data names were written for a file system that ignores case.
#pragma once
#include <string>

// True when path names an existing file that is not a directory, matched exactly
// first and else component by component ignoring ASCII case; found receives the
// path as it exists on disk ('/' separators, the request's own prefix kept).
bool FindExistingFile(const std::string& path, std::string* found);
