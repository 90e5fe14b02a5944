// The game's globals before the first map: their empty construction, the start
// values of the main program, the SUB table, and the build texts the
// platform-information query answers.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "game/editor.h"
#include "game/game_startup.h"
#include "game/globals.h"
#include "game/main_loop.h"
#include "game/shared_subs.h"
#include "game/sub_table.h"
#include "runtime/files/platform_info.h"
#include "runtime/values/call_by_name.h"

namespace {

TEST(GameGlobals, ConstructionLeavesEveryArrayEmptyButTheWalkCycle) {
  MapX = 5;
  HoverText = "x";
  Inventory.Dim(100);
  InitGameGlobals(1, 1);  // not the program's own priority: nothing happens
  EXPECT_EQ(MapX, 5);
  ConstructGameGlobals();
  EXPECT_EQ(MapX, 0);
  EXPECT_EQ(HoverText, "");
  EXPECT_EQ(WalkBase, 15);
  for (int size : {Spc.size0, NPC.size0, MessageLines.size0, ItemAtt.size0, MapItems.size0, Ghosts.size0,
                   Shots.size0, Map.size0, FileList.size0, Inventory.size0})
    EXPECT_EQ(size, 0);
  ASSERT_EQ(WalkCycle.size0, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(WalkCycle(i), 0);
  DestroyGameGlobals();
  EXPECT_EQ(WalkCycle.size0, 0);
  EXPECT_EQ(WalkCycle.data, nullptr);
}

TEST(GameGlobals, StartValuesOfTheMainProgram) {
  ConstructGameGlobals();
  EditorNpc = 17;
  InitGlobalValues();
  EXPECT_EQ(MapX, 100);
  EXPECT_EQ(MapY, 100);
  EXPECT_EQ(Combining, 0);
  EXPECT_EQ(EditorNpc, -1);
  EXPECT_EQ(MessageMode, -1);
  EXPECT_EQ(ShopItem, -1);
  EXPECT_EQ(ConversationNo, 0);
  EXPECT_EQ(MsgTooFar, "Das ist zu weit entfernt");
  EXPECT_EQ(MsgCannotTake, "Das kannst du nicht aufnehmen");
  EXPECT_EQ(MsgDoesNotWork, "Das funktioniert nicht");
  EXPECT_EQ(MsgCannotTalk, "Damit kannst du nicht reden");
  EXPECT_EQ(MsgCannotUse, "Das kannst du nicht benutzen");
  // a new record holds its ten script values (or two ground layers) from the start
  NPC.Redim(2);
  EXPECT_EQ(NPC(1).values.size0, 10);
  Map.Redim(40, 30);
  EXPECT_EQ(Map(39, 29).tiles.size0, 2);
  EXPECT_EQ(Map(39, 29).tiles(1), 0);
}

TEST(GameGlobals, SubTableNamesTheScriptsInOrderAndEndsWithNulls) {
  std::vector<std::string> names;
  int n = 0;
  for (; SubTable[n].function; ++n) names.push_back(SubTable[n].name);
  EXPECT_EQ(SubTable[n].name, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"sub15", "sub16", "sub17", "sub18", "sub19", "subINI", "subReadMouse",
                                             "subSpc0", "subSpc1", "subSpcTemplate", "subTemplate"}));
  const SubNameEntry* saved = SubNameTable;
  SubNameTable = SubTable;
  EXPECT_NE(FindSubByName("subSpcTemplate"), nullptr);
  EXPECT_EQ(FindSubByName("subspc0"), nullptr) << "names are matched case by case";
  SubNameTable = saved;
}

TEST(GameGlobals, BuildTextsAnswerThePlatformQuery) {
  FillGameHooks();
  RtString key = "COMPILED";
  const std::string compiled = QueryPlatformInfo(key).c_str();
  // "Mmm dd yyyy-hh:mm:ss", the day's tens a blank below 10. Per character: A an
  // upper-case letter, a a lower-case one, 9 a digit, _ a blank or a digit.
  const std::string shape = "Aaa _9 9999-99:99:99";
  auto fitsClass = [](char kind, unsigned char c) {
    if (kind == 'A') return std::isupper(c) != 0;
    if (kind == 'a') return std::islower(c) != 0;
    if (kind == '9') return std::isdigit(c) != 0;
    if (kind == '_') return c == ' ' || std::isdigit(c) != 0;
    return c == static_cast<unsigned char>(kind);
  };
  bool fits = compiled.size() == shape.size();
  for (size_t i = 0; fits && i < shape.size(); ++i) fits = fitsClass(shape[i], static_cast<unsigned char>(compiled[i]));
  EXPECT_TRUE(fits) << compiled;
  key = "hostid";
  EXPECT_EQ(QueryPlatformInfo(key), "655aecfb");
  key = "VERSION";
  EXPECT_EQ(QueryPlatformInfo(key), "000.001");
}

}  // namespace
