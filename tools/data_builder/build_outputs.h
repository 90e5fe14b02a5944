// The files one run of the builder writes, listed in a file beside the build
// together with the source files they were made from, so that the next build
// can tell whether the game folder is still whole, no older than its sources
// and made from the same set of them, makes it again when it is not, and
// removes what it made before and makes no more.
#pragma once
#include <string>
#include <vector>

namespace databuild {

// Called for every file the builder writes, before it writes it; while a
// build runs it is added to the list BeginOutputList began. Throws when a link
// lies at the file's name.
void NoteOutput(const std::string& path);
// Writes the list at listPath as the earlier outputs alone, which never passes
// for up to date, and adds each output noted from now on, so that a build cut
// short leaves a list of what the last one and this one made.
void BeginOutputList(const std::string& listPath, const std::vector<std::string>& earlier);
// True when the list at listPath names files that all exist, none of them
// older than the newest file of sources (files, or folders taken whole), and
// names the same source files as sources holds now.
bool OutputsUpToDate(const std::string& listPath, const std::vector<std::string>& sources);
// The outputs the list at listPath names; none when there is no list.
std::vector<std::string> ListedOutputs(const std::string& listPath);
// Writes the list of outputs and, when sources is not empty, of the files of
// sources; throws when it cannot be written. A list without sources never
// passes for up to date.
void WriteOutputList(const std::string& listPath, const std::vector<std::string>& outputs,
                     const std::vector<std::string>& sources);
// The files noted so far.
const std::vector<std::string>& NotedOutputs();
// Removes the files of earlier outputs that were not noted in this run: only
// regular files right inside one of ownFolders (links and ".." resolved),
// nothing inside playersFolders, none of the sources.
void RemoveStaleOutputs(const std::vector<std::string>& earlier, const std::vector<std::string>& ownFolders,
                        const std::vector<std::string>& playersFolders, const std::vector<std::string>& sources);

}  // namespace databuild
