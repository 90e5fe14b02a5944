// The builder's list of outputs and the test of it against the sources'
// modification times.
#include "tools/data_builder/build_outputs.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/data_builder/source_text.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> noted;

// The newest modification time among the files at path (a folder at any
// depth); false when something there cannot be read.
bool NewestTime(const std::string& path, fs::file_time_type* newest) {
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (error) return false;
    if (time > *newest) *newest = time;
    return true;
  }
  for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
    if (!entry->is_regular_file(error)) continue;
    const fs::file_time_type time = entry->last_write_time(error);
    if (error) return false;
    if (time > *newest) *newest = time;
  }
  return !error;
}

}  // namespace

void NoteOutput(const std::string& path) { noted.push_back(path); }

bool OutputsUpToDate(const std::string& listPath, const std::vector<std::string>& sources) {
  fs::file_time_type newest = fs::file_time_type::min();
  for (const std::string& source : sources)
    if (!NewestTime(source, &newest)) return false;
  std::ifstream list(listPath);
  bool any = false;
  for (std::string output; std::getline(list, output);) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(output, error);
    if (error || time < newest) return false;
    any = true;
  }
  return any;
}

void WriteOutputList(const std::string& listPath) {
  std::string text;
  for (const std::string& path : noted) text += path + "\n";
  std::ofstream out(listPath, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw SourceError(listPath + ": cannot write");
}

}  // namespace databuild
