// Save games: the new game's copy of the initial maps and reset player, the
// save and load round trip of "Game.sav", the refusals that keep the running
// game (no save file, a damaged one, no folder to save into, saved maps that do
// not all copy); every state a kill can leave beside a folder of maps, settled
// at the next start under the record of its replacement; a save with each of
// its disk steps refused in turn; the player's own files and folders in "Maps"
// and "Savegame" kept through all of it, and those at the names a replacement
// uses (backups, links) never followed; folders that lead to one place
// refused at the start, names in other letter case and files that merely
// begin like the game's temporaries left to the player, a record followed
// only where it was written, over tables and random layouts; a save, a load
// and a new game killed before each disk step, and a save killed at moments
// spread over it.
#include "game/save_games.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/globals.h"
#include "game/game_startup.h"
#include "game/map_files.h"
#include "runtime/platform/fake/file_step_faults.h"
#include "runtime/platform/fake/message_box_recorder.h"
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
  // Every value PlayAWhile set, still as it was.
  static void ExpectPlayedAWhile() {
    EXPECT_EQ(XP, 1234);
    EXPECT_EQ(PlayerX, 12.5);
    EXPECT_EQ(MagicCount, 5);
    EXPECT_EQ(HP, 87.123456789);
    EXPECT_EQ(MapX, 98);
    EXPECT_EQ(MapY, 103);
    EXPECT_EQ(Inventory(7), 7);
    EXPECT_EQ(Combining, 1);
    EXPECT_EQ(NextShot, 4);
  }

  // Names below the game folder that only a half-done write leaves: temporary
  // files and folders built beside "Maps" or "Savegame"; "" when there are none.
  // What the recovery set aside under a free name ("Savegame.old 2") is kept
  // by design, not left over.
  std::string Leftovers() const {
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      const size_t blank = name.rfind(' ');
      const bool setAside = blank != std::string::npos && blank + 1 < name.size() &&
                            name.find_first_not_of("0123456789", blank + 1) == std::string::npos;
      if (!setAside && (name.find(".~") != std::string::npos || name.find(".new") != std::string::npos ||
                        name.find(".ready") != std::string::npos || name.find(".old") != std::string::npos ||
                        name.find(".swap") != std::string::npos)) {
        found += name + " ";
      }
    }
    return found;
  }

  // The record a replacement of the folder at name (below the game folder)
  // writes beside it before its first step and removes after its last, which
  // alone makes what lies beside the folder the game's: step "undo" or
  // "finish", the folder named by its last name.
  void LayRecord(const std::string& name, const char* step) const {
    folder.Write(name + ".swap", RecordText(step, std::filesystem::path(name).filename().string()));
  }
  // The record as an earlier build wrote it: in the game folder, for the game
  // folder's "Maps" or "Savegame", naming by its absolute path the folder it
  // replaced (place; the game folder's own when none).
  void LayEarlierRecord(const std::string& name, const char* step, const std::string& place = "") const {
    folder.Write(name + ".swap", RecordText(step, place.empty() ? folder.At(name) : place));
  }
  static std::string RecordText(const char* step, const std::string& names) {
    return std::string("Valdremo: a folder of maps being replaced\n") + step + "\n" + names + "\n";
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

// --- folders replaced whole, the player's own entries kept ---

// Path below a folder -> a file's bytes, "<folder>" or a link's "-> target".
using Tree = std::map<std::string, std::string>;

class SaveFolderTest : public SaveGameTest {
 protected:
  Tree TreeOf(const std::string& name) const {
    Tree tree;
    namespace fs = std::filesystem;
    if (!fs::is_directory(folder.At(name))) return tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.At(name))) {
      const std::string below = entry.path().lexically_relative(folder.At(name)).string();
      if (entry.is_symlink()) {
        tree[below] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        tree[below] = "<folder>";
      } else {
        tree[below] = folder.Read(name + "/" + below);
      }
    }
    return tree;
  }
  // Lays tree out below name (made afresh).
  void Lay(const std::string& name, const Tree& tree) const {
    std::filesystem::remove_all(folder.At(name));
    folder.MakeDir(name);
    for (const auto& [below, what] : tree) {
      if (what == "<folder>") {
        folder.MakeDir(name + "/" + below);
      } else if (what.compare(0, 3, "-> ") == 0) {
        ASSERT_EQ(symlink(what.substr(3).c_str(), folder.At(name + "/" + below).c_str()), 0);
      } else {
        folder.Write(name + "/" + below, what);
      }
    }
  }
  // What a player may keep among the game's files, named after tag.
  static Tree PlayersOwn(const std::string& tag) {
    return {{"notes " + tag + ".txt", "notes of " + tag},
            {"shots " + tag, "<folder>"},
            {"shots " + tag + "/deep", "<folder>"},
            {"shots " + tag + "/deep/1.png", "picture of " + tag},
            {"shots " + tag + "/deep/Game.sav", "the player's, not the game's"},
            {"shots " + tag + "/to outside", "-> ../../outside"}};
  }
  static Tree Joined(Tree a, const Tree& b) {
    a.insert(b.begin(), b.end());
    return a;
  }
  // Which of the saves the game's files at the top of the folder make up:
  // "", "half" or a name of known, "mixed" for anything else.
  std::string SaveIn(const std::string& name, const std::map<std::string, Tree>& known) const {
    if (!folder.Exists(name)) return "";
    Tree game;
    for (const auto& [below, what] : TreeOf(name)) {
      const bool isMap = below.size() > 4 && below.compare(below.size() - 4, 4, ".map") == 0;
      if (below.find('/') == std::string::npos && what != "<folder>" && (isMap || below == "Game.sav")) game[below] = what;
    }
    for (const auto& [saveName, save] : known)
      if (game == save) return saveName;
    return "mixed";
  }
  std::string LeftBeside(const std::string& name) const {
    std::string found;
    for (const char* suffix : {".new", ".ready", ".old"})
      if (folder.Exists(name + suffix)) found += name + suffix + " ";
    return found;
  }
};

// Each state a kill can leave beside "Savegame" or "Maps", laid out as such
// with the swap's record, with and without the player's own entries in every
// folder: the next start keeps the right save, every entry of the player's
// beside it (those in a half-built folder go with it) and nothing else, removes
// the record, and logs no failure.
TEST_F(SaveFolderTest, EachStateAKillLeavesEndsInTheRightSaveWithThePlayersEntries) {
  folder.MakeDir("outside");
  for (const char* name : {"Savegame", "Maps"}) {
    const bool withValues = std::string(name) == "Savegame";
    Tree a = {{"100_100.map", "A 100"}, {"101_100.map", "A 101"}};
    Tree b = {{"100_100.map", "B 100"}, {"99_100.map", "B 99"}};
    if (withValues) {
      a["Game.sav"] = "A values";
      b["Game.sav"] = "B values";
    }
    const Tree half = {{"100_100.map", "B 100"}};
    const std::map<std::string, Tree> saves = {{"A", a}, {"B", b}, {"half", half}};
    struct State {
      std::vector<std::pair<const char*, const char*>> folders;  // suffix, save
      const char* step;  // the record's
      const char* kept;
    } const states[] = {
        {{{"", "A"}, {".new", "half"}}, "undo", "A"},    {{{"", "A"}, {".new", "B"}, {".ready", "B"}}, "undo", "A"},
        {{{"", "A"}, {".ready", "B"}}, "finish", "B"},   {{{".old", "A"}, {".ready", "B"}}, "finish", "B"},
        {{{".old", "A"}, {"", "B"}}, "finish", "B"},     {{{".old", "A"}}, "finish", "A"},
        {{{"", "A"}, {".old", "B"}}, "finish", "A"},
    };
    for (const int variant : {0, 1, 2, 3}) {
      const bool withOwn = variant % 2 == 1, earlier = variant >= 2;
      for (const State& state : states) {
        std::string laid;
        Tree own;
        for (const auto& [suffix, save] : state.folders) {
          const std::string tag = std::string(save) + " " + (*suffix != '\0' ? suffix + 1 : "live");
          const Tree playersOwn = withOwn ? PlayersOwn(tag) : Tree();
          Lay(name + std::string(suffix), Joined(saves.at(save), playersOwn));
          // what a half-built or an undone folder held goes with it
          const std::string at = suffix;
          if (at == "" || at == ".old" || (at == ".ready" && std::string(state.step) == "finish")) {
            own = Joined(own, playersOwn);
          }
          laid += std::string(save) + " in " + name + suffix + ", ";
        }
        if (earlier) {
          LayEarlierRecord(name, state.step);
        } else {
          LayRecord(name, state.step);
        }
        SCOPED_TRACE(laid + state.step + ", " + (withOwn ? "each with the player's entries" : "nothing else") +
                     (earlier ? ", an earlier build's record" : ""));
        folder.Write("tmp/ErrorLog.txt", "");
        MakeGameFolders();
        EXPECT_EQ(TreeOf(name), Joined(saves.at(state.kept), own));
        EXPECT_EQ(LeftBeside(name), "");
        EXPECT_EQ(Leftovers(), "");
        EXPECT_EQ(ErrorLog().find("can't"), std::string::npos) << ErrorLog();
        for (const auto& [suffix, save] : state.folders) std::filesystem::remove_all(folder.At(name + std::string(suffix)));
      }
    }
  }
}

// A start that cannot finish a replacement (the disk refuses every rename)
// makes no empty folder in its place, which would pass for the newer save and
// have the waiting ones emptied; the next start finishes it.
TEST_F(SaveFolderTest, AnUnfinishedReplacementGetsNoEmptyFolderInItsPlace) {
  const Tree older = {{"100_100.map", "A 100"}, {"Game.sav", "A values"}};
  const Tree newer = {{"100_100.map", "B 100"}, {"99_100.map", "B 99"}, {"Game.sav", "B values"}};
  std::filesystem::remove_all(folder.At("Savegame"));
  Lay("Savegame.old", older);
  Lay("Savegame.ready", newer);
  LayRecord("Savegame", "finish");
  {
    platform::FileStepFaults faults({platform::FileStep::kRename}, folder.path());
    faults.Install();
    faults.Refuse(0, true);
    MakeGameFolders();
  }
  EXPECT_FALSE(folder.Exists("Savegame"));
  MakeGameFolders();
  EXPECT_EQ(TreeOf("Savegame"), newer) << ErrorLog();
  EXPECT_EQ(Leftovers(), "");
}

// A record that names a folder other than the one it is the record of (the
// game folder moved, the record damaged) is not followed: nothing beside that
// folder is removed, and the next save writes its own.
TEST_F(SaveFolderTest, ARecordNamingAnotherFolderIsNotFollowed) {
  const Tree players = {{"100_100.map", "the player's"}, {"notes.txt", "notes"}};
  for (const char* suffix : {".new", ".ready", ".old"}) Lay(std::string("outside") + suffix, players);
  folder.MakeDir("outside");
  for (const char* step : {"undo", "finish"}) {
    SCOPED_TRACE(step);
    LayEarlierRecord("Savegame", step, folder.At("outside"));
    MakeGameFolders();
    for (const char* suffix : {".new", ".ready", ".old"}) EXPECT_EQ(TreeOf(std::string("outside") + suffix), players);
    PlayAWhile();
    subSaveGame();
    EXPECT_EQ(Lines("Savegame/Game.sav").size(), 114u);
    EXPECT_FALSE(folder.Exists("Savegame.swap"));
  }
}

// The menu's save, new game and load keep what the player put into "Maps" and
// "Savegame", at any depth, as it was (links moved as links).
TEST_F(SaveFolderTest, PlayersOwnEntriesSurviveSaveLoadAndNewGame) {
  folder.MakeDir("outside");
  folder.Write("outside/x.txt", "outside");
  folder.Write("Initial Maps/100_100.map", "initial");
  Lay("Maps", PlayersOwn("maps"));
  Lay("Savegame", PlayersOwn("save"));
  folder.Write("Maps/98_103.map", "played");
  PlayAWhile();
  const std::pair<const char*, double (*)()> steps[] = {
      {"save", subSaveGame}, {"new game", subNewGame}, {"load", subLoadGame}, {"save again", subSaveGame}};
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    MessageText = "";
    step();
    EXPECT_STREQ(MessageText.c_str(), "");
    for (const auto& [name, tag] : {std::pair<const char*, const char*>{"Maps", "maps"}, {"Savegame", "save"}}) {
      const Tree tree = TreeOf(name);
      for (const auto& [below, contents] : PlayersOwn(tag)) {
        auto found = tree.find(below);
        EXPECT_TRUE(found != tree.end() && found->second == contents) << name << "/" << below;
      }
    }
    EXPECT_EQ(Leftovers(), "");
  }
  EXPECT_EQ(folder.Read("Maps/98_103.map"), "played");
  EXPECT_EQ(folder.Read("outside/x.txt"), "outside");
}

// A save, begun beside the half-built folder of a killed one, whose disk steps
// (renames, removals, syncs, folders made) are refused one at a time, and from
// one on to the end: it never removes the last whole save, old or new; the next
// start puts a whole one in "Savegame" with the player's entries, and the next
// save works again.
TEST_F(SaveFolderTest, ARefusedStepAnywhereInASaveLeavesAWholeSave) {
  const Tree oldSave = {{"100_100.map", "old 100"}, {"101_100.map", "old 101"}, {"Game.sav", "old values"}};
  const Tree maps = Joined({{"100_100.map", "new 100"}, {"99_100.map", "new 99"}}, PlayersOwn("maps"));
  auto layOut = [&] {
    Lay("Savegame", Joined(oldSave, PlayersOwn("save")));
    Lay("Maps", maps);
    for (const char* suffix : {".ready", ".old"}) std::filesystem::remove_all(folder.At(std::string("Savegame") + suffix));
    // what a save killed while building its folder left
    Lay("Savegame.new", {{"100_100.map", "half"}, {"stray", "<folder>"}, {"stray/x.txt", "x"}});
    LayRecord("Savegame", "undo");
  };
  folder.MakeDir("outside");
  PlayAWhile();
  using platform::FileStep;
  platform::FileStepFaults faults({FileStep::kRename, FileStep::kRemoveFile, FileStep::kRemoveFolder, FileStep::kSyncFile,
                                   FileStep::kSyncFolder, FileStep::kMakeFolder},
                                  folder.path());
  faults.Install();
  layOut();
  subSaveGame();
  const int stepCount = static_cast<int>(faults.steps().size());
  const Tree saved = TreeOf("Savegame");
  Tree newSave = {{"100_100.map", "new 100"}, {"99_100.map", "new 99"}, {"101_100.map", "old 101"}};
  newSave["Game.sav"] = saved.count("Game.sav") ? saved.at("Game.sav") : "";
  ASSERT_EQ(saved, Joined(newSave, PlayersOwn("save")));
  ASSERT_EQ(TreeOf("Maps"), maps);
  ASSERT_EQ(Leftovers(), "");
  ASSERT_GT(stepCount, 20);
  const std::map<std::string, Tree> known = {{"old", oldSave}, {"new", newSave}};

  for (const bool lasting : {false, true}) {
    for (int refused = 0; refused < stepCount; ++refused) {
      layOut();
      faults.Refuse(refused, lasting);
      subSaveGame();
      const std::vector<std::string> steps = faults.steps();
      faults.Refuse(-1, false);
      SCOPED_TRACE((lasting ? "from " : "only ") + (refused < static_cast<int>(steps.size()) ? steps[refused] : "?"));
      if (!lasting) {
        const std::string in = SaveIn("Savegame", known);
        EXPECT_TRUE(in == "old" || in == "new") << in;
      } else {
        std::string whole;
        for (const char* suffix : {"", ".ready", ".old"}) {
          const std::string in = SaveIn(std::string("Savegame") + suffix, known);
          if (in == "old" || in == "new") whole += in;
        }
        EXPECT_NE(whole, "") << "no whole save left";
      }
      MakeGameFolders();
      const std::string in = SaveIn("Savegame", known);
      EXPECT_EQ(TreeOf("Savegame"), Joined(known.at(in == "new" ? "new" : "old"), PlayersOwn("save")));
      EXPECT_EQ(TreeOf("Maps"), maps);
      EXPECT_EQ(Leftovers(), "");
      subSaveGame();
      EXPECT_EQ(TreeOf("Savegame"), saved) << "the next save";
    }
  }
}

// --- "Maps" and "Savegame" as links to folders elsewhere ---

// Stands in for a second disk below the scratch folder: renames between it and
// the rest fail as the system's cross-device refusal does, and, when full, it
// takes no new folder.
struct OtherDisk {
  static inline std::string root;
  static inline bool full = false;

  // Whether the entry at path lies on the other disk: where the folder holding
  // it really is (links resolved), the entry itself not followed.
  static bool Holds(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::error_code error;
    const std::string real = std::filesystem::canonical(parent, error).string() + "/";
    return !error && real.compare(0, root.size() + 1, root + "/") == 0;
  }
  static bool Filter(platform::FileStep step, const std::string& path, const std::string& target) {
    if (step == platform::FileStep::kRename) return Holds(path) == Holds(target);
    return !(full && step == platform::FileStep::kMakeFolder && Holds(path));
  }
  explicit OtherDisk(const std::string& at) {
    root = std::filesystem::canonical(at).string();
    full = false;
    platform::SetFileStepFilter(Filter);
  }
  ~OtherDisk() { platform::SetFileStepFilter(nullptr); }
};

class LinkedFolderTest : public SaveFolderTest {
 protected:
  // The game's files at the top of the tree.
  static Tree GameFiles(const Tree& tree) {
    Tree game;
    for (const auto& [below, what] : tree) {
      const bool isMap = below.size() > 4 && below.compare(below.size() - 4, 4, ".map") == 0;
      if (below.find('/') == std::string::npos && (isMap || below == "Game.sav")) game[below] = what;
    }
    return game;
  }
  // The maps of source, with those of target that source lacks.
  static Tree Overlaid(const Tree& source, const Tree& target) {
    Tree maps;
    for (const auto& [below, what] : Joined(GameFiles(source), GameFiles(target)))
      if (below != "Game.sav") maps[below] = what;
    for (const auto& [below, what] : GameFiles(source))
      if (below != "Game.sav") maps[below] = what;
    return maps;
  }
  // The XP line of the save in the folder, "" when it holds no whole one.
  std::string SavedXP(const std::string& name) const {
    const std::vector<std::string> lines = Lines(name + "/Game.sav");
    return lines.size() == 114 ? lines[100] : "";
  }
  std::string LinkOf(const std::string& name) const {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(folder.At(name), error);
    return error ? "no link" : target.string();
  }
};

// Each way a player's "Savegame" or "Maps" is a link to a folder of his: on
// this disk or on another one. A start, saves, a load and a new game keep the
// link, bring the latest whole save into the folder it leads to with the
// player's entries there, and leave nothing beside either; where that disk
// takes no new folder, the step is refused and the folder stays as it was.
TEST_F(LinkedFolderTest, ALinkedFolderGetsEverySaveAndKeepsThePlayersEntries) {
  struct Layout {
    const char* what;
    bool otherDisk;
    bool diskFull;
  } const layouts[] = {
      {"a link on this disk", false, false},
      {"a link to another disk", true, false},
      {"a link to a full disk", true, true},
  };
  const Tree older = {{"100_100.map", "older 100"}, {"101_100.map", "older 101"}, {"Game.sav", "older values"}};
  const Tree initial = {{"100_100.map", "initial 100"}, {"102_100.map", "initial 102"}};
  const Tree played = {{"100_100.map", "played 100"}, {"98_103.map", "played 98"}};
  for (const char* name : {"Savegame", "Maps"}) {
    const bool isSave = std::string(name) == "Savegame";
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(std::string(name) + ": " + layout.what);
      for (const char* gone : {"Maps", "Savegame", "other", "elsewhere"}) std::filesystem::remove_all(folder.At(gone));
      for (const char* suffix : {".new", ".ready", ".old"}) std::filesystem::remove_all(folder.At(name + std::string(suffix)));
      Lay("Initial Maps", initial);
      Lay(isSave ? "Maps" : "Savegame", isSave ? played : Tree());
      folder.MakeDir("other");
      folder.MakeDir("elsewhere");
      const std::string target = folder.At((layout.otherDisk ? "other/" : "elsewhere/") + std::string(name));
      const std::string below = target.substr(folder.path().size() + 1);
      Tree olderHere = older;
      if (!isSave) olderHere.erase("Game.sav");
      const Tree own = PlayersOwn("linked");
      Lay(below, Joined(olderHere, own));
      ASSERT_EQ(symlink(target.c_str(), folder.At(name).c_str()), 0);
      const std::string link = target;
      OtherDisk disk(folder.At("other"));
      OtherDisk::full = layout.diskFull;
      PlayAWhile();
      folder.Write("tmp/ErrorLog.txt", "");

      MakeGameFolders();  // the start
      EXPECT_EQ(LinkOf(name), link);
      const Tree atStart = olderHere;
      EXPECT_EQ(TreeOf(below), Joined(atStart, own)) << ErrorLog();
      EXPECT_EQ(Leftovers(), "") << ErrorLog();

      // a save or a new game into the linked folder, then a load or a save
      Tree expected;
      MessageText = "";
      if (isSave) {
        subSaveGame();
        expected = Overlaid(played, atStart);
      } else {
        subNewGame();
        expected = Overlaid(initial, atStart);
      }
      if (layout.diskFull) {
        EXPECT_EQ(TreeOf(below), Joined(atStart, own)) << "refused, as it was";
        EXPECT_STREQ(MessageText.c_str(), isSave ? "Das Spiel kann nicht gespeichert werden"
                                                 : "Das neue Spiel kann nicht begonnen werden");
        ExpectPlayedAWhile();
        EXPECT_EQ(LinkOf(name), link);
        EXPECT_EQ(Leftovers(), "") << ErrorLog();
        continue;
      }
      EXPECT_STREQ(MessageText.c_str(), "");
      Tree got = TreeOf(below);
      if (isSave) {
        EXPECT_EQ(SavedXP(below), "1234");
        expected["Game.sav"] = got["Game.sav"];
      }
      EXPECT_EQ(got, Joined(expected, own)) << ErrorLog();
      if (isSave) {
        folder.Write("Maps/100_100.map", "changed after saving");
        subLoadGame();
        EXPECT_EQ(folder.Read("Maps/100_100.map"), "played 100");
        XP = 999;
        subSaveGame();
        EXPECT_EQ(SavedXP(below), "999");
      } else {
        subSaveGame();
        folder.Write(below + "/100_100.map", "changed after saving");
        subLoadGame();
        EXPECT_EQ(folder.Read(below + "/100_100.map"), "initial 100");
      }
      EXPECT_STREQ(MessageText.c_str(), "");
      MakeGameFolders();  // the next start
      got = TreeOf(below);
      if (isSave) expected["Game.sav"] = got["Game.sav"];
      EXPECT_EQ(got, Joined(expected, own)) << ErrorLog();
      EXPECT_EQ(LinkOf(name), link);
      EXPECT_EQ(Leftovers(), "") << ErrorLog();
    }
  }
}

// A new game on a full disk: the running game goes on as it was, its maps and
// its values, the player is told, and the log names the folder.
TEST_F(LinkedFolderTest, NewGameOnAFullDiskKeepsTheRunningGame) {
  folder.Write("Initial Maps/100_100.map", "initial");
  folder.Write("Maps/100_100.map", "map in play");
  PlayAWhile();
  OtherDisk disk(folder.path());
  OtherDisk::full = true;
  subNewGame();
  EXPECT_EQ(MessageMode, 0);
  EXPECT_STREQ(MessageText.c_str(), "Das neue Spiel kann nicht begonnen werden");
  ExpectPlayedAWhile();
  EXPECT_EQ(folder.Read("Maps/100_100.map"), "map in play");
  EXPECT_EQ(Leftovers(), "");
  EXPECT_NE(ErrorLog().find("into " + folder.At("Maps") + "\n"), std::string::npos) << ErrorLog();
}

// A player's entry of one name in "F.old" and in F: the recovery keeps both,
// the older under a new name, and says so.
TEST_F(SaveFolderTest, ANameClashKeepsBothEntries) {
  Lay("Savegame.old", {{"100_100.map", "old"}, {"notes.txt", "older notes"}, {"shots", "<folder>"},
                       {"shots/1.png", "older picture"}});
  Lay("Savegame", {{"100_100.map", "new"}, {"notes.txt", "newer notes"}, {"shots", "<folder>"},
                   {"shots/1.png", "newer picture"}});
  LayRecord("Savegame", "finish");
  MakeGameFolders();
  EXPECT_EQ(TreeOf("Savegame"), (Tree{{"100_100.map", "new"},
                                      {"notes.txt", "newer notes"},
                                      {"notes (older).txt", "older notes"},
                                      {"shots", "<folder>"},
                                      {"shots/1.png", "newer picture"},
                                      {"shots/1 (older).png", "older picture"}}));
  EXPECT_EQ(LeftBeside("Savegame"), "");
  EXPECT_NE(ErrorLog().find("kept both " + folder.At("Savegame/notes.txt")), std::string::npos) << ErrorLog();
  EXPECT_EQ(ErrorLog().find("can't"), std::string::npos) << ErrorLog();
}

// --- every layout a player or a sync tool leaves, and the recovery's paths ---

// Runs body in a child and waits at most limit for it: the child's exit code,
// -1 when it died of a signal, -2 when it still ran at the limit (then killed).
int RunInChildWithin(const std::function<void()>& body, std::chrono::duration<double> limit) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StartUpLayoutTest : public LinkedFolderTest {
 protected:
  // Every file's bytes and every link's target below the game folder, the log
  // left out: what must all be somewhere after a start.
  std::multiset<std::string> Holdings() const {
    namespace fs = std::filesystem;
    std::multiset<std::string> held;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
      const std::string below = entry.path().lexically_relative(folder.path()).string();
      if (below.compare(0, 4, "tmp/") == 0) continue;
      if (entry.is_symlink()) {
        held.insert("link to " + fs::read_symlink(entry.path()).string());
      } else if (entry.is_regular_file()) {
        held.insert("file " + folder.Read(below));
      }
    }
    return held;
  }
  static std::string Lost(const std::multiset<std::string>& before, const std::multiset<std::string>& after) {
    std::vector<std::string> lost;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    std::string text;
    for (const std::string& what : lost) text += what + "; ";
    return text;
  }
  // A save tagged tag with the player's notes beside it.
  static Tree SaveOf(const std::string& tag, bool withValues) {
    Tree save = {{"100_100.map", "map " + tag}, {"notes.txt", "notes " + tag}};
    if (withValues) save["Game.sav"] = "values " + tag;
    return save;
  }
};

// Each layout a player or a sync tool can leave at "Savegame" or "Maps" and the
// names beside them: a link that leads back to its own folder, a loop of links,
// a file or a link of the player's where a folder of the game's belongs or at
// a name the game uses while it replaces one. The start ends (within a second,
// or ten plain starts of this run when the machine is slower), loses nothing
// (a file at the folder's name is set aside under a free name and logged),
// starts with the save the folder has (none where a file stood), and the next
// save or new game works, having set aside what was at the names it uses.
TEST_F(StartUpLayoutTest, EveryLayoutEndsWithNothingLostAndTheSaveItHas) {
  folder.Write("Initial Maps/100_100.map", "initial 100");
  const auto plainStart = std::chrono::steady_clock::now();
  ASSERT_EQ(RunInChildWithin([] { MakeGameFolders(); }, std::chrono::seconds(60)), 0);
  const std::chrono::duration<double> pace = std::chrono::steady_clock::now() - plainStart;
  const std::chrono::duration<double> limit = std::max(std::chrono::duration<double>(1), pace * 10);

  // name -> "save T" (a folder holding save T), "-> target" (a link) or a file's text
  using Entries = std::vector<std::pair<const char*, const char*>>;
  struct Row {
    const char* what;
    const char* folder;
    Entries entries;
    const char* save;   // the save the folder has after the start ("none": a new empty folder)
    const char* aside;  // what was set aside by the start or the save or new game after it
  } const rows[] = {
      {"a link F.old to F", "Savegame", {{"Savegame", "save A"}, {"Savegame.old", "-> Savegame"}}, "A", "Savegame.old 2"},
      {"a link F.old to F", "Maps", {{"Maps", "save A"}, {"Maps.old", "-> Maps"}}, "A", "Maps.old 2"},
      {"a loop of links",
       "Savegame",
       {{"Savegame", "save A"}, {"Savegame.old", "-> other"}, {"other", "save B"}, {"other.old", "-> Savegame"}},
       "A",
       "Savegame.old 2"},
      {"a file at F beside a link F.old",
       "Savegame",
       {{"Savegame", "the player's file"}, {"Savegame.old", "-> other"}, {"other", "save B"}},
       "none",
       "Savegame 2"},
      {"a file at F beside a link F.old",
       "Maps",
       {{"Maps", "the player's file"}, {"Maps.old", "-> other"}, {"other", "save B"}},
       "none",
       "Maps 2"},
      {"a file at F beside a folder F.old", "Savegame", {{"Savegame", "the player's file"}, {"Savegame.old", "save B"}},
       "none", "Savegame 2"},
      {"a file at F beside a folder F.old", "Maps", {{"Maps", "the player's file"}, {"Maps.old", "save B"}}, "none",
       "Maps 2"},
      {"a file at F.new", "Savegame", {{"Savegame", "save A"}, {"Savegame.new", "the player's file"}}, "A",
       "Savegame.new 2"},
      {"a link at F.new", "Maps", {{"Maps", "save A"}, {"Maps.new", "-> other"}, {"other", "save B"}}, "A", "Maps.new 2"},
      {"a file at F.ready", "Maps", {{"Maps", "save A"}, {"Maps.ready", "the player's file"}}, "A", "Maps.ready 2"},
      {"a file at F.old", "Savegame", {{"Savegame", "save A"}, {"Savegame.old", "the player's file"}}, "A",
       "Savegame.old 2"},
  };
  for (const Row& row : rows) {
    const bool isSave = std::string(row.folder) == "Savegame";
    SCOPED_TRACE(std::string(row.folder) + ": " + row.what);
    for (const char* name : {"Savegame", "Maps", "other"})
      for (const char* suffix : {"", " 2", ".new", ".ready", ".old", ".new 2", ".ready 2", ".old 2"})
        std::filesystem::remove_all(folder.At(name + std::string(suffix)));
    folder.MakeDir("Savegame");
    folder.MakeDir("Maps");
    for (const auto& [name, what] : row.entries) {
      const std::string text = what;
      std::filesystem::remove_all(folder.At(name));
      if (text.compare(0, 5, "save ") == 0) {
        Lay(name, SaveOf(text.substr(5), isSave));
      } else if (text.compare(0, 3, "-> ") == 0) {
        ASSERT_EQ(symlink(text.substr(3).c_str(), folder.At(name).c_str()), 0);
      } else {
        folder.Write(name, text);
      }
    }
    folder.Write("tmp/ErrorLog.txt", "");
    const std::multiset<std::string> before = Holdings();

    const int started = RunInChildWithin([] { MakeGameFolders(); }, limit);
    EXPECT_EQ(started, 0) << "-1: the start crashed, -2: it still ran after " << limit.count() << " s";
    if (started != 0) continue;
    EXPECT_EQ(Lost(before, Holdings()), "");
    const std::map<std::string, Tree> saves = {
        {"A", GameFiles(SaveOf("A", isSave))}, {"B", GameFiles(SaveOf("B", isSave))}, {"none", Tree()}};
    EXPECT_EQ(SaveIn(row.folder, saves), row.save) << ErrorLog();

    PlayAWhile();
    const int stepped = RunInChildWithin([isSave] {
      MessageMode = -1;
      isSave ? subSaveGame() : subNewGame();
      _exit(MessageMode == -1 ? 0 : 3);
    }, limit);
    EXPECT_EQ(stepped, 0) << (isSave ? "the save" : "the new game") << " after the start\n" << ErrorLog();
    if (isSave) {
      EXPECT_EQ(SavedXP("Savegame"), "1234");
    } else {
      EXPECT_EQ(folder.Read("Maps/100_100.map"), "initial 100");
    }
    EXPECT_EQ(LeftBeside(row.folder), "");
    EXPECT_NE(ErrorLog().find(" is now " + folder.At(row.aside) + "\n"), std::string::npos) << ErrorLog();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder.At(row.aside))));
  }
}

// Refuses the move of the entry "notes old.txt", however often it is tried.
struct StuckNotes {
  static bool Filter(platform::FileStep step, const std::string& path, const std::string&) {
    const std::string stuck = "/notes old.txt";
    return !(step == platform::FileStep::kRename && path.size() > stuck.size() &&
             path.compare(path.size() - stuck.size(), stuck.size(), stuck) == 0);
  }
  explicit StuckNotes(bool on) { platform::SetFileStepFilter(on ? Filter : nullptr); }
  ~StuckNotes() { platform::SetFileStepFilter(nullptr); }
};

// The recovery's paths that carry the player's entries out of the "F.old" of
// a replacement it finishes, beside the folder F or beside the folder a link F
// leads to; an "F.old" whose entries will not all move is set aside whole as
// "F.old 2".
TEST_F(StartUpLayoutTest, TheRecoveryCarriesThePlayersEntriesOrSetsThemAside) {
  const Tree older = {{"100_100.map", "older 100"}, {"Game.sav", "older values"}};
  const Tree newer = {{"100_100.map", "newer 100"}, {"99_100.map", "newer 99"}, {"Game.sav", "newer values"}};
  const Tree stuck = {{"notes old.txt", "older notes"}};
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, Tree>> folders;
    bool linked;  // "Savegame" a link to "other"
    bool stuck;
    Tree kept;   // in "Savegame", through the link where it is one
    Tree aside;  // in "F.old 2"
  } const rows[] = {
      {"F.old beside the folder a link F leads to",
       {{"other", Joined(newer, PlayersOwn("linked"))}, {"other.old", Joined(older, PlayersOwn("old"))}}, true, false,
       Joined(Joined(newer, PlayersOwn("linked")), PlayersOwn("old")), {}},
      {"a stuck F.old beside the folder F", {{"Savegame", newer}, {"Savegame.old", Joined(older, stuck)}}, false, true,
       newer, stuck},
      {"a stuck F.old beside the folder a link F leads to", {{"other", newer}, {"other.old", Joined(older, stuck)}},
       true, true, newer, stuck},
  };
  folder.MakeDir("outside");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"Savegame", "Savegame.old", "Savegame.old 2", "other", "other.old", "other.old 2"})
      std::filesystem::remove_all(folder.At(name));
    for (const auto& [name, tree] : row.folders) Lay(name, tree);
    if (row.linked) {
      ASSERT_EQ(symlink("other", folder.At("Savegame").c_str()), 0);
    }
    LayRecord(row.linked ? "other" : "Savegame", "finish");
    folder.Write("tmp/ErrorLog.txt", "");
    {
      StuckNotes refusal(row.stuck);
      MakeGameFolders();
    }
    const std::string live = row.linked ? "other" : "Savegame";
    EXPECT_EQ(TreeOf("Savegame"), row.kept) << ErrorLog();
    EXPECT_EQ(TreeOf(live + ".old 2"), row.aside) << ErrorLog();
    EXPECT_EQ(LeftBeside(live), "");
    EXPECT_EQ(Leftovers(), "");
    EXPECT_EQ(ErrorLog().find(" is now ") != std::string::npos, row.stuck) << ErrorLog();
  }
}

// --- what lies at the names the game uses while it replaces a folder ---

// Where the entry laid at name is now, whole: at name itself or under a name
// it was set aside as ("name 2", ...); "" when it is nowhere. An entry is a
// folder's tree, a file's bytes or a link's target.
class PlayersEntryTest : public StartUpLayoutTest {
 protected:
  std::string Entry(const std::string& name) const {
    namespace fs = std::filesystem;
    const fs::file_status status = fs::symlink_status(folder.At(name));
    if (fs::is_symlink(status)) return "-> " + LinkOf(name);
    if (fs::is_directory(status)) {
      std::string text = "<folder>";
      for (const auto& [below, what] : TreeOf(name)) text += " " + below + "=" + what;
      return text;
    }
    return fs::exists(status) ? "file " + folder.Read(name) : "";
  }
  std::string FoundAt(const std::string& name, const std::string& entry) const {
    for (int n = 1; n < 10; ++n) {
      const std::string at = n == 1 ? name : name + " " + std::to_string(n);
      if (!entry.empty() && Entry(at) == entry) return at;
    }
    return "";
  }
  // Checks that each entry of laid is whole at its name or, when aside allows
  // it, set aside under a free name with a line in the log.
  void ExpectWhole(const std::map<std::string, std::string>& laid, bool aside) const {
    for (const auto& [name, entry] : laid) {
      const std::string at = FoundAt(name, entry);
      EXPECT_TRUE(at == name || (aside && !at.empty())) << name << " is at \"" << at << "\"\n" << ErrorLog();
      if (at != name && !at.empty()) {
        EXPECT_NE(ErrorLog().find(folder.At(name) + " is now " + folder.At(at) + "\n"), std::string::npos)
            << ErrorLog();
      }
    }
  }
  // A start, a save, a load and a new game in the game folder at (below the
  // scratch folder, ending in '/'), each checked by check after it.
  void StartSaveLoadAndNewGame(const std::string& at, const std::function<void(const char*)>& check) {
    StartDir = folder.At(at).c_str();
    MakeGameFolders();
    EXPECT_TRUE(StartNewGame());
    check("the start");
    PlayAWhile();
    MessageText = "";
    subSaveGame();
    EXPECT_EQ(SavedXP(at + "Savegame"), "1234");
    check("a save");
    XP = 0;
    subLoadGame();
    EXPECT_EQ(XP, 1234);
    check("a load");
    subNewGame();
    EXPECT_EQ(XP, 0);
    EXPECT_EQ(folder.Read(at + "Maps/100_100.map"), "initial 100");
    EXPECT_STREQ(MessageText.c_str(), "");
    check("a new game");
    StartDir = (folder.path() + "/").c_str();
  }
};

// A player's backups at those names, real folders holding an older save and a
// note, come through a start, a save, a load and a new game byte for byte: at
// their names, or set aside under a free one, with a line in the log, when a
// replacement needs the name.
TEST_F(PlayersEntryTest, PlayersBackupsComeThroughEveryStepWhole) {
  folder.Write("Initial Maps/100_100.map", "initial 100");
  for (const auto& [name, tag, withValues] : {std::tuple<const char*, const char*, bool>{"Savegame.old", "old", true},
                                             {"Savegame.new", "new", true},
                                             {"Savegame.ready", "ready", true},
                                             {"Maps.old", "maps old", false},
                                             {"Maps.new", "maps new", false}})
    Lay(name, SaveOf("backup " + std::string(tag), withValues));
  std::map<std::string, std::string> laid;
  for (const char* name : {"Savegame.old", "Savegame.new", "Savegame.ready", "Maps.old", "Maps.new"})
    laid[name] = Entry(name);
  StartSaveLoadAndNewGame("", [&](const char* step) {
    SCOPED_TRACE(step);
    ExpectWhole(laid, true);
    EXPECT_FALSE(folder.Exists("Savegame.swap") || folder.Exists("Maps.swap"));
  });
}

// Links of the player's at those names, whatever they lead to, and a folder of
// his that one of them leads to: nothing is followed, nothing moves into or
// out of where they lead, the save stays in "Savegame" as a real folder and
// the maps in "Maps", and each link stays a link (set aside, when a
// replacement needs its name, as a link to the same place). The game folder
// is below the scratch folder here, so that ".." stays inside it.
TEST_F(PlayersEntryTest, PlayersLinksAtTheWorkingNamesAreKeptAndNeverFollowed) {
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name in the game folder, target
    const char* watched;  // a folder a link leads to, below the scratch folder
    bool keepsItsTree;    // else: no save file arrives at its top
  } const rows[] = {
      {"Savegame.old to the game folder", {{"Savegame.old", "."}}, "game", false},
      {"Savegame.old to the folder above it", {{"Savegame.old", ".."}}, "", false},
      {"Savegame.old to Maps", {{"Savegame.old", "Maps"}}, "game/Maps", false},
      {"Savegame.old to the initial maps", {{"Savegame.old", "Initial Maps"}}, "game/Initial Maps", true},
      {"Savegame.old to a folder Savegame.ready of the player's", {{"Savegame.old", "Savegame.ready"}},
       "game/Savegame.ready", true},
      {"Maps.old beside an empty Maps to a folder of maps outside", {{"Maps.old", "../outside"}}, "outside", true},
      {"Maps.old to Maps.ready, a folder of the player's", {{"Maps.old", "Maps.ready"}}, "game/Maps.ready", true},
      {"a chain of nine Savegame.old links",
       {{"Savegame.old", "c1"}, {"c1.old", "c2"}, {"c2.old", "c3"}, {"c3.old", "c4"}, {"c4.old", "c5"},
        {"c5.old", "c6"}, {"c6.old", "c7"}, {"c7.old", "c8"}, {"c8.old", "c9"}},
       "game/c1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"game", "outside"}) std::filesystem::remove_all(folder.At(name));
    folder.MakeDir("game");
    Lay("game/Initial Maps", {{"100_100.map", "initial 100"}, {"102_100.map", "initial 102"}});
    Lay("game/Maps", {});
    Lay("game/Savegame", {});
    Lay("game/Savegame.ready", SaveOf("the player's ready", true));
    Lay("game/Maps.ready", SaveOf("the player's maps", false));
    Lay("outside", {{"100_100.map", "drawn in the editor"}, {"103_100.map", "the player's"}, {"Game.sav", "his"}});
    for (int i = 1; i <= 9; ++i) Lay("game/c" + std::to_string(i), SaveOf("chain " + std::to_string(i), true));
    std::map<std::string, std::string> laid;
    for (const auto& [name, target] : row.links) {
      ASSERT_EQ(symlink(target, folder.At("game/" + std::string(name)).c_str()), 0);
      laid["game/" + std::string(name)] = std::string("-> ") + target;
    }
    laid["game/Savegame.ready"] = Entry("game/Savegame.ready");
    laid["game/Maps.ready"] = Entry("game/Maps.ready");
    laid["outside"] = Entry("outside");
    for (int i = 1; i <= 9; ++i) laid["game/c" + std::to_string(i)] = Entry("game/c" + std::to_string(i));
    const Tree watchedBefore = TreeOf(row.watched);
    const std::string watchedEntry = Entry(row.watched);
    StartSaveLoadAndNewGame("game/", [&](const char* step) {
      SCOPED_TRACE(step);
      ExpectWhole(laid, true);
      const Tree watched = TreeOf(row.watched);
      if (row.keepsItsTree) {
        EXPECT_NE(FoundAt(row.watched, watchedEntry), "") << "it changed";
      } else if (std::string(row.watched) == "game/Maps") {
        EXPECT_EQ(watched.count("Game.sav"), 0u);
      } else {
        EXPECT_EQ(GameFiles(watched), Tree()) << "a save spilled into " << row.watched;
      }
      for (const char* name : {"game/Savegame", "game/Maps"}) EXPECT_EQ(Entry(name).compare(0, 8, "<folder>"), 0);
    });
  }
}

// Entries at the names beside a linked "Savegame": beside the link, where the
// game keeps nothing of a linked folder's, they stay as they are, at their
// names; beside the folder it leads to, where the game builds and swaps, they
// are set aside under free names (a link as a link, one that leads nowhere
// too) when the save needs the names. The save goes into the linked folder.
TEST_F(PlayersEntryTest, EntriesBesideALinkedFolderAreKeptWhole) {
  struct Row {
    const char* what;
    const char* name;   // below the scratch folder
    const char* entry;  // "-> target", "<folder>" (a save of the player's) or a file's text
    bool aside;         // may be set aside
  } const rows[] = {
      {"a file Savegame.new beside the link", "Savegame.new", "the player's file", false},
      {"a link Savegame.new beside the link", "Savegame.new", "-> outside", false},
      {"a file Savegame.ready beside the link", "Savegame.ready", "the player's file", false},
      {"a folder Savegame.ready beside the link", "Savegame.ready", "<folder>", false},
      {"a link Savegame.old beside the link", "Savegame.old", "-> outside", false},
      {"a link Savegame.old that leads nowhere beside the link", "Savegame.old", "-> nowhere", false},
      {"a link that leads nowhere at F.old beside the linked folder", "elsewhere/Savegame.old", "-> nowhere", true},
      {"a file at F.ready beside the linked folder", "elsewhere/Savegame.ready", "the player's file", true},
      {"a link at F.new beside the linked folder", "elsewhere/Savegame.new", "-> ../outside", true},
      {"a folder at F.old beside the linked folder", "elsewhere/Savegame.old", "<folder>", true},
  };
  folder.Write("Initial Maps/100_100.map", "initial 100");
  folder.Write("Maps/100_100.map", "played 100");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"Savegame", "elsewhere", "outside", "Savegame.new", "Savegame.ready", "Savegame.old"})
      std::filesystem::remove_all(folder.At(name));
    Lay("outside", {{"notes.txt", "outside"}});
    folder.MakeDir("elsewhere");
    Lay("elsewhere/Savegame", SaveOf("linked", true));
    ASSERT_EQ(symlink("elsewhere/Savegame", folder.At("Savegame").c_str()), 0);
    const std::string entry = row.entry;
    if (entry == "<folder>") {
      Lay(row.name, SaveOf("the player's", true));
    } else if (entry.compare(0, 3, "-> ") == 0) {
      ASSERT_EQ(symlink(entry.substr(3).c_str(), folder.At(row.name).c_str()), 0);
    } else {
      folder.Write(row.name, entry);
    }
    const std::map<std::string, std::string> laid = {{row.name, Entry(row.name)}, {"outside", Entry("outside")}};
    folder.Write("tmp/ErrorLog.txt", "");
    MakeGameFolders();
    ExpectWhole(laid, false);
    PlayAWhile();
    MessageText = "";
    subSaveGame();
    EXPECT_STREQ(MessageText.c_str(), "");
    EXPECT_EQ(SavedXP("elsewhere/Savegame"), "1234");
    EXPECT_EQ(folder.Read("elsewhere/Savegame/notes.txt"), "notes linked");
    EXPECT_EQ(LinkOf("Savegame"), "elsewhere/Savegame");
    ExpectWhole(laid, row.aside);
  }
}

// --- a save, a load or a new game killed before each of its disk steps ---

// Ends the process before the disk step numbered killAt (from 0), as a kill
// there would; counts every step.
struct KillBeforeStep {
  static inline int count = 0;
  static inline int killAt = -1;
  static bool Filter(platform::FileStep, const std::string&, const std::string&) {
    if (count++ == killAt) _exit(0);
    return true;
  }
  explicit KillBeforeStep(int at) {
    count = 0;
    killAt = at;
    platform::SetFileStepFilter(Filter);
  }
  ~KillBeforeStep() { platform::SetFileStepFilter(nullptr); }
};

// Each of a save, a load and a new game, into a folder of its own and into one
// a link leads to, killed before each of its disk steps in turn: the next
// start finds the folder wholly as it was or wholly new, the player's entries
// in it, nothing beside it, the link in place.
TEST_F(LinkedFolderTest, AKillBeforeAnyStepOfAReplacementLeavesOneWholeFolder) {
  PlayAWhile();
  subSaveGame();
  const std::string savedValues = folder.Read("Savegame/Game.sav");
  struct Step {
    const char* what;
    const char* name;  // the folder it replaces
    double (*run)();
  } const steps[] = {{"a save", "Savegame", subSaveGame}, {"a load", "Maps", subLoadGame},
                     {"a new game", "Maps", subNewGame}};
  for (const bool linked : {false, true}) {
    for (const Step& step : steps) {
      const std::string live = (linked ? "elsewhere/" : "") + std::string(step.name);
      auto layOut = [&] {
        for (const char* name : {"Maps", "Savegame", "elsewhere", "Maps.swap", "Savegame.swap"})
          std::filesystem::remove_all(folder.At(name));
        Lay("Initial Maps", {{"100_100.map", "initial 100"}, {"102_100.map", "initial 102"}});
        Lay("Maps", Joined({{"100_100.map", "played 100"}, {"98_103.map", "played 98"}}, PlayersOwn("maps")));
        Lay("Savegame", Joined({{"100_100.map", "saved 100"}, {"101_100.map", "saved 101"}, {"Game.sav", savedValues}},
                               PlayersOwn("save")));
        if (linked) {
          folder.MakeDir("elsewhere");
          std::filesystem::rename(folder.At(step.name), folder.At(live));
          std::filesystem::create_directory_symlink(live, folder.At(step.name));
        }
        PlayAWhile();
        XP = 77;
      };
      layOut();
      const Tree before = TreeOf(live);
      int count = 0;
      {
        KillBeforeStep counting(-1);
        step.run();
        count = KillBeforeStep::count;
      }
      const Tree after = TreeOf(live);
      ASSERT_NE(after, before) << step.what;
      ASSERT_GT(count, 20);
      for (int killAt = 0; killAt < count; ++killAt) {
        SCOPED_TRACE(std::string(step.what) + (linked ? " into a linked folder" : "") + ", killed before step " +
                     std::to_string(killAt) + " of " + std::to_string(count));
        layOut();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
          KillBeforeStep kill(killAt);
          step.run();
          _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        MakeGameFolders();
        const Tree got = TreeOf(live);
        EXPECT_TRUE(got == before || got == after) << ErrorLog();
        EXPECT_EQ(LeftBeside(live), "");
        EXPECT_EQ(Leftovers(), "");
        if (linked) {
          EXPECT_EQ(LinkOf(step.name), live);
        }
      }
    }
  }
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

// --- where the record lives ---

// Refuses every step that changes an entry of the game folder itself (its own
// names, not what lies in its folders): a game installed read-only.
struct ReadOnlyGameFolder {
  static inline std::string root;
  static bool Filter(platform::FileStep step, const std::string& path, const std::string& target) {
    auto inRoot = [](const std::string& at) {
      return !at.empty() && std::filesystem::path(at).lexically_normal().parent_path().string() == root;
    };
    const bool changes = step != platform::FileStep::kWrite && step != platform::FileStep::kSyncFile &&
                         step != platform::FileStep::kSyncFolder;
    return !(changes && (inRoot(path) || inRoot(target)));
  }
  explicit ReadOnlyGameFolder(const std::string& at) {
    root = std::filesystem::path(at).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    platform::SetFileStepFilter(Filter);
  }
  ~ReadOnlyGameFolder() { platform::SetFileStepFilter(nullptr); }
};

class SwapRecordTest : public PlayersEntryTest {
 protected:
  const Tree older = {{"100_100.map", "older 100"}, {"Game.sav", "older values"}};
  const Tree newer = {{"100_100.map", "newer 100"}, {"99_100.map", "newer 99"}, {"Game.sav", "newer values"}};
  const std::map<std::string, Tree> saves = {{"older", older}, {"newer", newer}};

  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "tmp" && name != "Initial Maps") std::filesystem::remove_all(entry.path());
    }
    folder.MakeDir("Maps");
    folder.Write("tmp/ErrorLog.txt", "");
  }
  // Savegame a link to target (below the game folder), made through the link.
  void LinkSavegame(const std::string& target) const {
    std::filesystem::remove_all(folder.At("Savegame"));
    ASSERT_EQ(symlink(target.c_str(), folder.At("Savegame").c_str()), 0);
  }
  // A kill between the two renames of a save into the folder at live: the
  // previous save in "F.old", the new one in "F.ready", no F.
  void LayKilledBetweenRenames(const std::string& live) const {
    Lay(live + ".old", older);
    Lay(live + ".ready", newer);
  }
};

// A pending swap under this build's record is finished where the folder is
// now: a game folder moved or restored elsewhere, a linked folder whose disk
// was moved and linked anew; the newest save is the one the start finds.
TEST_F(SwapRecordTest, APendingSwapIsFinishedWhereTheFolderIsNow) {
  struct Row {
    const char* what;
    bool linked;
  } const rows[] = {
      {"the game folder moved", false},
      {"the linked folder's disk moved and linked anew", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Clear();
    const std::string live = row.linked ? "disk/Saves" : "Savegame";
    folder.MakeDir("disk");
    LayKilledBetweenRenames(live);
    LayRecord(live, "finish");
    if (row.linked) {
      std::filesystem::rename(folder.At("disk"), folder.At("moved disk"));
      LinkSavegame("moved disk/Saves");
    }
    const std::string now = row.linked ? "moved disk/Saves" : "Savegame";
    MakeGameFolders();
    EXPECT_EQ(SaveIn(now, saves), "newer") << ErrorLog();
    EXPECT_EQ(LeftBeside(now), "");
    EXPECT_EQ(Leftovers(), "") << ErrorLog();
  }
}

// Savegame a link to a folder on a disk that is not there at a start (not
// mounted) after a kill between the two renames: nothing is settled against
// nothing, no record goes, and with the disk back the next start finishes
// the save. Laid with this build's record and with an earlier build's.
TEST_F(SwapRecordTest, ALinkThatLeadsNowhereLeavesThePendingSwapForTheDisk) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier build's record" : "this build's record");
    Clear();
    folder.MakeDir("disk");
    LayKilledBetweenRenames("disk/Saves");
    LinkSavegame(folder.At("disk/Saves"));
    if (earlier) {
      LayEarlierRecord("Savegame", "finish", std::filesystem::canonical(folder.At("disk")).string() + "/Saves");
    } else {
      LayRecord("disk/Saves", "finish");
    }
    const std::string record = earlier ? "Savegame.swap" : "disk away/Saves.swap";
    std::filesystem::rename(folder.At("disk"), folder.At("disk away"));
    MakeGameFolders();
    MessageText = "";
    subLoadGame();
    EXPECT_STREQ(MessageText.c_str(), "Es gibt keinen gespeicherten Spielstand");
    EXPECT_EQ(SaveIn("disk away/Saves.old", saves), "older");
    EXPECT_EQ(SaveIn("disk away/Saves.ready", saves), "newer");
    EXPECT_TRUE(folder.Exists(record)) << ErrorLog();

    std::filesystem::rename(folder.At("disk away"), folder.At("disk"));
    folder.Write("tmp/ErrorLog.txt", "");
    MakeGameFolders();
    EXPECT_EQ(SaveIn("Savegame", saves), "newer") << ErrorLog();
    EXPECT_EQ(LeftBeside("disk/Saves"), "");
    EXPECT_EQ(Leftovers(), "") << ErrorLog();
    EXPECT_EQ(ErrorLog().find("can't"), std::string::npos) << ErrorLog();
  }
}

// A game folder copied with an earlier build's record in it: the record names
// the other game's folder, and is not followed into it, whether the copy's
// Savegame is a link that leads nowhere or one to a folder of its own. The
// other game's backups and save stay whole, and so does a backup beside the
// copy's own folder.
TEST_F(SwapRecordTest, ARecordNamingAnotherGamesFolderIsNotFollowedIntoIt) {
  struct Row {
    const char* what;
    const char* link;  // nullptr: a folder of its own
  } const rows[] = {
      {"a link into a missing folder", "missing/Saves"},
      {"a link to a missing name", "gone"},
      {"a link to a folder of the copy's", "mine"},
  };
  const Tree backup = {{"100_100.map", "backup 100"}, {"notes.txt", "the other player's"}};
  for (const Row& row : rows) {
    for (const char* step : {"undo", "finish"}) {
      SCOPED_TRACE(std::string(row.what) + ", " + step);
      Clear();
      folder.MakeDir("other game");
      Lay("other game/Savegame", older);
      Lay("other game/Savegame.ready", backup);
      Lay("other game/Savegame.old", backup);
      Lay("mine", newer);
      Lay("mine.ready", backup);  // the copy's player's own
      LinkSavegame(row.link);
      LayEarlierRecord("Savegame", step, folder.At("other game/Savegame"));
      MakeGameFolders();
      EXPECT_EQ(TreeOf("mine.ready"), backup);
      PlayAWhile();
      subSaveGame();
      EXPECT_EQ(TreeOf("other game/Savegame"), older);
      EXPECT_EQ(TreeOf("other game/Savegame.ready"), backup);
      EXPECT_EQ(TreeOf("other game/Savegame.old"), backup);
    }
  }
}

// A game installed read-only, its "Maps" and "Savegame" links to folders on a
// disk it may write: the start, a new game, a save and a load all work, and
// nothing is written into the game folder.
TEST_F(SwapRecordTest, AReadOnlyGameFolderWithLinkedFoldersStartsSavesAndLoads) {
  Clear();
  std::filesystem::remove_all(folder.At("Maps"));
  Lay("Initial Maps", {{"100_100.map", "initial 100"}});
  folder.MakeDir("saves");
  Lay("saves/Maps", {{"100_100.map", "played 100"}});
  Lay("saves/Savegame", older);
  ASSERT_EQ(symlink("saves/Maps", folder.At("Maps").c_str()), 0);
  LinkSavegame("saves/Savegame");
  ReadOnlyGameFolder readOnly(folder.path());
  MakeGameFolders();
  ASSERT_TRUE(StartNewGame()) << ErrorLog();
  EXPECT_EQ(folder.Read("saves/Maps/100_100.map"), "initial 100");
  PlayAWhile();
  folder.Write("saves/Maps/100_100.map", "played again");
  MessageText = "";
  subSaveGame();
  EXPECT_STREQ(MessageText.c_str(), "") << ErrorLog();
  EXPECT_EQ(SavedXP("saves/Savegame"), "1234");
  folder.Write("saves/Maps/100_100.map", "changed");
  subLoadGame();
  EXPECT_STREQ(MessageText.c_str(), "") << ErrorLog();
  EXPECT_EQ(folder.Read("saves/Maps/100_100.map"), "played again");
  EXPECT_EQ(Leftovers(), "") << ErrorLog();
}

// A "finish" that cannot be carried out whole deletes nothing it cannot yet
// replace and keeps its record; the next start finishes it. The previous save
// alone in "F.old" and its rename back refused once; F, "F.old" and "F.ready"
// all there (a sync tool made F again after a kill between the renames): the
// newest save takes F's place and what lay at F is set aside whole.
TEST_F(SwapRecordTest, AFinishThatCannotBeCarriedOutKeepsEverySave) {
  const Tree synced = {{"100_100.map", "synced 100"}, {"notes.txt", "the sync tool's"}};
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, const Tree*>> folders;
    bool refuseOnce;
    const char* kept;
  } const rows[] = {
      {"the previous save alone in F.old, its rename refused once", {{"Savegame.old", &older}}, true, "older"},
      {"F, F.old and F.ready", {{"Savegame", &synced}, {"Savegame.old", &older}, {"Savegame.ready", &newer}}, false,
       "newer"},
      {"F, F.old and F.ready, the first rename refused once",
       {{"Savegame", &synced}, {"Savegame.old", &older}, {"Savegame.ready", &newer}},
       true,
       "newer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Clear();
    bool hadLive = false;
    for (const auto& [name, tree] : row.folders) {
      Lay(name, *tree);
      hadLive = hadLive || std::string(name) == "Savegame";
    }
    LayRecord("Savegame", "finish");
    if (row.refuseOnce) {
      platform::FileStepFaults faults({platform::FileStep::kRename}, folder.path());
      faults.Install();
      faults.Refuse(0, false);
      MakeGameFolders();
      EXPECT_TRUE(folder.Exists("Savegame.swap"));
      EXPECT_EQ(folder.Exists("Savegame"), hadLive) << "no empty folder in place of the waiting save";
      EXPECT_NE(ErrorLog().find("its record stays"), std::string::npos) << ErrorLog();
    }
    MakeGameFolders();
    EXPECT_EQ(SaveIn("Savegame", saves), row.kept) << ErrorLog();
    EXPECT_EQ(LeftBeside("Savegame"), "");
    EXPECT_FALSE(folder.Exists("Savegame.swap"));
    if (hadLive) {
      EXPECT_EQ(TreeOf("Savegame 2"), synced) << ErrorLog();
    }
  }
}

// Runs body in a child; its peak memory in KiB, -1 when it did not end well.
long PeakKibOfChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// Only a file named exactly as the record, and small, is read as one: a huge
// sparse file at the record's name is not read (the start's peak memory grows
// by far less than the file), a valid record under a name that differs in case
// is not followed; both stay the player's, whole at their names, and are
// named in the log once at start.
TEST_F(SwapRecordTest, OnlyASmallFileNamedExactlyAsTheRecordIsRead) {
  Clear();
  Lay("Savegame", older);
  Lay("Maps", {{"100_100.map", "played 100"}});
  const long plain = PeakKibOfChild([] { MakeGameFolders(); });
  ASSERT_GT(plain, 0);
  for (const char* name : {"Savegame.swap", "Maps.swap"}) {
    std::FILE* huge = std::fopen(folder.At(name).c_str(), "wb");
    ASSERT_NE(huge, nullptr);
    ASSERT_EQ(ftruncate(fileno(huge), 1L << 30), 0);
    std::fclose(huge);
  }
  folder.Write("tmp/ErrorLog.txt", "");
  const long withHuge = PeakKibOfChild([] { MakeGameFolders(); });
  ASSERT_GT(withHuge, 0);
  EXPECT_LT(withHuge - plain, 64L * 1024) << "peak KiB " << withHuge << " against " << plain;
  EXPECT_EQ(std::filesystem::file_size(folder.At("Savegame.swap")), 1u << 30);
  for (const char* name : {"Savegame.swap", "Maps.swap"}) {
    const std::string line = "not a record the game wrote, left as it is: " + folder.At(name) + "\n";
    const std::string log = ErrorLog();
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged once\n" << log;
  }

  Clear();
  Lay("Savegame", older);
  Lay("Savegame.ready", newer);  // the player's backup
  folder.Write("savegame.SWAP", RecordText("finish", "Savegame"));
  folder.Write("savegame.swap", "the player's notes");
  MakeGameFolders();
  EXPECT_EQ(SaveIn("Savegame", saves), "older");
  EXPECT_EQ(TreeOf("Savegame.ready"), newer);
  PlayAWhile();
  subSaveGame();
  EXPECT_EQ(SavedXP("Savegame"), "1234");
  EXPECT_EQ(folder.Read("savegame.SWAP"), RecordText("finish", "Savegame"));
  EXPECT_EQ(folder.Read("savegame.swap"), "the player's notes");
  EXPECT_EQ(TreeOf("Savegame.ready 2"), newer);
}

// What an earlier version's swap left without a record ("F.ready" and
// "F.old", no F) stays whole and the start says where a save may wait.
TEST_F(SwapRecordTest, AnUnrecordedSwapsFoldersAreNamedInTheLog) {
  Clear();
  std::filesystem::remove_all(folder.At("Savegame"));
  LayKilledBetweenRenames("Savegame");
  MakeGameFolders();
  EXPECT_EQ(TreeOf("Savegame.ready"), newer);
  EXPECT_EQ(TreeOf("Savegame.old"), older);
  for (const char* suffix : {".ready", ".old"}) {
    const std::string line = "no record for " + folder.At("Savegame") + " to follow; " +
                             folder.At(std::string("Savegame") + suffix) +
                             " may hold a save of an earlier version, left as it is\n";
    EXPECT_NE(ErrorLog().find(line), std::string::npos) << ErrorLog();
  }
}

// What lies at the names the game uses and is not its own is set aside whole
// under a free name, also when the save or the new game needs the name: a file
// at the record's name (beside a file of the player's at its first free name,
// spelt as the game would or in other case: a free name is free in any case),
// a file at F itself.
TEST_F(SwapRecordTest, ThePlayersFilesAtTheGamesNamesAreSetAsideWhole) {
  Lay("Initial Maps", {{"100_100.map", "initial 100"}});
  struct Row {
    const char* what;
    const char* name;
    const char* earlier;  // a file of the player's at the first free name, in any case
    const char* aside;
    bool save;
  } const rows[] = {
      {"a file at the record's name, during a save", "Savegame.swap", "Savegame.swap 2", "Savegame.swap 3", true},
      {"a file at the record's name beside one at the free name in other case", "Savegame.swap", "savegame.swap 2",
       "Savegame.swap 3", true},
      {"a file at the record's name, during a new game", "Maps.swap", "Maps.swap 2", "Maps.swap 3", false},
      {"a file at F, during a new game", "Maps", "Maps 2", "Maps 3", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Clear();
    Lay("Savegame", older);
    MakeGameFolders();
    std::filesystem::remove_all(folder.At(row.name));
    folder.Write(row.name, "the player's");
    folder.Write(row.earlier, "the player's earlier");
    MessageText = "";
    PlayAWhile();
    row.save ? subSaveGame() : subNewGame();
    EXPECT_STREQ(MessageText.c_str(), "") << ErrorLog();
    EXPECT_EQ(folder.Read(row.earlier), "the player's earlier");
    EXPECT_EQ(folder.Read(row.aside), "the player's");
    EXPECT_NE(ErrorLog().find(" is now " + folder.At(row.aside) + "\n"), std::string::npos) << ErrorLog();
    if (row.save) {
      EXPECT_EQ(SavedXP("Savegame"), "1234");
    } else {
      EXPECT_EQ(folder.Read("Maps/100_100.map"), "initial 100");
    }
  }
}

// A save, a load or a new game beside a swap that waits (laid after the
// start) settles it first: the load takes the newest save, the save and the
// new game do not set the waiting folder aside as the player's.
TEST_F(SwapRecordTest, ASaveOrALoadSettlesAWaitingSwapFirst) {
  {
    SCOPED_TRACE("a new game");
    Clear();
    Lay("Initial Maps", {{"100_100.map", "initial 100"}});
    MakeGameFolders();
    Lay("Maps.old", {{"100_100.map", "older 100"}});
    Lay("Maps.ready", {{"100_100.map", "newer 100"}});
    std::filesystem::remove_all(folder.At("Maps"));
    LayRecord("Maps", "finish");
    MessageText = "";
    subNewGame();
    EXPECT_STREQ(MessageText.c_str(), "") << ErrorLog();
    EXPECT_EQ(folder.Read("Maps/100_100.map"), "initial 100");
    EXPECT_EQ(ErrorLog().find(" is now "), std::string::npos) << ErrorLog();
    EXPECT_EQ(Leftovers(), "") << ErrorLog();
  }
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "a save" : "a load");
    Clear();
    Lay("Savegame", older);
    MakeGameFolders();
    PlayAWhile();
    XP = 555;
    subSaveGame();
    Tree waiting = newer;
    waiting["Game.sav"] = folder.Read("Savegame/Game.sav");
    Lay("Savegame", older);
    std::filesystem::rename(folder.At("Savegame"), folder.At("Savegame.old"));
    Lay("Savegame.ready", waiting);
    LayRecord("Savegame", "finish");
    MessageText = "";
    PlayAWhile();
    save ? subSaveGame() : subLoadGame();
    EXPECT_STREQ(MessageText.c_str(), "") << ErrorLog();
    if (save) {
      EXPECT_EQ(SavedXP("Savegame"), "1234");
    } else {
      EXPECT_EQ(XP, 555);
      EXPECT_EQ(folder.Read("Maps/99_100.map"), "newer 99");
    }
    EXPECT_EQ(ErrorLog().find(" is now "), std::string::npos) << ErrorLog();
    EXPECT_EQ(Leftovers(), "") << ErrorLog();
  }
}

// The durable steps of a save in their order, into a folder of the game
// folder's and into one a link leads to: the record is written to a
// temporary file, synced, renamed into place and its folder synced before the
// new folder is begun; the new folder's files are synced and the folder
// itself before it becomes "F.ready", and that rename is synced; "finish"
// lands the same way before F is renamed; the record goes only after the
// renames are synced, and its removal is synced.
TEST_F(SwapRecordTest, TheDurableStepsOfASaveComeInTheirOrder) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a linked folder" : "the game folder's");
    Clear();
    folder.Write("Maps/100_100.map", "played 100");
    const std::string live = linked ? "disk/Saves" : "Savegame";
    folder.MakeDir("disk");
    Lay(live, Joined(older, {{"notes.txt", "the player's"}}));
    if (linked) LinkSavegame("disk/Saves");
    MakeGameFolders();
    const std::string at = std::filesystem::canonical(folder.path()).string() + "/" + live;
    using platform::FileStep;
    platform::FileStepFaults faults({FileStep::kWrite, FileStep::kSyncFile, FileStep::kSyncFolder, FileStep::kRename,
                                     FileStep::kRemoveFile, FileStep::kRemoveFolder, FileStep::kMakeFolder},
                                    "/");
    faults.Install();
    faults.Refuse(-1, false);
    PlayAWhile();
    subSaveGame();
    const std::vector<std::string> steps = faults.steps();
    faults.Uninstall();
    ASSERT_EQ(SavedXP("Savegame"), "1234") << ErrorLog();
    std::string all;
    for (const std::string& step : steps) all += step + "\n";
    SCOPED_TRACE(all);
    auto find = [&](const std::string& step, size_t from) {
      for (size_t i = from; i < steps.size(); ++i)
        if (steps[i].compare(0, step.size(), step) == 0) return i;
      return steps.size();
    };
    auto isSync = [&](size_t i, const char* kind) {
      return i < steps.size() && steps[i].compare(0, std::strlen(kind), kind) == 0;
    };
    auto findExactly = [&](const std::string& step, size_t from) {
      return static_cast<size_t>(std::find(steps.begin() + std::min(from, steps.size()), steps.end(), step) -
                                 steps.begin());
    };
    const size_t undo = find("rename " + at + ".swap.~", 0);
    const size_t made = find("make folder " + at + ".new", 0);
    const size_t built = find("sync folder " + at + ".new", made);
    const size_t ready = findExactly("rename " + at + ".new", built);
    const size_t finish = find("rename " + at + ".swap.~", ready);
    const size_t first = find("rename " + at, finish + 1);
    const size_t second = find("rename " + at + ".ready", first);
    const size_t removed = find("remove file " + at + ".swap", second);
    ASSERT_LT(removed, steps.size());
    EXPECT_TRUE(undo < made && made < built && built < ready && ready < finish && finish < first && first < second);
    for (const size_t record : {undo, finish}) {
      EXPECT_TRUE(isSync(record - 1, "sync file")) << "record at " << record;
      EXPECT_TRUE(isSync(record + 1, "sync folder")) << "record at " << record;
    }
    // the new folder synced after its last file was written
    size_t lastWrite = made;
    for (size_t i = made; i < ready; ++i)
      if (steps[i] == "write ") lastWrite = i;
    EXPECT_LT(find("sync folder " + at + ".new", lastWrite), ready);
    const std::string parent = "sync folder " + std::filesystem::path(at).parent_path().string();
    EXPECT_EQ(steps[ready + 1], parent);
    EXPECT_EQ(steps[second + 1], parent) << "the renames synced before anything else";
    EXPECT_TRUE(isSync(removed + 1, "sync folder"));
    EXPECT_EQ(steps[first].find(".ready"), std::string::npos);
    // the player's note moved back into F is durable there before the folder
    // that held it goes
    const size_t noteBack = find("rename " + at + ".old/notes.txt", second);
    const size_t oldGone = findExactly("remove folder " + at + ".old", noteBack);
    ASSERT_LT(oldGone, steps.size());
    EXPECT_LT(findExactly("sync folder " + at, noteBack), oldGone);
  }
}

// --- folders that lead to one place, and names that are not the game's ---

class GameNamesTest : public SwapRecordTest {
 protected:
  // Everything below the game folder but the log: folders, links, files' bytes.
  Tree Everything() const {
    Tree all;
    for (const auto& [below, what] : TreeOf(""))
      if (below != "tmp" && below.compare(0, 4, "tmp/") != 0) all[below] = what;
    return all;
  }
  // A temporary file's name in the exact form the file commands make it.
  static std::string TemporaryOf(const std::string& name) { return name + ".~Ab3dEf7hIj1kLm9n"; }
};

// "Savegame", "Maps" and "Initial Maps" that lead to one folder or one into
// another, whatever links lead there, and a "Maps" that holds another
// install's "Game.sav": the start ends with one line naming both places and
// a failed exit, and every file is byte for byte as it was.
TEST_F(GameNamesTest, FoldersThatLeadToOnePlaceEndTheStartTouchingNothing) {
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name -> target, made after the folders
    const char* first;   // the places the line names
    const char* second;
  } const rows[] = {
      {"both links to one synced folder", {{"Savegame", "synced"}, {"Maps", "synced"}}, "Savegame", "Maps"},
      {"Savegame a link to Maps", {{"Savegame", "Maps"}}, "Savegame", "Maps"},
      {"Initial Maps a link to Savegame", {{"Initial Maps", "Savegame"}}, "Savegame", "Initial Maps"},
      {"Maps a link into a folder of Savegame", {{"Maps", "Savegame/maps"}}, "Maps", "Savegame"},
      {"Savegame a link to the game folder", {{"Savegame", "."}}, "Maps", "Savegame"},
      {"Maps a link to a folder holding another install's Game.sav", {{"Maps", "other/Savegame"}}, "Maps",
       "Savegame"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Clear();
    Lay("Initial Maps", {{"100_100.map", "initial 100"}});
    Lay("Savegame", Joined(newer, {{"maps", "<folder>"}}));
    Lay("Maps", {{"100_100.map", "played 100"}});
    Lay("synced", Joined(newer, {{"101_100.map", "synced 101"}}));
    folder.MakeDir("other");
    Lay("other/Savegame", older);
    folder.Write("Savegame.swap", RecordText("finish", "Savegame"));
    Lay("Savegame.old", older);
    for (const auto& [name, target] : row.links) {
      std::filesystem::remove_all(folder.At(name));
      ASSERT_EQ(symlink(target, folder.At(name).c_str()), 0);
    }
    const Tree before = Everything();
    filetest::FatalEndRecorder ends;
    platform::MessageBoxRecorder boxes;
    EXPECT_FALSE(MakeGameFolders());
    EXPECT_EQ(filetest::FatalEndRecorder::ends, 1);
    EXPECT_EQ(filetest::FatalEndRecorder::lastExitCode, 1);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(Everything(), before);
    const std::string log = ErrorLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(std::string(row.first) + " ("), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(row.second) + " ("), std::string::npos) << log;
  }
  // three folders apart, each a link or not, start
  Clear();
  Lay("Savegame", older);
  folder.MakeDir("elsewhere");
  Lay("elsewhere/Maps", {{"100_100.map", "played 100"}});
  std::filesystem::remove_all(folder.At("Maps"));
  ASSERT_EQ(symlink("elsewhere/Maps", folder.At("Maps").c_str()), 0);
  filetest::FatalEndRecorder ends;
  EXPECT_TRUE(MakeGameFolders()) << ErrorLog();
  EXPECT_EQ(filetest::FatalEndRecorder::ends, 0);
}

// A record that an earlier build wrote is followed only where it was
// written: in this game folder, naming the folder as it is now. A copy of the
// game folder made while such a record waited, and a link that leads
// elsewhere now, keep the record, "F.ready" and "F.old" as they are, named in
// the log; this build's record in the game folder is not followed for a
// linked folder either. A missing "Savegame" is still made, and a save works.
TEST_F(GameNamesTest, ARecordIsFollowedOnlyWhereItWasWritten) {
  const Tree backup = {{"100_100.map", "backup 100"}, {"Game.sav", "XP 777"}, {"notes.txt", "his"}};
  struct Row {
    const char* what;
    const char* live;    // where the save is ("" none)
    const char* link;    // Savegame a link to it, or nullptr
    const char* record;  // the record's names line, "<orig>" for the copied game folder's path
    const char* step;
  } const rows[] = {
      {"a copy of the game folder, F there", "Savegame", nullptr, "<orig>", "finish"},
      {"a copy of the game folder, F there, undo", "Savegame", nullptr, "<orig>", "undo"},
      {"a copy of the game folder killed between the renames", "", nullptr, "<orig>", "finish"},
      {"a link that leads elsewhere now", "disk/Saves", "disk/Saves", "<old disk>", "finish"},
      {"this build's record in the game folder for a linked folder", "disk/Saves", "disk/Saves", "Savegame", "undo"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Clear();
    folder.MakeDir("disk");
    const std::string live = *row.live != '\0' ? row.live : "Savegame";
    std::filesystem::remove_all(folder.At("Savegame"));
    if (*row.live != '\0') Lay(live, newer);
    Lay(live + ".old", backup);
    Lay(live + ".ready", Joined(older, {{"notes.txt", "ready"}}));
    if (row.link != nullptr) LinkSavegame(row.link);
    const std::string names = row.record;
    const std::string text = RecordText(row.step, names == "<orig>"       ? "/where/the/game/was/Savegame"
                                                  : names == "<old disk>" ? "/mnt/old disk/Saves"
                                                                          : names);
    folder.Write("Savegame.swap", text);
    // the original's own copies stay as they were: only the game folder's
    // names are laid here
    const Tree old = TreeOf(live + ".old"), ready = TreeOf(live + ".ready");
    const std::string oldEntry = Entry(live + ".old");
    const Tree saveBefore = TreeOf(live);
    EXPECT_TRUE(MakeGameFolders());
    EXPECT_EQ(TreeOf(live + ".old"), old);
    EXPECT_EQ(TreeOf(live + ".ready"), ready);
    EXPECT_EQ(TreeOf(live), saveBefore);
    EXPECT_EQ(folder.Read("Savegame.swap"), text);
    EXPECT_NE(ErrorLog().find("not followed: " + folder.At("Savegame.swap")), std::string::npos) << ErrorLog();
    EXPECT_NE(ErrorLog().find(folder.At(live + ".old") + " may hold a save"), std::string::npos) << ErrorLog();
    EXPECT_TRUE(folder.Exists("Savegame")) << "a record that is not followed makes no save wait";
    PlayAWhile();
    MessageText = "";
    subSaveGame();
    EXPECT_STREQ(MessageText.c_str(), "") << ErrorLog();
    EXPECT_EQ(SavedXP("Savegame"), "1234");
    EXPECT_NE(FoundAt(live + ".old", oldEntry), "") << ErrorLog();
  }
}

// Entries whose names differ from the game's in case only are the player's,
// under either step of a record: "undo" leaves his "savegame.ready" and
// "savegame.new" whole; "finish" after both renames (the newest save in F)
// keeps the newest save and his "savegame.ready", an older save. Each, and a
// file "savegame.swap", is named in the log at the start.
TEST_F(GameNamesTest, NamesInOtherCaseAreThePlayersUnderEitherStep) {
  const Tree his = {{"100_100.map", "his 100"}, {"Game.sav", "XP 900"}};
  struct Row {
    const char* step;
    std::vector<std::pair<const char*, const Tree*>> folders;
    const char* kept;
  } const rows[] = {
      {"undo", {{"Savegame", &older}, {"savegame.ready", &his}, {"savegame.new", &his}}, "older"},
      {"finish", {{"Savegame", &newer}, {"Savegame.old", &older}, {"savegame.ready", &his}}, "newer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    Clear();
    std::filesystem::remove_all(folder.At("Savegame"));
    for (const auto& [name, tree] : row.folders) Lay(name, *tree);
    LayRecord("Savegame", row.step);
    folder.Write("savegame.swap", "his notes");
    MakeGameFolders();
    EXPECT_EQ(SaveIn("Savegame", saves), row.kept) << ErrorLog();
    for (const auto& [name, tree] : row.folders) {
      if (std::string(name).compare(0, 8, "savegame") != 0) continue;
      EXPECT_EQ(TreeOf(name), his) << name;
      EXPECT_NE(ErrorLog().find("left as it is: " + folder.At(name) + "\n"), std::string::npos) << ErrorLog();
    }
    EXPECT_EQ(folder.Read("savegame.swap"), "his notes");
    EXPECT_NE(ErrorLog().find("left as it is: " + folder.At("savegame.swap") + "\n"), std::string::npos) << ErrorLog();
    EXPECT_FALSE(folder.Exists("Savegame.swap"));
    EXPECT_FALSE(folder.Exists("Savegame.old"));
  }
}

// The game's temporary files are removed only in their exact form; a file of
// the player's that merely begins like one, or differs in case, stays through
// a start, a save, a load and a new game.
TEST_F(GameNamesTest, OnlyTheGamesTemporaryFilesInTheirExactFormAreRemoved) {
  Clear();
  Lay("Initial Maps", {{"100_100.map", "initial 100"}});
  Lay("Savegame", older);
  Lay("Maps", {{"100_100.map", "played 100"}});
  const std::vector<std::string> players = {
      "Savegame/Game.sav.~my backup", "Savegame/trip.map.~draft", "Maps/trip.map.~draft",
      "Maps/100_100.map.~Ab3dEf7hIj1kLm9nX", "Savegame/game.sav.~Ab3dEf7hIj1kLm9n",
      "Maps/100_100.MAP.~Ab3dEf7hIj1kLm9n", "savegame.SWAP.~Ab3dEf7hIj1kLm9n", "Savegame.swap.~x",
      "Initial Maps/100_100.map.~old"};
  for (const std::string& name : players) folder.Write(name, "the player's " + name);
  const std::vector<std::string> games = {TemporaryOf("Maps/100_100.map"), TemporaryOf("Initial Maps/100_100.map"),
                                          TemporaryOf("Savegame.swap"), TemporaryOf("Maps.swap")};
  for (const std::string& name : games) folder.Write(name, "half written");
  MakeGameFolders();
  for (const std::string& name : games) EXPECT_FALSE(folder.Exists(name)) << name;
  PlayAWhile();
  MessageText = "";
  subSaveGame();
  subLoadGame();
  subNewGame();
  EXPECT_STREQ(MessageText.c_str(), "") << ErrorLog();
  for (const std::string& name : players) EXPECT_EQ(folder.Read(name), "the player's " + name) << name;
}

// A link of the player's at "Savegame" that leads to a file is set aside as
// a link, and the game makes its folder; the file it leads to stays.
TEST_F(GameNamesTest, ALinkAtTheFoldersNameThatLeadsToAFileIsSetAside) {
  Clear();
  std::filesystem::remove_all(folder.At("Savegame"));
  folder.Write("afile", "the player's");
  ASSERT_EQ(symlink("afile", folder.At("Savegame").c_str()), 0);
  MakeGameFolders();
  EXPECT_EQ(LinkOf("Savegame 2"), "afile");
  EXPECT_EQ(folder.Read("afile"), "the player's");
  EXPECT_NE(ErrorLog().find(" is now " + folder.At("Savegame 2") + "\n"), std::string::npos) << ErrorLog();
  PlayAWhile();
  subSaveGame();
  EXPECT_EQ(SavedXP("Savegame"), "1234");
}

// A record that cannot be written stops the swap where it is: without its
// "undo" record nothing is built, without its "finish" record nothing is
// renamed (a kill between the renames would otherwise find "undo" and delete
// the new save). A rename into place that is refused is undone at once. The
// save is refused, the previous one whole in "Savegame", nothing beside it.
struct RefuseRename {
  static inline std::string refused;  // the step refused: a rename whose path holds this
  static inline int refuseAt = 0;     // at its refuseAt-th time
  static inline int seen = 0;
  static inline std::vector<std::string> steps;
  static bool Filter(platform::FileStep step, const std::string& path, const std::string&) {
    if (step == platform::FileStep::kMakeFolder || step == platform::FileStep::kRename) steps.push_back(path);
    const bool counted = step == platform::FileStep::kRename && path.find(refused) != std::string::npos;
    return !(counted && ++seen == refuseAt);
  }
};

TEST_F(GameNamesTest, ARecordThatCannotBeWrittenStopsTheSave) {
  struct Row {
    const char* what;
    const char* refused;
    int at;
  } const rows[] = {
      {"the undo record", "Savegame.swap.~", 1},
      {"the finish record", "Savegame.swap.~", 2},
      {"the rename into place", "Savegame.ready", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Clear();
    Lay("Savegame", older);
    Lay("Maps", {{"100_100.map", "played 100"}});
    MakeGameFolders();
    RefuseRename::refused = row.refused;
    RefuseRename::refuseAt = row.at;
    RefuseRename::seen = 0;
    RefuseRename::steps.clear();
    platform::SetFileStepFilter(RefuseRename::Filter);
    PlayAWhile();
    MessageText = "";
    subSaveGame();
    platform::SetFileStepFilter(nullptr);
    EXPECT_STREQ(MessageText.c_str(), "Das Spiel kann nicht gespeichert werden");
    EXPECT_EQ(TreeOf("Savegame"), older);
    const bool undoRefused = row.at == 1 && std::string(row.refused) == "Savegame.swap.~";
    for (const std::string& step : RefuseRename::steps) {
      if (undoRefused) {
        EXPECT_EQ(step.find("Savegame.new"), std::string::npos) << step;
      }
      if (std::string(row.refused) != "Savegame.ready") {
        EXPECT_NE(step, folder.At("Savegame.ready")) << "renamed into place";
      }
    }
    EXPECT_EQ(Leftovers(), "") << ErrorLog();
  }
}

// An undone swap keeps its record while anything it built is still there: a
// removal refused in "F.new" leaves the record, and the next start finishes
// the undoing.
TEST_F(GameNamesTest, AnUndoKeepsItsRecordWhileItsFolderStays) {
  Clear();
  Lay("Savegame", older);
  Lay("Savegame.new", {{"100_100.map", "half"}});
  LayRecord("Savegame", "undo");
  {
    platform::FileStepFaults faults({platform::FileStep::kRemoveFile}, folder.At("Savegame.new"));
    faults.Install();
    faults.Refuse(0, true);
    MakeGameFolders();
  }
  EXPECT_TRUE(folder.Exists("Savegame.new"));
  EXPECT_TRUE(folder.Exists("Savegame.swap"));
  MakeGameFolders();
  EXPECT_EQ(TreeOf("Savegame"), older);
  EXPECT_EQ(Leftovers(), "") << ErrorLog();
}

// The record of a swap that lies beside a linked folder and belongs to no
// folder of the game's any more (the player renamed the folder while its save
// waited and linked the new name) stays with what lies beside it, and the
// start names it in the log.
TEST_F(GameNamesTest, ARecordOfAFolderRenamedWhileItsSaveWaitedIsNamedInTheLog) {
  Clear();
  folder.MakeDir("disk");
  Lay("disk/Mine", newer);
  Lay("disk/Saves.old", Joined(older, {{"notes.txt", "his"}}));
  LayRecord("disk/Saves", "finish");
  LinkSavegame("disk/Mine");
  MakeGameFolders();
  EXPECT_EQ(TreeOf("disk/Saves.old"), Joined(older, {{"notes.txt", "his"}}));
  EXPECT_TRUE(folder.Exists("disk/Saves.swap"));
  const std::string line = "the record " + std::filesystem::canonical(folder.At("disk")).string() + "/Saves.swap";
  EXPECT_NE(ErrorLog().find(line), std::string::npos) << ErrorLog();
}

// Random layouts of what may lie at the names a swap uses (folders of saves,
// records of either step and build, damaged ones, files, links), each beside
// entries of the player's whose names differ from the game's in case only: a
// start and a save leave every such entry byte for byte at its name, end
// with one whole save in "Savegame", and lose no save that a record or the
// folder held. VALDREMO_LAYOUT_ROUNDS sets the rounds (a few seconds' worth
// by default), VALDREMO_LAYOUT_SEED the seed.
TEST_F(GameNamesTest, RandomLayoutsKeepThePlayersLookAlikesWhole) {
  const char* roundsText = std::getenv("VALDREMO_LAYOUT_ROUNDS");
  const char* seedText = std::getenv("VALDREMO_LAYOUT_SEED");
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 40;
  std::mt19937 random(seedText != nullptr ? static_cast<unsigned>(std::atol(seedText)) : 76u);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> suffixes = {"", ".new", ".ready", ".old"};
  const std::vector<std::string> lookAlikes = {"savegame", "SAVEGAME", "savegame.ready", "Savegame.READY",
                                               "savegame.old", "Savegame.Old", "savegame.new", "SaveGame.new",
                                               "savegame.swap", "Savegame.SWAP", "savegame.swap 2"};
  for (int round = 0; round < rounds; ++round) {
    Clear();
    std::filesystem::remove_all(folder.At("Savegame"));
    const bool linked = pick(3) == 0;
    const std::string base = linked ? "disk/Saves" : "Savegame";
    folder.MakeDir("disk");
    std::string laid;
    std::map<std::string, Tree> known = saves;
    int atLive = 0;
    for (const std::string& suffix : suffixes) {
      const int what = pick(5);  // 0 nothing, 1 older, 2 newer, 3 a file, 4 a link
      if (suffix.empty()) atLive = what;
      const std::string name = base + suffix;
      if (what == 1) Lay(name, older);
      if (what == 2) Lay(name, newer);
      if (what == 3) folder.Write(name, "a file at " + suffix);
      if (what == 4) {
        ASSERT_EQ(symlink("../elsewhere", folder.At(name).c_str()), 0);
      }
      laid += name + "=" + std::to_string(what) + " ";
    }
    const int record = pick(6);  // 0 none, 1 undo, 2 finish, 3 earlier's finish, 4 damaged, 5 another folder's
    const std::string recordAt = record == 3 ? "Savegame.swap" : base + ".swap";
    const std::string last = std::filesystem::path(base).filename().string();
    if (record == 1 || record == 2) folder.Write(recordAt, RecordText(record == 1 ? "undo" : "finish", last));
    if (record == 3) folder.Write(recordAt, RecordText("finish", folder.At(base)));
    if (record == 4) folder.Write(recordAt, RecordText("finish", last).substr(0, 30 + pick(20)));
    if (record == 5) folder.Write(recordAt, RecordText("finish", "Other"));
    laid += "record " + std::to_string(record);
    if (linked) LinkSavegame(base);
    std::map<std::string, std::string> alike;
    for (const std::string& name : lookAlikes) {
      if (pick(2) == 0) continue;
      const std::string at = (linked && name.compare(0, 4, "save") == 0 ? "disk/" : "") + name;
      if (pick(2) == 0) {
        folder.Write(at, "look-alike " + at);
      } else {
        Lay(at, {{"100_100.map", "look-alike " + at}, {"Game.sav", "his"}});
      }
      alike[at] = Entry(at);
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + laid);
    const std::multiset<std::string> before = Holdings();
    MakeGameFolders();
    for (const auto& [at, entry] : alike) EXPECT_EQ(Entry(at), entry) << at << "\n" << ErrorLog();
    // without a record to follow the start deletes nothing, and the save at
    // F is the one it finds
    const bool followed = record >= 1 && record <= 3;
    if (!followed) {
      EXPECT_EQ(Lost(before, Holdings()), "") << ErrorLog();
      if (atLive == 1 || atLive == 2) {
        EXPECT_EQ(SaveIn("Savegame", known), atLive == 1 ? "older" : "newer") << ErrorLog();
      }
    }
    const std::string in = SaveIn("Savegame", known);
    EXPECT_TRUE(in == "" || in == "older" || in == "newer" || GameFiles(TreeOf("Savegame")).empty())
        << in << "\n" << ErrorLog();
    PlayAWhile();
    MessageText = "";
    subSaveGame();
    for (const auto& [at, entry] : alike) EXPECT_EQ(Entry(at), entry) << at << "\n" << ErrorLog();
    if (MessageText.length == 0) {
      EXPECT_EQ(SavedXP("Savegame"), "1234") << ErrorLog();
    }
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

// --- random kills ---

// Saves, loads and new games, each killed at a random moment or left to end,
// into the game folder's own folders and into folders links lead to; after
// each the next start's recovery runs. Every start finds one whole save no
// older than the last one seen (the newest when the save ended), one whole
// set of maps, the player's notes in both folders and nothing left beside
// them. VALDREMO_KILL_ROUNDS sets the rounds of each layout (a few by default,
// scripts/random-kills.sh runs many); VALDREMO_KILL_SEED the seed.
TEST_F(KilledSaveTest, RandomKillsDuringSavesLoadsAndNewGamesLoseNothing) {
  const char* roundsText = std::getenv("VALDREMO_KILL_ROUNDS");
  const char* seedText = std::getenv("VALDREMO_KILL_SEED");
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 6;
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::atol(seedText)) : 71u;
  std::mt19937 random(seed);
  constexpr int kMapCount = 8;
  auto mapName = [](int i) { return std::to_string(95 + i) + "_100.map"; };
  auto mapText = [](const std::string& tag, int i) { return tag + " " + std::string(4000 + 97 * i, 'x'); };
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked folders" : "the game folder's own folders");
    for (const char* name : {"Maps", "Savegame", "Initial Maps", "disk"}) std::filesystem::remove_all(folder.At(name));
    for (int i = 0; i < kMapCount; ++i) folder.Write("Initial Maps/" + mapName(i), mapText("initial", i));
    const std::string maps = linked ? "disk/Maps" : "Maps", save = linked ? "disk/Savegame" : "Savegame";
    folder.MakeDir("disk");
    folder.MakeDir(maps);
    folder.MakeDir(save);
    if (linked) {
      ASSERT_EQ(symlink("disk/Maps", folder.At("Maps").c_str()), 0);
      ASSERT_EQ(symlink("disk/Savegame", folder.At("Savegame").c_str()), 0);
    }
    folder.Write(maps + "/notes.txt", "the player's maps notes");
    folder.Write(save + "/notes.txt", "the player's save notes");
    MakeGameFolders();
    ASSERT_TRUE(StartNewGame());
    // the generation of the whole save in the folder, -1 when none is whole
    auto savedGeneration = [&]() {
      const std::vector<std::string> lines = Lines(save + "/Game.sav");
      if (lines.size() != 114) return -1;
      const int generation = std::atoi(lines[100].c_str());
      for (int i = 0; i < kMapCount; ++i)
        if (folder.Read(save + "/" + mapName(i)) != mapText("played " + std::to_string(generation), i)) return -1;
      return generation;
    };
    // whether the maps in play are one whole set: all of one generation
    auto mapsWhole = [&]() {
      const std::string first = folder.Read(maps + "/" + mapName(0));
      const size_t blank = first.rfind(' ');
      if (blank == std::string::npos) return false;
      for (int i = 0; i < kMapCount; ++i)
        if (folder.Read(maps + "/" + mapName(i)) != mapText(first.substr(0, blank), i)) return false;
      return true;
    };
    // how long each step takes here, unkilled: the kills fall within it, or
    // just after it
    double tookMs[3] = {};
    double (*const stepOf[3])() = {subSaveGame, subLoadGame, subNewGame};
    for (int step = 0; step < 3; ++step) {
      const auto start = std::chrono::steady_clock::now();
      stepOf[step]();
      tookMs[step] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    int generation = 0, lastSeen = savedGeneration(), killed = 0;
    for (int round = 0; round < rounds; ++round) {
      generation = std::max(generation, lastSeen) + 1;
      const int step = std::uniform_int_distribution<int>(0, 2)(random);
      const std::string played = "played " + std::to_string(generation);
      for (int i = 0; i < kMapCount; ++i) folder.Write(maps + "/" + mapName(i), mapText(played, i));
      XP = generation;
      // a fifth of the steps end unkilled; a forked step runs slower than the
      // measured one, so the kills spread over twice its time
      const bool spared = std::uniform_int_distribution<int>(0, 4)(random) == 0;
      const double delayMs = std::uniform_real_distribution<double>(0, 2)(random) * tookMs[step];
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        stepOf[step]();
        _exit(0);
      }
      if (!spared) {
        const struct timespec pause = {static_cast<time_t>(delayMs / 1000),
                                     static_cast<long>(std::fmod(delayMs, 1000) * 1e6)};
        nanosleep(&pause, nullptr);
        kill(pid, SIGKILL);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      const bool ended = WIFEXITED(status);
      const char* what = step == 0 ? "a save" : step == 1 ? "a load" : "a new game";
      SCOPED_TRACE("round " + std::to_string(round) + ", " + what +
                   (ended ? " that ended" : " killed after " + std::to_string(delayMs) + " ms"));
      if (!ended) ++killed;
      MakeGameFolders();  // the next start
      const int found = savedGeneration();
      if (lastSeen >= 0 || found >= 0) {
        ASSERT_GE(found, lastSeen) << ErrorLog();
      }
      if (step == 0 && ended) {
        ASSERT_EQ(found, generation) << ErrorLog();
      }
      lastSeen = found;
      ASSERT_TRUE(mapsWhole()) << ErrorLog();
      ASSERT_EQ(folder.Read(maps + "/notes.txt"), "the player's maps notes");
      ASSERT_EQ(folder.Read(save + "/notes.txt"), "the player's save notes");
      ASSERT_EQ(Leftovers(), "") << ErrorLog();
    }
    std::printf("random kills, %s: %d rounds, %d killed, last save of generation %d\n",
                linked ? "linked folders" : "own folders", rounds, killed, lastSeen);
  }
}

}  // namespace
