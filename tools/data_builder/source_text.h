// Small text helpers of the data builder: reading a source file into lines,
// splitting words, writing game text files with CR LF line ends, and the
// error type every reader reports a bad source line with.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace databuild {

// A source file that the builder cannot use; the message names file and line.
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SourceLine {
  int number = 0;  // 1-based line number in the file
  std::string text;
};

// Every line of the file without its line end (LF or CR LF); throws when unreadable.
std::vector<SourceLine> ReadSourceLines(const std::string& path);
// "file:line: message"
[[noreturn]] void Fail(const std::string& path, int line, const std::string& message);
std::vector<std::string> SplitWords(const std::string& text);
// Number of a word; throws with the place when it is not a whole number.
int ParseInt(const std::string& word, const std::string& path, int line);
double ParseNumber(const std::string& word, const std::string& path, int line);

void MakeFolder(const std::string& path);
// Writes the lines, each ended by CR LF (the game's text form).
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);
// The text as it is.
void WriteText(const std::string& path, const std::string& text);
bool EndsWith(const std::string& text, const std::string& end);

}  // namespace databuild
