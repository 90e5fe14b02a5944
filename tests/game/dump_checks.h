// Checks of play-through dumps shared by the item and menu play-throughs:
// several numbers of one frame at once, and a file the run left behind.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "tests/game/playthrough.h"

inline void ExpectNumbers(const GlobalsDump& dump, std::initializer_list<std::pair<const char*, double>> expected) {
  for (const auto& [name, value] : expected) EXPECT_EQ(dump.Number(name), value) << name;
}

inline std::string RunFileText(const PlaythroughResult& result, const std::string& nameInGameFolder) {
  std::ifstream in(result.folder + "/game/" + nameInGameFolder, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
