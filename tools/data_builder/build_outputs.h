// The files one run of the builder writes, listed in a file beside the build,
// so that the next build can tell whether the game folder is still whole and
// no older than its sources, and makes it again when it is not.
#pragma once
#include <string>
#include <vector>

namespace databuild {

// Called for every file the builder writes.
void NoteOutput(const std::string& path);
// True when the list at listPath names files that all exist, none of them
// older than the newest file of sources (files, or folders taken whole).
bool OutputsUpToDate(const std::string& listPath, const std::vector<std::string>& sources);
// The files noted so far, one a line; throws when it cannot be written.
void WriteOutputList(const std::string& listPath);

}  // namespace databuild
