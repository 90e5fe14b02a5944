// Save games: the new game's copy of the initial maps and reset player, the
// save and load round trip of "Game.sav", and the refusals that keep the
// running game: no save file, a damaged one, no folder to save into.
#include "game/save_games.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/globals.h"
#include "game/map_files.h"
#include "tests/game/world_fixture.h"

namespace {

class SaveGameTest : public worldtest::GameFolderTest {
 protected:
  // A player far from the new game's values.
  void PlayAWhile() {
    for (int i = 0; i < 100; ++i) Inventory(i) = i % 7 == 0 ? i % 20 : -1;
    XP = 1234;
    Gems = 17;
    PlayerX = 12.5;
    PlayerY = 450;
    Speed = 3.3;
    MagicDamage = 4;
    MagicInterval = 9;
    MagicSpeed = 5.5;
    MagicCount = 5;
    HP = 87.123456789;
    MaxHP = 140;
    HPRegen = 0.014;
    MapX = 98;
    MapY = 103;
    Combining = 1;
    NextShot = 4;
  }
};

TEST_F(SaveGameTest, NewGameCopiesEveryInitialMapAndResetsThePlayer) {
  const char* const initial[] = {"100_100.map", "99_100.map", "101_99.map"};
  for (const char* name : initial) folder.Write(std::string("Initial Maps/") + name, std::string("map ") + name);
  folder.MakeDir("Initial Maps/sub.map");  // a folder that matches the pattern is no map
  folder.Write("Initial Maps/notes.txt", "not a map");
  folder.Write("Maps/100_100.map", "played");
  folder.Write("Maps/150_150.map", "only in Maps");
  PlayAWhile();

  subNewGame();
  for (const char* name : initial) EXPECT_EQ(folder.Read(std::string("Maps/") + name), std::string("map ") + name);
  EXPECT_EQ(folder.Read("Maps/150_150.map"), "only in Maps");
  EXPECT_FALSE(folder.Exists("Maps/notes.txt"));
  EXPECT_EQ(GetCurrentDir(), StartDir);

  EXPECT_EQ(PlayerX, 307);
  EXPECT_EQ(PlayerY, 430);
  EXPECT_EQ(Speed, 3);
  EXPECT_EQ(MagicCount, 3);
  EXPECT_EQ(MagicDamage, 1);
  EXPECT_EQ(HP, 100);
  EXPECT_EQ(MaxHP, 100);
  EXPECT_EQ(MagicInterval, 15);
  EXPECT_EQ(MagicSpeed, 4);
  EXPECT_EQ(HPRegen, 0.01);
  EXPECT_EQ(Gems, 0);
  EXPECT_EQ(XP, 0);
  EXPECT_EQ(MapX, 100);
  EXPECT_EQ(MapY, 100);
  EXPECT_EQ(Combining, 0);
  EXPECT_EQ(NextShot, 0);
  ASSERT_EQ(Shots.size0, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Shots(i).direction, -1);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Inventory(i), -1);
}

TEST_F(SaveGameTest, SavedGameLoadsBackByteForByte) {
  folder.Write("Maps/98_103.map", "the map played on");
  PlayAWhile();
  subSaveGame();
  std::vector<std::string> lines = Lines("Savegame/Game.sav");
  ASSERT_EQ(lines.size(), 114u);
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[1], "-1");
  EXPECT_EQ(lines[100], "1234");
  EXPECT_EQ(lines[109], "87.12345679");
  EXPECT_EQ(lines[113], "103");
  EXPECT_EQ(folder.Read("Savegame/98_103.map"), "the map played on");
  const std::string saved = folder.Read("Savegame/Game.sav");

  folder.Write("Maps/98_103.map", "changed after saving");
  subNewGame();
  Combining = 1;
  subLoadGame();
  EXPECT_EQ(folder.Read("Maps/98_103.map"), "the map played on");
  EXPECT_EQ(Combining, 0);
  EXPECT_EQ(NextShot, 0);
  EXPECT_EQ(MapX, 98);
  EXPECT_EQ(HP, 87.12345679);
  EXPECT_EQ(Inventory(7), 7);
  subSaveGame();
  EXPECT_EQ(folder.Read("Savegame/Game.sav"), saved);
}

TEST_F(SaveGameTest, LoadedShotCountGivesThatManyInactiveShots) {
  PlayAWhile();
  subSaveGame();
  subNewGame();
  ASSERT_EQ(Shots.size0, 3);
  subLoadGame();
  subLoadMap();
  EXPECT_EQ(MagicCount, 5);
  ASSERT_EQ(Shots.size0, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Shots(i).direction, -1) << i;
}

TEST_F(SaveGameTest, LoadWithoutSaveFileChangesNothingButSaysSo) {
  folder.Write("Savegame/100_100.map", "saved map");
  folder.Write("Maps/100_100.map", "map in play");
  PlayAWhile();
  subLoadGame();
  EXPECT_EQ(folder.Read("Maps/100_100.map"), "map in play");
  EXPECT_EQ(XP, 1234);
  EXPECT_EQ(MagicCount, 5);
  EXPECT_EQ(MessageMode, 0);
  EXPECT_EQ(MessageText, "Es gibt keinen gespeicherten Spielstand");
}

TEST_F(SaveGameTest, DamagedSaveFileIsRefusedAndTheGameKept) {
  PlayAWhile();
  subSaveGame();
  const std::vector<std::string> good = Lines("Savegame/Game.sav");
  folder.Write("Savegame/100_100.map", "saved map");
  struct Damage {
    size_t line;
    const char* text;
    size_t keep;
  } const damages[] = {
      {0, "0", 113},       // one line short
      {0, "0", 0},         // empty
      {5, "20", 114},      // an item ItemAtt does not have
      {5, "2.5", 114},     // half an item
      {108, "0", 114},     // no shots at all
      {108, "2.5", 114},   // half a shot
      {108, "1e9", 114},   // more shots than memory holds
      {109, "1e999", 114}, // hit points that are no number
      {112, "1e12", 114},  // a map no file name can hold
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(std::to_string(damage.line) + " = " + damage.text);
    std::vector<std::string> lines = good;
    lines[damage.line] = damage.text;
    WriteLines("Savegame/Game.sav", lines, damage.keep);
    folder.Write("Maps/100_100.map", "map in play");
    subNewGame();
    MessageMode = -1;
    subLoadGame();
    EXPECT_EQ(XP, 0);
    EXPECT_EQ(MagicCount, 3);
    EXPECT_EQ(Shots.size0, 3);
    EXPECT_EQ(MapX, 100);
    EXPECT_EQ(folder.Read("Maps/100_100.map"), "map in play") << "no map copied";
    EXPECT_EQ(MessageText, "Der Spielstand ist besch\xE4" "digt");
  }
  EXPECT_NE(ErrorLog().find("Game.sav damaged"), std::string::npos);
}

TEST_F(SaveGameTest, SaveWithoutItsFolderIsRefused) {
  rmdir(folder.At("Savegame").c_str());
  folder.Write("Maps/100_100.map", "map in play");
  PlayAWhile();
  subSaveGame();
  EXPECT_FALSE(folder.Exists("Game.sav"));
  EXPECT_FALSE(folder.Exists("Maps/Game.sav"));
  EXPECT_FALSE(folder.Exists("Savegame"));
  EXPECT_EQ(MessageText, "Das Spiel kann nicht gespeichert werden");
}

// A save that fails part-way keeps the previous "Game.sav" and its maps whole.
TEST_F(SaveGameTest, FailedSaveKeepsTheOldSave) {
  std::string oldSave(2000, '7');
  folder.Write("Savegame/Game.sav", oldSave);
  folder.Write("Savegame/100_100.map", std::string(3000, 'o'));
  folder.Write("Maps/100_100.map", std::string(4000, 'n'));
  PlayAWhile();
  int code = filetest::RunInChild([] {
    subSaveGame();
    _exit(0);
  }, 100);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(folder.Read("Savegame/Game.sav"), oldSave);
  EXPECT_EQ(folder.Read("Savegame/100_100.map"), std::string(3000, 'o'));
}

}  // namespace
