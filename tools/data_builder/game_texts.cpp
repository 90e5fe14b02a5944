// Item table, message and conversation sources into the game's text files.
#include "tools/data_builder/game_texts.h"

#include <vector>

#include "tools/data_builder/source_text.h"

namespace databuild {

namespace {

// The length counted is in bytes of the line as read, not in characters on the screen.
void CheckLength(const std::string& path, const SourceLine& line) {
  if (line.text.size() > kMaxTextLine)
    Fail(path, line.number, "longer than " + std::to_string(kMaxTextLine) + " characters");
}

}  // namespace

// Source lines: <number> <takeable 0/1> <price> <name...>
void BuildItemFile(const std::string& source, const std::string& target) {
  std::vector<std::string> out;
  // Holds the number the next item must carry, so a gap, a repeat or a swapped pair fails at the
  // very line where it occurs.
  int expected = 0;
  for (const SourceLine& line : ReadSourceLines(source)) {
    if (line.text.empty() || line.text[0] == '#') continue;
    const std::vector<std::string> w = SplitWords(line.text);
    if (w.size() < 4) Fail(source, line.number, "expected: <number> <takeable> <price> <name>");
    if (ParseInt(w[0], source, line.number) != expected) Fail(source, line.number, "items must come in order 0..19");
    const int takeable = ParseInt(w[1], source, line.number);
    const int price = ParseInt(w[2], source, line.number);
    if ((takeable != 0 && takeable != 1) || price < 0) Fail(source, line.number, "bad take flag or price");
    // the name is the rest of the line after the third word
    size_t at = 0;
    // Each round skips blanks and then one word. For "3 1 25 Old  Key", at goes to 1, 3 and 6, and
    // the name starts at 7 with its double space kept.
    for (int word = 0; word < 3; ++word) {
      at = line.text.find_first_not_of(" \t", at);
      at = line.text.find_first_of(" \t", at);
    }
    // This needs a fourth word: without one the search finds nothing and substr throws
    // out_of_range instead of a SourceError.
    const std::string name = line.text.substr(line.text.find_first_not_of(" \t", at));
    if (name.size() > 30) Fail(source, line.number, "item name too long");
    // The item's number is not written; its place in the file stands for it. With three lines to
    // an item, item 2 takes the seventh to ninth lines.
    out.push_back(name);
    out.push_back(std::to_string(takeable));
    out.push_back(std::to_string(price));
    ++expected;
  }
  // Catches a table that is too long as well as one too short, since the loop counts on past the
  // last kind. The target is written only after this test.
  if (expected != kItemKinds) Fail(source, 0, "needs exactly 20 items");
  WriteTextLines(target, out);
}

// Source: "== <n>" starts message n; the lines up to the next "==" are its text
// (trailing empty lines dropped).
void BuildMessageFiles(const std::string& source, const std::string& targetFolder) {
  std::vector<std::vector<std::string>> messages(kMessageFiles);
  // Kept apart from the texts so that a number used twice is noticed even when its first use had
  // no lines.
  std::vector<bool> seen(kMessageFiles, false);
  int current = -1;
  for (const SourceLine& line : ReadSourceLines(source)) {
    // The blank after the signs is part of the mark, so "==5" counts as ordinary text.
    if (line.text.compare(0, 3, "== ") == 0) {
      current = ParseInt(line.text.substr(3), source, line.number);
      // The range is tested first, because seen may only be indexed with a valid number.
      if (current < 0 || current >= kMessageFiles || seen[static_cast<size_t>(current)])
        Fail(source, line.number, "message number unknown or used twice");
      seen[static_cast<size_t>(current)] = true;
      continue;
    }
    if (current < 0) {
      // Comments and empty lines are skipped only up to the first mark. After it, a line starting
      // with # is message text, and empty lines inside a message are kept.
      if (!line.text.empty() && line.text[0] != '#') Fail(source, line.number, "text before the first message");
      continue;
    }
    CheckLength(source, line);
    messages[static_cast<size_t>(current)].push_back(line.text);
  }
  for (int n = 0; n < kMessageFiles; ++n) {
    std::vector<std::string>& lines = messages[static_cast<size_t>(n)];
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (!seen[static_cast<size_t>(n)] || lines.empty()) Fail(source, 0, "message " + std::to_string(n) + " missing");
    if (lines.size() > kMaxMessageLines) Fail(source, 0, "message " + std::to_string(n) + " has too many lines");
    WriteTextLines(targetFolder + "/" + std::to_string(n) + ".txt", lines);
  }
}

// Checks the layout and then copies every line unchanged: choices, an empty line, and one answer
// block per choice, closed by a line holding only ".". With the choices Yes and No, the first
// block starts at index 3 and exactly two closing lines must follow.
void BuildConversation(const std::string& source, const std::string& target) {
  const std::vector<SourceLine> lines = ReadSourceLines(source);
  size_t at = 0;
  size_t choices = 0;
  while (at < lines.size() && !lines[at].text.empty()) {
    CheckLength(source, lines[at]);
    ++choices;
    ++at;
  }
  if (choices == 0) Fail(source, 1, "a conversation needs choices");
  if (at >= lines.size()) Fail(source, static_cast<int>(at), "no answers after the choices");
  ++at;  // the empty line
  // Empty lines are allowed within a block, as only the "." line ends it.
  for (size_t block = 0; block < choices; ++block) {
    while (at < lines.size() && lines[at].text != ".") CheckLength(source, lines[at++]);
    if (at >= lines.size()) Fail(source, static_cast<int>(at), "answer block " + std::to_string(block + 1) + " has no \".\" line");
    ++at;
  }
  // at never passes the end, as each step forward follows a bounds test, so being unequal means a
  // line is left over and can be named.
  if (at != lines.size()) Fail(source, lines[at].number, "text after the last answer block");
  std::vector<std::string> out;
  for (const SourceLine& line : lines) out.push_back(line.text);
  WriteTextLines(target, out);
}

}  // namespace databuild
