// INI documents: the parsing rules, lookups ignoring case, changes through
// IniPut, write-back byte for byte (on IniOpen and at process exit), and
// documents from memory that are never written.
#include "runtime/files/ini_documents.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "runtime/files/error_log.h"
#include "runtime/files/memory_names.h"
#include "runtime/values/error_state.h"
#include "tests/platform/saved_environment.h"

namespace {

using filetest::ScratchFolder;

// Each test gets its own scratch folder, while the document behind IniOpen, IniPut and IniGet is
// shared by the whole process, so a test must not leave one open for the next.
class IniTest : public ::testing::Test {
 protected:
  // Opening the empty name closes the current document and writes it back if it was changed.
  // TearDown runs before the folder member is destroyed, so a document left open by a failed test
  // still has its folder at that point.
  void TearDown() override { IniOpen(""); }
  RtString Name(const char* file) const { return RtString(folder.At(file).c_str()); }
  ScratchFolder folder;
};

TEST_F(IniTest, ExampleIsReadAndWrittenBackByteForByte) {
  folder.Write("video.ini", "[Video]\r\nwidth = 800\r\nheight=600\t\r\n");
  IniOpen(Name("video.ini"));
  EXPECT_STREQ(IniGet("VIDEO", "WIDTH", "-").c_str(), "800");
  EXPECT_STREQ(IniGet("Video", "height", "-").c_str(), "600");
  EXPECT_STREQ(IniGet("Video", "depth", "32").c_str(), "32");
  // Putting the value already there still marks the document changed, and that makes the next line
  // write it. The whole text is then built anew, so the blanks around '=' and the tab after 600
  // are gone from the file.
  IniPut("Video", "width", "800");
  IniOpen("");
  EXPECT_EQ(folder.Read("video.ini"), "[Video]\r\nwidth=800\r\nheight=600\r\n");
}

TEST_F(IniTest, UnchangedDocumentIsNotWritten) {
  // The blanks around '=' reveal a write: a document written back would hold "k=v".
  folder.Write("same.ini", "[A]\r\nk = v\r\n");
  IniOpen(Name("same.ini"));
  IniPut("A", "missing", "");  // no change
  IniOpen("");
  EXPECT_EQ(folder.Read("same.ini"), "[A]\r\nk = v\r\n");
}

TEST_F(IniTest, ParsingRules) {
  // The last line has 2 + 1022 + 2 + 474 = 1500 characters. Lines are taken in pieces of at most
  // 1024, so "a=" with its 1022 x fills the first piece and "b=" starts an entry of its own with
  // 474 y.
  std::string text =
      "top=first\r\n"
      "; comment=no\r\n"
      "[Empty]\r\n"
      "[Full]\r\n"
      "a=1\r\n"
      "   \t\r\n"
      "[ Sound ]\r\n"
      "volume = 70 \r\n"
      "note=v ; not a comment\r\n"
      "=nokey\r\n"
      "lonely\r\n"
      "gap x=1\r\n"
      "novalue =  \r\n"
      "[]\r\n"
      "[My Data]\r\n"
      "b=2\n"
      "a=" + std::string(1022, 'x') + "b=" + std::string(474, 'y') + "\r\n";
  folder.Write("rules.ini", text);
  // A document of its own, loaded directly, so that its sections and entries can be counted
  // without touching the shared one.
  IniDocument document;
  document.Load(Name("rules.ini"));
  const std::string xs(1022, 'x');
  // A value of "-" is the default handed to Get, so such a row expects that no entry is found.
  // "[My Data]" is found as "My", cut at the blank, and "70 " keeps its trailing blank although a
  // trailing tab is dropped.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"", "top", "first"},         {"", "; comment", "-"},    {"Full", "a", "1"},
      {"sound", "VOLUME", "70 "},   {"Sound", "note", "v ; not a comment"},
      {"Sound", "", "nokey"},       {"Sound", "lonely", "-"},  {"Sound", "gap", "-"},
      {"Sound", "novalue", "-"},    {"My", "b", "2"},
      {"My", "a", xs.c_str()},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(document.Get(c.section, c.key, "-").c_str(), c.value) << c.section << "/" << c.key;
  }
  // My holds b=2, a and the b split off the long line; a lookup gives the first of equal keys.
  EXPECT_STREQ(document.Get("My", "b", "-").c_str(), "2");
  ASSERT_EQ(document.sections.size(), 4u);  // "", Full, Sound, My: Empty had no entries
  EXPECT_STREQ(document.sections[1].name.c_str(), "Full");
  EXPECT_EQ(document.sections[3].entries.size(), 3u);
  EXPECT_STREQ(document.sections[3].entries[2].key.c_str(), "b");
  EXPECT_EQ(document.sections[3].entries[2].value.length, 474u);
}

TEST_F(IniTest, PutSetsRemovesAndMovesTheLastIntoTheGap) {
  folder.Write("put.ini", "[A]\r\nx=1\r\ny=2\r\nz=3\r\n[B]\r\nb=1\r\n[C]\r\nc=1\r\n");
  IniOpen(Name("put.ini"));
  // The entries x, y, z become z, y; w is appended later, which gives the order z, y, w expected
  // in the file.
  IniPut("a", "X", "");      // removed, z takes its place
  IniPut("A", "y", "two");   // replaced
  IniPut("A", "w", "new");   // appended
  IniPut("B", "", "");       // section removed, C takes its place
  // Removing a key from an unknown section still creates that section, and its header is written
  // without entries. In a section that exists, removing an unknown key changes nothing.
  IniPut("D", "gone", "");   // new empty section
  IniOpen("");
  EXPECT_EQ(folder.Read("put.ini"), "[A]\r\nz=3\r\ny=two\r\nw=new\r\n[C]\r\nc=1\r\n[D]\r\n");

  // No such file exists yet: the document starts empty and the file is made by the write-back.
  // Entries of the nameless section go under "[]", which reads back as the nameless section.
  IniOpen(Name("fresh.ini"));
  IniPut("", "loose", "1");
  IniPut("S", "k", "v");
  IniOpen("");
  EXPECT_EQ(folder.Read("fresh.ini"), "[]\r\nloose=1\r\n[S]\r\nk=v\r\n");
  IniOpen(Name("fresh.ini"));
  EXPECT_STREQ(IniGet("", "loose", "-").c_str(), "1");
}

TEST_F(IniTest, PutsTheFileCannotCarryBackAreRefusedAndChangeNothing) {
  folder.Write("guard.ini", "[player]\r\nname=Bob\r\n");
  IniOpen(Name("guard.ini"));
  const std::string before = GetIniDocument().Text();
  // Each row would read back differently from what was put, or break the line structure. The
  // length rows are just over the limit of 1024: "name=" and 1020 characters make 1025, as do 1023
  // characters and two brackets.
  struct Case {
    const char* label;
    RtString section, key, value;
  } cases[] = {
      {"line end in a value", "player", "name", "Bob\r\n[admin]\r\nlevel=99"},
      {"line feed in a key", "player", "na\nme", "x"},
      {"line end in a section", "pla\r\nyer", "name", "x"},
      {"'=' in a key", "player", "a=b", "x"},
      {"key read as a comment", "player", ";note", "x"},
      {"key read as a header", "player", "[x", "x"},
      {"blank in a key", "player", "first name", "x"},
      {"blank in a section", "the player", "name", "x"},
      {"value of control characters only", "player", "name", "\x01\x02"},
      {"value ending in a tab", "player", "name", "Bob\t"},
      {"value starting with a blank", "player", "name", " Bob"},
      {"line over 1024 characters", "player", "name", RtString(std::string(1020, 'v').c_str())},
      // the empty value or key of a removal does not let the other parts through
      {"header injected with an empty value", "x]\r\n[b]\r\nevil=1\r\n[y", "key", ""},
      {"header injected with an empty key", "x]\r\n[b]\r\nevil=1\r\n[y", "", ""},
      {"blank in a section, empty value", "the player", "name", ""},
      {"line end in a key, empty value", "player", "na\nme", ""},
      {"header over 1024 characters, empty value", RtString(std::string(1023, 's').c_str()), "k", ""},
  };
  for (const Case& c : cases) {
    // Cleared for each row, or the error of the row before would pass for this one's.
    ClearErrorCode();
    IniPut(c.section, c.key, c.value);
    EXPECT_EQ(ErrorState.errorCode, kErrorOutOfBounds) << c.label;
    EXPECT_EQ(GetIniDocument().Text(), before) << c.label;
  }
  ClearErrorCode();
  IniOpen("");
  EXPECT_EQ(folder.Read("guard.ini"), "[player]\r\nname=Bob\r\n");
  EXPECT_EQ(ErrorState.errorCode, 0);
}

TEST_F(IniTest, WriteBackThenReadGivesBackExactlyWhatWasPut) {
  const RtString name = Name("round.ini");
  // The order matters: "loose" is put when A and B already exist, and j goes back into A after B
  // was made, so entries must land by section and not at the end of the text.
  struct Entry {
    const char* section;
    const char* key;
    RtString value;
  } entries[] = {
      {"A", "k", "1"},
      {"B", "k", "two words; and = signs [x]"},
      {"", "loose", "put after other sections"},
      {"A", "j", "\xE4\xF6\xFC inside\tand\rCR"},
      {"C", "long", RtString(std::string(1000, 'v').c_str())},
  };
  IniOpen(name);
  for (const Entry& e : entries) IniPut(e.section, e.key, e.value);
  IniOpen("");
  IniOpen(name);
  for (const Entry& e : entries) {
    EXPECT_STREQ(IniGet(e.section, e.key, "-").c_str(), e.value.c_str()) << e.section << "/" << e.key;
  }
  // The nameless entry must not have slipped into a named section on the way through the file.
  EXPECT_STREQ(IniGet("A", "loose", "-").c_str(), "-");
}

TEST_F(IniTest, EveryGetAnswersAsBeforeAfterWriteBackAndReload) {
  const std::string text =
      "b=\x01\x02\r\n"             // a value of control characters only: no entry
      "c=\t\x03\r\n"
      "top=1\r\n"
      "[S]\r\n"
      "=empty key\r\n"
      "K=upper\r\n"
      "k=lower\r\n"
      "v=x\x01\r\n"
      "[Empty]\r\n"
      "[]\r\n"
      "after=header without a name\r\n"
      "[s]\r\n"
      "k=second section\r\n"
      "[n]]\r\n"
      "z=1\r\n";
  folder.Write("same.ini", text);
  // "n]" and "n" are both asked, so the reading of "[n]]" must stay the same after the reload,
  // whichever of them finds z.
  const char* sections[] = {"", "S", "s", "Empty", "n]", "n"};
  const char* keys[] = {"b", "c", "top", "", "k", "v", "after", "z"};
  IniOpen(Name("same.ini"));
  std::vector<std::string> before;
  for (const char* section : sections)
    for (const char* key : keys) before.push_back(IniGet(section, key, "<missing>").c_str());
  // K=upper comes before k=lower and keys ignore case, so "upper" is what S already answers for k.
  IniPut("S", "k", "upper");  // the same value: only marks the document changed
  IniOpen("");
  IniOpen(Name("same.ini"));
  // Walks the answers in the order they were collected; both loops must stay nested alike.
  size_t i = 0;
  for (const char* section : sections)
    for (const char* key : keys)
      EXPECT_EQ(IniGet(section, key, "<missing>").c_str(), before[i++]) << "[" << section << "] " << key;
  // Comparing before with after would not notice an answer wrong both times, so these two are
  // checked outright.
  EXPECT_STREQ(IniGet("", "b", "<missing>").c_str(), "<missing>");
  EXPECT_STREQ(IniGet("", "c", "<missing>").c_str(), "<missing>");
}

TEST_F(IniTest, DocumentFromMemoryIsChangedButNeverWritten) {
  static const char text[] = "[M]\r\nk=v\r\n";
  // The size leaves out the terminating NUL. The block stays registered until the document made
  // from it is closed.
  RegisterMemoryBlock(text, sizeof text - 1);
  std::string name = MakeMemoryName(text, sizeof text - 1);
  IniOpen(name.c_str());
  EXPECT_STREQ(IniGet("m", "k", "-").c_str(), "v");
  IniPut("M", "k", "changed");
  EXPECT_STREQ(IniGet("M", "k", "-").c_str(), "changed");
  EXPECT_EQ(GetIniDocument().fileName, name.c_str());
  IniOpen("");
  UnregisterMemoryBlock(text);
}

TEST_F(IniTest, ChangedDocumentIsWrittenAtProcessExit) {
  RtString name = Name("exit.ini");
  // std::exit runs the exit handlers, where the write-back happens; _exit would skip them. The
  // child has its own copy of the document, so the parent only sees the file.
  int code = filetest::RunInChild([&] {
    IniOpen(name);
    IniPut("Game", "level", "3");
    std::exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(folder.Read("exit.ini"), "[Game]\r\nlevel=3\r\n");
}

// A write-back the file system refuses keeps the old file, and the values put
// are not lost silently: error 3, as for any file that cannot be written, and a
// line in the log naming the file; at the process end the log line alone.
TEST_F(IniTest, WriteBackThatCannotBeMadeKeepsTheOldFileAndSaysSo) {
  envtest::SavedEnvironment savedTemp{"TMPDIR"};
  setenv("TMPDIR", folder.path().c_str(), 1);
  // larger than the file size limit of the full disk, far larger than a log line
  std::string old = "[Game]\r\nlevel=1\r\n";
  for (int i = 0; i < 40; ++i) old += "note" + std::to_string(i) + "=" + std::string(80, 'n') + "\r\n";
  // The old text is 3567 bytes, so writing it back with one digit changed passes 2000 and fails.
  // The limit holds in the child only; the parent can still write the whole file.
  constexpr rlim_t kFullAfter = 2000;
  using Fault = void (*)(const ScratchFolder&);
  const Fault none = [](const ScratchFolder&) {};
  const Fault folderGone = [](const ScratchFolder& f) { std::filesystem::remove_all(f.At("data")); };
  // The file has to go first, since a folder cannot be made under a name in use.
  const Fault folderInItsPlace = [](const ScratchFolder& f) {
    std::filesystem::remove(f.At("data/game.ini"));
    f.MakeDir("data/game.ini");
  };
  struct Case {
    const char* label;
    Fault fault;
    rlim_t fileLimit;
    bool atExit;
    // False where the fault itself takes the old file away.
    bool oldFileStays;
  } const cases[] = {
      {"folder gone", folderGone, 0, false, false},
      {"a folder in the file's place", folderInItsPlace, 0, false, false},
      {"disk full", none, kFullAfter, false, true},
      {"disk full at the process end", none, kFullAfter, true, true},
      {"folder gone at the process end", folderGone, 0, true, false},
  };
  const RtString name = Name("data/game.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Started afresh, as an earlier fault may have left a folder named game.ini.
    std::filesystem::remove_all(folder.At("data"));
    folder.MakeDir("data");
    folder.Write("data/game.ini", old);
    ResetErrorLog();
    const int code = filetest::RunInChild(
        [&] {
          IniOpen(name);
          IniPut("Game", "level", "2");
          // The fault comes after the document is loaded and changed, so only the write-back meets
          // it.
          c.fault(folder);
          if (c.atExit) std::exit(0);
          // The exit code below then carries the error of the write-back alone.
          ClearErrorCode();
          IniOpen("");
          _exit(ErrorState.errorCode);
        },
        c.fileLimit);
    // At the process end the exit code stays 0 despite the failed write, so there only the log
    // tells of it.
    EXPECT_EQ(code, c.atExit ? 0 : kErrorNoSuchFile);
    if (c.oldFileStays) {
      EXPECT_TRUE(folder.Read("data/game.ini") == old);
    }
    std::ifstream log(ErrorLogPath(), std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("INI file not written, what was put in it is lost: " + std::string(name.c_str()) + "\n"),
              std::string::npos)
        << text.str();
  }
}

}  // namespace
