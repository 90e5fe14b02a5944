// The game's text files from their sources in data/texts (Windows-1252):
// ItemAtt.txt from a table of 20 items, Messages/N.txt from one file of
// numbered messages, Communication/CN.txt from one file per conversation.
#pragma once
#include <string>

namespace databuild {

constexpr int kItemKinds = 20;
constexpr int kMessageFiles = 18;
constexpr size_t kMaxTextLine = 70;
constexpr size_t kMaxMessageLines = 12;

void BuildItemFile(const std::string& source, const std::string& target);
void BuildMessageFiles(const std::string& source, const std::string& targetFolder);
// Checks the conversation's form (choices, one "."-ended answer block each,
// nothing after) and writes it with CR LF line ends.
void BuildConversation(const std::string& source, const std::string& target);

}  // namespace databuild
