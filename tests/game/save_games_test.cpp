// Save games: the new game's copy of the initial maps and reset player, the
// save and load round trip of "Game.sav", the refusals that keep the running
// game (no save file, a damaged one, no folder to save into, saved maps that do
// not all copy), and a save killed at moments spread over it, after which the
// next start finds one whole save, old or new, and nothing half-written.
#include "game/save_games.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/game_startup.h"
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

  // Names below the game folder that only a half-done write leaves: temporary
  // files and folders built beside "Maps" or "Savegame"; "" when there are none.
  std::string Leftovers() const {
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".~") != std::string::npos || name.find(".new") != std::string::npos ||
          name.find(".ready") != std::string::npos || name.find(".old") != std::string::npos) {
        found += name + " ";
      }
    }
    return found;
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
  // what the save does not hold: no combining, no shot of the old game flies on
  EXPECT_EQ(Combining, 0);
  EXPECT_EQ(NextShot, 0);
  ASSERT_EQ(Shots.size0, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Shots(i).direction, -1);

  // Nothing of the played game outlives the new game: after a game played to
  // other values, the new game saves the same lines.
  subSaveGame();
  const std::string newGame = folder.Read("Savegame/Game.sav");
  PlayAWhile();
  for (double* value : {&XP, &Gems, &PlayerX, &PlayerY, &Speed, &MagicDamage, &MagicInterval, &MagicSpeed,
                        &MagicCount, &HP, &MaxHP, &HPRegen, &MapX, &MapY})
    *value += 2;
  for (int i = 0; i < 100; ++i) Inventory(i) = Inventory(i) == -1 ? 1 : -1;
  subNewGame();
  subSaveGame();
  EXPECT_EQ(folder.Read("Savegame/Game.sav"), newGame);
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
  EXPECT_EQ(Leftovers(), "");
}

// A saved map that cannot be read: the load keeps the running game, its maps
// and values, and says so.
TEST_F(SaveGameTest, LoadWhoseMapsDoNotAllCopyKeepsTheRunningGame) {
  PlayAWhile();
  subSaveGame();
  folder.Write("Savegame/101_100.map", "saved map");
  ASSERT_EQ(symlink("nowhere", folder.At("Savegame/102_100.map").c_str()), 0);
  folder.Write("Maps/101_100.map", "map in play");
  subNewGame();
  MessageMode = -1;
  subLoadGame();
  EXPECT_EQ(folder.Read("Maps/101_100.map"), "map in play");
  EXPECT_FALSE(folder.Exists("Maps/98_103.map"));
  EXPECT_EQ(XP, 0);
  EXPECT_EQ(MapX, 100);
  EXPECT_EQ(MagicCount, 3);
  EXPECT_EQ(MessageMode, 0);
  EXPECT_EQ(MessageText, "Das Spiel kann nicht geladen werden");
  EXPECT_EQ(Leftovers(), "");
}

TEST_F(SaveGameTest, LargestNumbersSaveAndLoadBack) {
  PlayAWhile();
  HP = DBL_MAX;
  XP = -DBL_MAX;
  subSaveGame();
  subNewGame();
  MessageMode = -1;
  subLoadGame();
  EXPECT_EQ(MessageMode, -1) << MessageText.c_str();
  EXPECT_TRUE(std::isfinite(HP));
  EXPECT_NEAR(HP / DBL_MAX, 1, 1e-9);
  EXPECT_NEAR(XP / -DBL_MAX, 1, 1e-9);
}

// --- a save killed part-way ---

class KilledSaveTest : public SaveGameTest {
 protected:
  static constexpr int kMaps = 12;
  static std::string MapName(int i) { return std::to_string(90 + i) + "_100.map"; }
  static std::string MapText(char fill, int i) { return std::string(20000 + i, fill); }

  // The previous save: old maps and old values; "Maps" holds the new maps,
  // one of them a map the old save never had.
  void MakeOldSaveAndNewMaps() {
    std::filesystem::remove_all(folder.At("Savegame"));
    folder.MakeDir("Savegame");
    for (int i = 0; i < kMaps; ++i) folder.Write("Maps/" + MapName(i), MapText('n', i));
    PlayAWhile();
    XP = 1;
    subSaveGame();
    for (int i = 0; i < kMaps - 1; ++i) folder.Write("Savegame/" + MapName(i), MapText('o', i));
    std::filesystem::remove(folder.At("Savegame/" + MapName(kMaps - 1)));
    oldSave = folder.Read("Savegame/Game.sav");
    XP = 2;
    SaveOnLeave = 1;
    MakeRichCurrentMap();
  }
  // The current map, written by the save from the menu before the save itself.
  void MakeRichCurrentMap() {
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) Map(x, y).tiles(0) = (x + y) % 6;
  }
  // "" when "Savegame" holds one whole save, else what is wrong with it.
  std::string WholeSave() const {
    const std::string save = folder.Read("Savegame/Game.sav");
    const bool isNew = save != oldSave;
    if (isNew && save != newSave) return "Game.sav is neither the old nor the new one";
    const char fill = isNew ? 'n' : 'o';
    for (int i = 0; i < kMaps - 1; ++i)
      if (folder.Read("Savegame/" + MapName(i)) != MapText(fill, i)) return MapName(i) + " does not match Game.sav";
    if (folder.Exists("Savegame/" + MapName(kMaps - 1)) != isNew) return "the map only the new save has";
    return "";
  }

  std::string oldSave, newSave;
};

// Runs the menu's save (the current map, then the save) in a child and kills it
// after delay (none: lets it finish); the time from its start to its end.
std::chrono::duration<double> SaveInChildKilledAfter(std::chrono::duration<double> delay) {
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    WriteCurrentMap(0);
    subSaveGame();
    _exit(0);
  }
  if (delay.count() > 0) {
    const double seconds = delay.count();
    struct timespec pause = {static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::steady_clock::now() - start;
}

TEST_F(KilledSaveTest, StartAfterAKillAnywhereInASaveFindsOneWholeSave) {
  // the new save once, whole, to know its text and how long a save takes
  MakeOldSaveAndNewMaps();
  const auto took = SaveInChildKilledAfter(std::chrono::duration<double>(0));
  newSave = folder.Read("Savegame/Game.sav");
  ASSERT_NE(newSave, oldSave);
  ASSERT_EQ(WholeSave(), "");

  constexpr int kMoments = 20;
  for (int moment = 0; moment < kMoments; ++moment) {
    SCOPED_TRACE("killed at " + std::to_string(moment + 1) + "/" + std::to_string(kMoments));
    MakeOldSaveAndNewMaps();
    SaveInChildKilledAfter(took * (moment + 0.5) / kMoments);
    RecoverGameFolders();  // what the next start does first
    EXPECT_EQ(WholeSave(), "");
    EXPECT_EQ(Leftovers(), "");
  }
}

}  // namespace
