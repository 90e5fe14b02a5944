// Shared by the map-file, save-game and start-up tests: a scratch game folder
// as StartDir with "Maps", "Initial Maps" and "Savegame", a private error log,
// the globals shaped as the start-up shapes them, and small file helpers.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/globals.h"
#include "runtime/files/error_log.h"
#include "runtime/files/file_commands.h"
#include "tests/files/file_test_support.h"
#include "tests/platform/saved_environment.h"

namespace worldtest {

class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    folder.MakeDir("Maps");
    folder.MakeDir("Initial Maps");
    folder.MakeDir("Savegame");
    folder.MakeDir("tmp");
    setenv("TMPDIR", folder.At("tmp").c_str(), 1);
    StartDir = (folder.path() + "/").c_str();
    SetCurrentDir(StartDir);
    Map.Dim(40, 30);
    MagicCount = 3;
    Shots.Dim(3);
    Inventory.Dim(100);
    for (int i = 0; i < 100; ++i) Inventory(i) = -1;
    MapX = 100;
    MapY = 100;
    ItemCount = NpcCount = SpcCount = GhostCount = 0;
    SaveOnLeave = 0;
    MessageMode = -1;
    MessageText = "";
    ClearErrorCode();
  }

  // The error log of this test alone.
  std::string ErrorLog() const { return folder.Read("tmp/ErrorLog.txt"); }

  // The lines of a game file, without their CR LF.
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream in(folder.Read(name));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // A file of the given lines, each ended by CR LF.
  void WriteLines(const std::string& name, const std::vector<std::string>& lines, size_t count) const {
    std::string text;
    for (size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i] + "\r\n";
    folder.Write(name, text);
  }

  envtest::SavedEnvironment environment{"TMPDIR"};
  filetest::ScratchFolder folder;
};

}  // namespace worldtest
