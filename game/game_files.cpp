// The game's own files: line and number readers over the game channel, and
// whole-file writes through the runtime's safe replace.
#include "game/game_files.h"

#include "runtime/files/commands.h"
#include "runtime/values/commands.h"

// --- reading ---

bool ReadGameLine(int channel, RtString& out) {
  if (ChannelAtEnd(channel) != 0) {
    out = "";
    return false;
  }
  ReadChannelLine(channel, out);
  return true;
}

bool ReadNumberFile(const RtString& name, int maxLines, std::vector<double>* numbers) {
  numbers->clear();
  if (OpenChannel(kGameChannel, name, 1) == 0) return false;
  RtString line;
  while (static_cast<int>(numbers->size()) < maxLines && ReadGameLine(kGameChannel, line)) {
    numbers->push_back(StringToDouble(line));
  }
  CloseChannel(kGameChannel);
  return true;
}

// --- writing ---

bool WriteGameFile(const RtString& name, const std::string& text) {
  RtString contents;
  contents.Append(text.data(), static_cast<uint32_t>(text.size()));
  if (ReplaceWholeFile(name, contents) != 0) return true;
  AppendErrorLog(("can't write " + std::string(name.c_str()) + "\n").c_str());
  return false;
}
