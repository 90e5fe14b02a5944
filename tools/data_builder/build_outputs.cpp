// The builder's list of outputs and source files, and the test of it against
// the sources as they are now: their names and modification times.
#include "tools/data_builder/build_outputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/data_builder/folder_places.h"
#include "tools/data_builder/source_text.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> noted;
// The list a running build names each output in before it writes it, so that
// a build cut short leaves a list of everything it may have made.
std::string pendingList;

// The files of the sources (a folder at any depth), sorted, and the newest
// modification time among them.
struct SourceFiles {
  std::vector<std::string> names;
  fs::file_time_type newest = fs::file_time_type::min();
  bool readable = true;
};

void AddFile(const std::string& path, fs::file_time_type time, SourceFiles* files) {
  files->names.push_back(path);
  files->newest = std::max(files->newest, time);
}

SourceFiles FilesOf(const std::vector<std::string>& sources) {
  SourceFiles files;
  for (const std::string& source : sources) {
    std::error_code error;
    if (!fs::is_directory(source, error)) {
      const fs::file_time_type time = fs::last_write_time(source, error);
      files.readable = files.readable && !error;
      if (!error) AddFile(source, time, &files);
      continue;
    }
    for (fs::recursive_directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error)) {
      if (!entry->is_regular_file(error)) continue;
      const fs::file_time_type time = entry->last_write_time(error);
      if (!error) AddFile(entry->path().string(), time, &files);
    }
    files.readable = files.readable && !error;
  }
  std::sort(files.names.begin(), files.names.end());
  return files;
}

// The list's outputs, then, after an empty line, its source files.
void ReadList(const std::string& listPath, std::vector<std::string>* outputs, std::vector<std::string>* sources) {
  std::ifstream list(listPath);
  std::vector<std::string>* into = outputs;
  for (std::string line; std::getline(list, line);) {
    if (line.empty()) {
      into = sources;
    } else if (into != nullptr) {
      into->push_back(line);
    }
  }
}

}  // namespace

void NoteOutput(const std::string& path) {
  // a link there is someone else's and may lead anywhere, into a save too
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error))) throw SourceError(path + ": a link, not written through");
  noted.push_back(path);
  if (pendingList.empty()) return;
  std::ofstream list(pendingList, std::ios::binary | std::ios::app);
  list << path << "\n";
  if (!list.flush()) throw SourceError(pendingList + ": cannot write");
}

void BeginOutputList(const std::string& listPath, const std::vector<std::string>& earlier) {
  WriteOutputList(listPath, earlier, {});
  pendingList = listPath;
}

const std::vector<std::string>& NotedOutputs() { return noted; }

bool OutputsUpToDate(const std::string& listPath, const std::vector<std::string>& sources) {
  const SourceFiles now = FilesOf(sources);
  if (!now.readable) return false;
  std::vector<std::string> outputs, listedSources;
  ReadList(listPath, &outputs, &listedSources);
  // a source renamed, added or removed keeps every time as it was
  if (listedSources != now.names) return false;
  for (const std::string& output : outputs) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(output, error);
    if (error || time < now.newest) return false;
  }
  return !outputs.empty();
}

std::vector<std::string> ListedOutputs(const std::string& listPath) {
  std::vector<std::string> outputs;
  ReadList(listPath, &outputs, nullptr);
  return outputs;
}

void WriteOutputList(const std::string& listPath, const std::vector<std::string>& outputs,
                     const std::vector<std::string>& sources) {
  pendingList.clear();
  std::string text;
  for (const std::string& path : outputs) text += path + "\n";
  if (!sources.empty()) {
    text += "\n";
    for (const std::string& path : FilesOf(sources).names) text += path + "\n";
  }
  std::ofstream out(listPath, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw SourceError(listPath + ": cannot write");
}

void RemoveStaleOutputs(const std::vector<std::string>& earlier, const std::vector<std::string>& ownFolders,
                        const std::vector<std::string>& playersFolders, const std::vector<std::string>& sources) {
  auto places = [](const std::vector<std::string>& paths) {
    std::vector<fs::path> found;
    for (const std::string& path : paths)
      if (fs::path place = PlaceOf(path); !place.empty()) found.push_back(place);
    return found;
  };
  const std::vector<fs::path> own = places(ownFolders), players = places(playersFolders),
                              sourcePaths = places(sources);
  auto below = [](const fs::path& path, const std::vector<fs::path>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const fs::path& folder) { return IsAtOrBelow(path, folder); });
  };
  for (const std::string& path : earlier) {
    if (std::find(noted.begin(), noted.end(), path) != noted.end()) continue;
    // only a file the builder wrote: a folder or a link there is someone else's
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::regular) continue;
    // and only right inside a folder it makes, never in the player's folders
    // or a source, wherever links and ".." lead: a list damaged by a cut
    // write or by hand may name any file
    const fs::path real = fs::canonical(path, error);
    if (error || std::find(own.begin(), own.end(), real.parent_path()) == own.end()) continue;
    if (below(real, players) || below(real, sourcePaths)) continue;
    if (fs::remove(real, error)) {
      std::printf("valdremo-data: removed %s, which no source makes any more\n", path.c_str());
    }
  }
}

}  // namespace databuild
