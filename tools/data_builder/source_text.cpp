// Reading source lines and writing the game's CR LF text files.
#include "tools/data_builder/source_text.h"

#include "tools/data_builder/build_outputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace databuild {

// Splits source files into numbered lines, parses their words and writes finished text. Path and
// line number travel with each word into ParseInt and ParseNumber, so that Fail can name the place
// in the SourceError it throws. Both directions use binary streams: a CR is taken off here by
// hand, and WriteTextLines adds CR LF itself before it hands the text to WriteText.
std::vector<SourceLine> ReadSourceLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path + ": cannot read");
  std::vector<SourceLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({++number, text});
  }
  return lines;
}

void Fail(const std::string& path, int line, const std::string& message) {
  throw SourceError(path + ":" + std::to_string(line) + ": " + message);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

int ParseInt(const std::string& word, const std::string& path, int line) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(word.c_str(), &end, 10);
  // The end pointer rejects "12a", and the limit of a million either way makes the cast to int
  // lossless.
  if (word.empty() || *end != '\0' || errno != 0 || value < -1000000 || value > 1000000)
    Fail(path, line, "not a whole number: " + word);
  return static_cast<int>(value);
}

double ParseNumber(const std::string& word, const std::string& path, int line) {
  // digits, sign and one point only, so that no locale can change the reading
  bool point = false, digit = false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.' && !point) point = true;
    else if (!(c == '-' && i == 0)) Fail(path, line, "not a number: " + word);
  }
  // Words such as "-" or "." pass the loop but hold no digit.
  if (!digit) Fail(path, line, "not a number: " + word);
  return std::strtod(word.c_str(), nullptr);
}

void MakeFolder(const std::string& path) {
  std::string partial;
  // Runs one past the end so the full path is made too: "out/maps" makes "out", then "out/maps".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty()) mkdir(partial.c_str(), 0755);
    }
    if (i < path.size()) partial += path[i];
  }
  struct stat info {};
  // mkdir also fails for a folder that exists, so its result is ignored and this test decides.
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw SourceError(path + ": cannot make folder");
}

void WriteText(const std::string& path, const std::string& text) {
  NoteOutput(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing brings out write errors that the destructor would swallow.
  if (!out.flush()) throw SourceError(path + ": cannot write");
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  WriteText(path, text);
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The length test comes first, as the subtraction would wrap for a shorter text.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace databuild
