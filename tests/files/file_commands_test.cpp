// File-system commands: wildcard matching with backtracking, the directory
// listing the game's copy loops rely on, copying (also from memory and when a
// write fails part-way), whole files read and replaced, the current directory
// and the existence tests; folders removed whole and merged into others.
#include "runtime/files/file_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "file_test_support.h"
#include "runtime/files/commands.h"
#include "runtime/files/memory_names.h"

namespace {

using filetest::ScratchFolder;

TEST(WildcardMatch, CaseTable) {
  struct Case {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {
      {"*.map", "3_4.MAP", 1},      {"?.txt", "a.txt", 1},       {"a?b", "a.b", 0},
      {"*.*", "README", 1},         {"a*", "", 0},               {"*", "", 1},
      {"*.map", "a.map.bak", 0},    {"*.map", "a.map.map", 1},   {"*ab", "aab", 1},
      {"*a*b", "xaybzb", 1},        {"a*b*c", "abxbxc", 1},      {"a*b*c", "abxbx", 0},
      {"**x", "abx", 1},            {"*?", "", 0},               {"?*", "a", 1},
      {"a*a", "a", 0},              {"*b", "ab.", 0},            {"*.?", "x.", 0},
      {"ABC", "abc", 1},            {"\xE4", "\xC4", 0},         {"\xE4*", "\xE4z", 1},
      {"*_*.map", "100_99.map", 1}, {"*_*.map", "100.map", 0},   {"", "", 1},
      {"", "a", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(FileCommands, CompareNamesNoCaseSigns) {
  EXPECT_EQ(CompareNamesNoCase("A.map", "a.MAP"), 0.0);
  EXPECT_LT(CompareNamesNoCase("A.map", "b.map"), 0.0);
  EXPECT_GT(CompareNamesNoCase("b", "A"), 0.0);
  EXPECT_LT(CompareNamesNoCase("_", "a"), 0.0);  // '_' sorts before the lower-case letters
  EXPECT_LT(CompareNamesNoCase("ab", "abc"), 0.0);
}

TEST(FileCommands, ListFilesPutsDirectoriesFirstEachGroupSortedIgnoringCase) {
  ScratchFolder folder;
  for (const char* name : {"b.map", "A.map", "x.txt", "c.MAP.old"}) folder.Write(name, "x");
  folder.MakeDir("Sub");
  ASSERT_EQ(SetCurrentDir(folder.path().c_str()), 1.0);

  RtArray<RtString> list;
  EXPECT_EQ(ListFiles("*.map", list), 3 * 65536.0 + 2);
  std::string joined;
  for (int i = 0; i < list.Extent(0); ++i) joined += std::string(list(i).c_str()) + " ";
  EXPECT_EQ(joined, ". .. Sub A.map b.map ");

  EXPECT_EQ(ListFiles("*.zip", list), 3 * 65536.0);
  EXPECT_EQ(list.Extent(0), 3);
}

TEST(FileCommands, CurrentDirectoryEndsInSlashAndIsFoundIgnoringCase) {
  ScratchFolder folder;
  folder.MakeDir("Initial Maps");
  ASSERT_EQ(SetCurrentDir(folder.path().c_str()), 1.0);
  RtString start = GetCurrentDir();
  ASSERT_GT(start.length, 0u);
  EXPECT_EQ(start.data[start.length - 1], '/');

  ClearErrorCode();
  EXPECT_EQ(SetCurrentDir(start + "/initial maps"), 1.0);  // doubled separator and other case
  EXPECT_EQ(GetCurrentDir(), start + "Initial Maps/");
  EXPECT_EQ(ErrorState.errorCode, 0);

  EXPECT_EQ(SetCurrentDir(start + "Missing"), 0.0);
  EXPECT_EQ(ErrorState.errorCode, 3);
  EXPECT_EQ(GetCurrentDir(), start + "Initial Maps/");
  ClearErrorCode();
}

TEST(FileCommands, ExistenceTestsDeleteAndMakeDirectory) {
  ScratchFolder folder;
  folder.Write("Item.txt", "x");
  folder.MakeDir("Sub");
  struct Case {
    std::string name;
    int file;
    int directory;
  } cases[] = {
      {folder.At("Item.txt"), 1, 0}, {folder.At("ITEM.TXT"), 1, 0}, {folder.At("Sub"), 0, 1},
      {folder.At("sub/"), 0, 1},     {folder.At("none"), 0, 0},      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.name.c_str()), c.file) << c.name;
    EXPECT_EQ(DirectoryExists(c.name.c_str()), c.directory) << c.name;
  }
  EXPECT_EQ(CreateDir(folder.At("SUB/New").c_str()), 1);
  EXPECT_TRUE(folder.Exists("Sub/New"));
  EXPECT_EQ(CreateDir(folder.At("a/b").c_str()), 0);  // only the last directory is made
  EXPECT_EQ(DeleteFileByName(folder.At("item.txt").c_str()), 1);
  EXPECT_FALSE(folder.Exists("Item.txt"));
  EXPECT_EQ(DeleteFileByName(folder.At("Sub").c_str()), 0);

  RtString path = "a\\b\\c";
  BackslashesToSlashes(path);
  EXPECT_STREQ(path.c_str(), "a/b/c");
}

TEST(FileCommands, FileCopyFromDiskAndMemory) {
  ScratchFolder folder;
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>(i * 7);
  folder.Write("src.map", bytes);
  folder.Write("dst.map", "old and longer than nothing");
  FileCopy(folder.At("src.map").c_str(), folder.At("DST.map").c_str());
  EXPECT_EQ(ErrorState.errorCode, 0);
  EXPECT_EQ(folder.Read("dst.map"), bytes);
  EXPECT_FALSE(folder.Exists("DST.map"));

  folder.Write("empty", "");
  FileCopy(folder.At("empty").c_str(), folder.At("dst.map").c_str());
  EXPECT_EQ(folder.Read("dst.map"), "");

  static const char block[] = "from memory";
  RegisterMemoryBlock(block, 11);
  FileCopy(MakeMemoryName(block, 11).c_str(), folder.At("mem.txt").c_str());
  UnregisterMemoryBlock(block);
  EXPECT_EQ(folder.Read("mem.txt"), "from memory");

  FileCopy(folder.At("src.map").c_str(), folder.At("src.map").c_str());
  EXPECT_EQ(folder.Read("src.map"), bytes);
}

TEST(FileCommands, FileCopyFailuresSetErrorThree) {
  ScratchFolder folder;
  folder.Write("src.txt", "data");
  struct Case {
    std::string source;
    std::string target;
  } cases[] = {
      {folder.At("missing.txt"), folder.At("made.txt")},
      {"", folder.At("made.txt")},
      {folder.At("src.txt"), "mem://       4.            1000"},
      {folder.At("src.txt"), folder.At("nowhere/made.txt")},
      {folder.path(), folder.At("made.txt")},
  };
  for (const Case& c : cases) {
    ClearErrorCode();
    FileCopy(c.source.c_str(), c.target.c_str());
    EXPECT_EQ(ErrorState.errorCode, 3) << c.source << " -> " << c.target;
    EXPECT_FALSE(folder.Exists("made.txt"));
  }
  ClearErrorCode();
}

TEST(FileCommands, WholeFileReadAndReplaceKeepEveryByteAndFailWithoutHarm) {
  ScratchFolder folder;
  const std::string bytes("line\0with NUL\r\n", 16);
  folder.Write("Map.txt", "old");
  RtString text;
  text.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ClearErrorCode();
  EXPECT_EQ(ReplaceWholeFile(folder.At("map.TXT").c_str(), text), 1);  // found ignoring case
  EXPECT_EQ(folder.Read("Map.txt"), bytes);
  RtString read = "stale";
  EXPECT_EQ(ReadWholeFile(folder.At("MAP.txt").c_str(), read), 1);
  EXPECT_EQ(std::string(read.c_str(), read.length), bytes);
  EXPECT_EQ(ErrorState.errorCode, 0);

  // a missing file reads as nothing and leaves the error state to the caller
  EXPECT_EQ(ReadWholeFile(folder.At("missing.txt").c_str(), read), 0);
  EXPECT_EQ(read.length, 0u);
  EXPECT_EQ(ErrorState.errorCode, 0);
  // a folder in the way or a missing folder: error 3, the old file untouched
  folder.MakeDir("Sub");
  EXPECT_EQ(ReplaceWholeFile(folder.At("Sub").c_str(), "x"), 0);
  EXPECT_EQ(ErrorState.errorCode, 3);
  ClearErrorCode();
  EXPECT_EQ(ReplaceWholeFile(folder.At("nowhere/Map.txt").c_str(), "x"), 0);
  EXPECT_EQ(ErrorState.errorCode, 3);
  EXPECT_EQ(folder.Read("Map.txt"), bytes);
  ClearErrorCode();
}

TEST(FileCommands, FileCopyFailingPartWayReportsAndRemovesTarget) {
  ScratchFolder folder;
  folder.Write("big.bin", std::string(20000, 'b'));
  int code = filetest::RunInChild(
      [&] {
        FileCopy(folder.At("big.bin").c_str(), folder.At("copy.bin").c_str());
        struct stat st;
        _exit(ErrorState.errorCode * 10 + (stat(folder.At("copy.bin").c_str(), &st) == 0 ? 1 : 0));
      },
      8192);
  EXPECT_EQ(code, 30);
}

// A folder removed whole: its tree goes at any depth, but a link inside it goes
// alone and what it points at stays.
TEST(FolderMoves, RemoveDirTreeRemovesEverythingButFollowsNoLink) {
  ScratchFolder folder;
  folder.MakeDir("outside");
  folder.Write("outside/kept.txt", "kept");
  folder.MakeDir("tree");
  folder.MakeDir("tree/a");
  folder.MakeDir("tree/a/b");
  folder.Write("tree/a/b/deep.txt", "deep");
  folder.Write("tree/top.txt", "top");
  ASSERT_EQ(symlink(folder.At("outside").c_str(), folder.At("tree/a/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", folder.At("tree/dangling").c_str()), 0);

  EXPECT_EQ(RemoveDirTree(folder.At("tree").c_str()), 1);
  EXPECT_FALSE(folder.Exists("tree"));
  EXPECT_EQ(folder.Read("outside/kept.txt"), "kept");
  EXPECT_EQ(RemoveDirTree(folder.At("tree").c_str()), 1) << "nothing there is nothing left";
  ASSERT_EQ(symlink(folder.At("outside").c_str(), folder.At("link").c_str()), 0);
  EXPECT_EQ(RemoveDirTree(folder.At("link").c_str()), 1);
  EXPECT_FALSE(folder.Exists("link"));
  EXPECT_EQ(folder.Read("outside/kept.txt"), "kept");
}

// Entries moved into a folder that has some of their names already: both are
// kept, the moved one under a new name, and counted; folders both hold are
// merged, links move as links; a link at either end is not gone through.
TEST(FolderMoves, MoveDirEntriesMergesAndKeepsBothOfAClash) {
  ScratchFolder folder;
  folder.MakeDir("from");
  folder.MakeDir("to");
  folder.Write("from/new.txt", "moved");
  folder.Write("from/both.txt", "from's");
  folder.Write("to/both.txt", "to's");
  folder.Write("to/both (older).txt", "an older clash");
  folder.MakeDir("from/shared");
  folder.MakeDir("to/shared");
  folder.Write("from/shared/README", "from's readme");
  folder.Write("to/shared/README", "to's readme");
  folder.Write("from/shared/inner.txt", "inner");
  folder.MakeDir("from/own");
  folder.MakeDir("from/own/deeper");
  folder.Write("from/own/deeper/x.txt", "x");
  ASSERT_EQ(symlink("nowhere", folder.At("from/link").c_str()), 0);

  folder.MakeDir("elsewhere");
  folder.Write("elsewhere/x.txt", "elsewhere");
  ASSERT_EQ(symlink(folder.At("elsewhere").c_str(), folder.At("linked").c_str()), 0);
  EXPECT_EQ(MoveDirEntries(folder.At("linked").c_str(), folder.At("to").c_str()), -1);
  EXPECT_EQ(MoveDirEntries(folder.At("from").c_str(), folder.At("linked").c_str()), -1);
  EXPECT_EQ(folder.Read("elsewhere/x.txt"), "elsewhere");
  EXPECT_TRUE(folder.Exists("from/new.txt"));

  EXPECT_EQ(MoveDirEntries(folder.At("from").c_str(), folder.At("to").c_str()), 2);
  EXPECT_EQ(folder.Read("to/new.txt"), "moved");
  EXPECT_EQ(folder.Read("to/both.txt"), "to's");
  EXPECT_EQ(folder.Read("to/both (older).txt"), "an older clash");
  EXPECT_EQ(folder.Read("to/both (older 2).txt"), "from's");
  EXPECT_EQ(folder.Read("to/shared/README"), "to's readme");
  EXPECT_EQ(folder.Read("to/shared/README (older)"), "from's readme");
  EXPECT_FALSE(folder.Exists("from/both.txt"));
  EXPECT_TRUE(folder.Exists("elsewhere/x.txt"));
  EXPECT_EQ(folder.Read("to/shared/inner.txt"), "inner");
  EXPECT_EQ(folder.Read("to/own/deeper/x.txt"), "x");
  char target[16] = {};
  EXPECT_EQ(readlink(folder.At("to/link").c_str(), target, sizeof target - 1), 7);
  EXPECT_STREQ(target, "nowhere");
  EXPECT_FALSE(folder.Exists("from/new.txt"));
  EXPECT_EQ(MoveDirEntries(folder.At("none").c_str(), folder.At("to").c_str()), -1);
  EXPECT_EQ(MoveDirEntries(folder.At("from").c_str(), folder.At("none").c_str()), -1);
}

// Where a link leads, whether anything lies there or not: relative and
// absolute links, a chain of them, one through a linked folder; nothing when
// the folder that would hold it is missing or the name is no link.
TEST(FolderMoves, LinkedPlaceNamesWhereALinkLeadsEvenWhenNothingIsThere) {
  ScratchFolder folder;
  folder.MakeDir("disk");
  folder.MakeDir("disk/saves");
  ASSERT_EQ(symlink("disk", folder.At("to disk").c_str()), 0);
  const std::string disk = std::filesystem::canonical(folder.At("disk")).string();
  struct Row {
    const char* link;    // below the folder
    const char* target;  // the link's text; "" makes no link
    std::string place;   // "" when it leads nowhere that can be reached
  } const rows[] = {
      {"a", "disk/saves", disk + "/saves"},
      {"b", "disk/missing", disk + "/missing"},
      {"c", "to disk/missing", disk + "/missing"},
      {"d", "a", disk + "/saves"},
      {"e", "no disk/saves", ""},
      {"f", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.link);
    if (*row.target != '\0') {
      ASSERT_EQ(symlink(row.target, folder.At(row.link).c_str()), 0);
    } else {
      folder.MakeDir(row.link);
    }
    EXPECT_EQ(std::string(LinkedPlace(folder.At(row.link).c_str()).c_str()), row.place);
  }
}

// A small file read by its exact name only: not under a name that differs in
// case, not through a link, not when bigger than asked (however big).
TEST(FileCommands, SmallFileReadsOnlyExactlyThatNameAndSize) {
  ScratchFolder folder;
  folder.Write("Note.txt", "twelve bytes");
  ASSERT_EQ(symlink("Note.txt", folder.At("link.txt").c_str()), 0);
  RtString out;
  EXPECT_EQ(ReadSmallFileExactly(folder.At("Note.txt").c_str(), 12, out), 1);
  EXPECT_STREQ(out.c_str(), "twelve bytes");
  EXPECT_EQ(ReadSmallFileExactly(folder.At("Note.txt").c_str(), 11, out), 0);
  EXPECT_EQ(out.length, 0u);
  EXPECT_EQ(ReadSmallFileExactly(folder.At("note.TXT").c_str(), 100, out), 0);
  EXPECT_EQ(ReadSmallFileExactly(folder.At("link.txt").c_str(), 100, out), 0);
  EXPECT_EQ(EntryAtExactly(folder.At("note.txt").c_str()), 0);
  EXPECT_EQ(EntryAtExactly(folder.At("link.txt").c_str()), 1);
  EXPECT_EQ(ReplaceFileExactly(folder.At("note.txt").c_str(), "other"), 1);
  EXPECT_EQ(folder.Read("Note.txt"), "twelve bytes");
  EXPECT_EQ(DeleteFileExactly(folder.At("NOTE.txt").c_str()), 0);
  EXPECT_EQ(DeleteFileExactly(folder.At("note.txt").c_str()), 1);
  EXPECT_EQ(folder.Read("Note.txt"), "twelve bytes");
}

// Places compared by what the disk says where they exist (a folder reached
// through a second path is one place with it) and by their paths where not.
TEST(FolderMoves, HowPlacesMeetTellsOnePlaceInsideAndApart) {
  ScratchFolder folder;
  folder.MakeDir("a");
  folder.MakeDir("a/b");
  folder.MakeDir("c");
  ASSERT_EQ(symlink("a", folder.At("link to a").c_str()), 0);
  const std::string root = std::filesystem::canonical(folder.path()).string();
  struct Row {
    std::string a, b;
    int meet;
  } const rows[] = {
      {root + "/a", root + "/a", 1},
      {root + "/a/b", root + "/a", 2},
      {root + "/a", root + "/a/b", 3},
      {root + "/a", root + "/c", 0},
      {root + "/a/missing", root + "/a", 2},
      {root + "/link to a/b", root + "/a", 2},
      {root + "/missing", root + "/missing", 1},
      {root + "/missing", root + "/c", 0},
      {root + "/ab", root + "/a", 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(HowPlacesMeet(row.a.c_str(), row.b.c_str()), row.meet) << row.a << " / " << row.b;
  }
}

// With names taken exactly, a name that differs in case is another one; the
// setting goes back, and the data's names are found in any case again.
TEST(FileCommands, ExactNamesFindNoOtherCaseAndTemporariesOnlyInTheirForm) {
  ScratchFolder folder;
  folder.MakeDir("Saves");
  folder.Write("Saves/Game.sav", "x");
  const int was = SetExactNames(1);
  EXPECT_EQ(FileExists(folder.At("saves/game.sav").c_str()), 0);
  EXPECT_EQ(DirectoryExists(folder.At("SAVES").c_str()), 0);
  EXPECT_EQ(FileExists(folder.At("Saves/Game.sav").c_str()), 1);
  EXPECT_EQ(SetExactNames(was), 1);
  EXPECT_EQ(FileExists(folder.At("saves/game.sav").c_str()), 1);
  RtArray<RtString> names;
  EXPECT_EQ(ListFolderEntries(folder.At("Saves").c_str(), names), 1);
  EXPECT_STREQ(names(0).c_str(), "Game.sav");
  EXPECT_EQ(ListFolderEntries(folder.At("missing").c_str(), names), -1);
  EXPECT_EQ(IsTemporaryOf("Game.sav.~Ab3dEf7hIj1kLm9n", "Game.sav"), 1);
  for (const char* name : {"Game.sav.~my backup", "Game.sav.~Ab3dEf7hIj1kLm9nX", "game.sav.~Ab3dEf7hIj1kLm9n",
                           "Game.sav.~Ab3dEf7hIj1kLm9", "Game.sav.~Ab3dEf7hIj1kLm-n"}) {
    EXPECT_EQ(IsTemporaryOf(name, "Game.sav"), 0) << name;
  }
}

}  // namespace
