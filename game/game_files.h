// The game's own files: its line and number readers, for which the end of a
// file reads as empty lines, and its one way of writing a file, whole or not at
// all. The number lines themselves (AppendNumberLine, IsWholeIn) come with the
// map format.
#pragma once
#include <string>
#include <vector>

#include "game/map_format.h"
#include "runtime/values/rt_string.h"

// The channel the game reads and writes its files on, one file at a time.
constexpr int kGameChannel = 1;

// --- reading ---
// The next line of the channel; at the end of the file an empty line and false,
// where the runtime's own reader would end the program.
bool ReadGameLine(int channel, RtString& out);
// Every line of the file, up to maxLines, as numbers (atof), read on the game
// channel; false when the file does not open.
bool ReadNumberFile(const RtString& name, int maxLines, std::vector<double>* numbers);

// --- writing ---
// Replaces the file (relative to the current directory) with text through a
// temporary file and a rename, so a failed write leaves the old file whole.
// False, with a line in the error log and error 3, when it failed.
bool WriteGameFile(const RtString& name, const std::string& text);
