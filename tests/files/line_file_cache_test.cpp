// Cached line file: what GetFileLine returns, write-back on selecting another
// file and at process exit, lines beyond the cache kept, over-long texts
// refused, and a failing write-back that leaves the old file alone.
#include "runtime/files/line_file_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "file_test_support.h"

namespace {

using filetest::ScratchFolder;

// The cache behind these calls is shared by the whole process, so a file bound in one test would
// still be bound in the next. TearDown runs before the folder member is destroyed, which gives the
// last write-back a place to go.
class LineFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    LineFileCacheAtExit();  // nothing bound is left for the process exit
    // The error code is global too; a 3 or 7 left here would leak into the next test.
    ClearErrorCode();
  }
  RtString Name(const char* file) const { return RtString(folder.At(file).c_str()); }
  ScratchFolder folder;
};

TEST_F(LineFileTest, GetFileLineTrimsControlsAndReportsMissingData) {
  // The text splits into five lines, 0 to 4, the last without a line end. Blanks survive trimming
  // while the tab after x does not, and 0xFC must not be taken for a control character.
  folder.Write("lines.txt", "   \r\nx\t\r\n\r\n\xFC\r\nlast");
  struct Case {
    double line;
    const char* text;
    double result;
    int code;
  } cases[] = {
      {0, "   ", 0.0, 0},  {1, "x", 0.0, 0},         {2, "NO_DATA", 0.0, 0},
      {3, "\xFC", 0.0, 0}, {4.9, "last", 0.0, 0},    {5, "NO_DATA", 0.0, 0},
      {256, "NO_DATA", 7.0, 7}, {-1, "NO_DATA", 7.0, 7}, {-0.5, "   ", 0.0, 0},
  };
  for (const Case& c : cases) {
    RtString out;
    EXPECT_EQ(GetFileLine(Name("lines.txt"), c.line, out), c.result) << c.line;
    EXPECT_STREQ(out.c_str(), c.text) << c.line;
    // Nothing clears the code between cases, so the last one, run after two failures, also shows
    // that a good call resets it to 0.
    EXPECT_EQ(ErrorState.errorCode, c.code) << c.line;
  }
  // Starting at -1 proves that the calls store 0 for an empty line and for text that is no number.
  double number = -1;
  int integer = -1;
  GetFileLineNumber(Name("lines.txt"), 2, number);
  GetFileLineInt(Name("lines.txt"), 1, integer);
  EXPECT_EQ(number, 0.0);
  EXPECT_EQ(integer, 0);
}

TEST_F(LineFileTest, MissingFileStaysBoundAndIsMadeByPuts) {
  RtString out;
  EXPECT_EQ(GetFileLine(Name("new.txt"), 0, out), 3.0);
  EXPECT_STREQ(out.c_str(), "NO_FILE");
  EXPECT_EQ(ErrorState.errorCode, 3);
  // The failed first call has bound the name, so the same request now finds an empty line instead
  // of a missing file.
  EXPECT_EQ(GetFileLine(Name("new.txt"), 0, out), 0.0);
  EXPECT_STREQ(out.c_str(), "NO_DATA");
  EXPECT_EQ(ErrorState.errorCode, 0);

  EXPECT_EQ(PutFileLine(Name("new.txt"), 0, "zero"), 0.0);
  PutFileLineNumber(Name("new.txt"), 5, 307.5);
  // Puts change the cached lines only, so the disk stays untouched until the write-back.
  EXPECT_FALSE(folder.Exists("new.txt"));
  double value = 0;
  GetFileLineNumber(Name("new.txt"), 5, value);
  EXPECT_EQ(value, 307.5);
  GetFileLine(Name("other.txt"), 0, out);  // selecting another file writes back
  EXPECT_EQ(folder.Read("new.txt"), "zero\r\n\r\n\r\n\r\n\r\n307.5\r\n");
}

TEST_F(LineFileTest, PutsReachTheFileAtProcessExit) {
  RtString name = Name("exit.txt");
  int code = filetest::RunInChild([&] {
    PutFileLine(name, 0, "first");
    PutFileLine(name, 5.0, "sixth");
    // std::exit runs the exit handlers that write the cache back; _exit would skip them.
    std::exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(folder.Read("exit.txt"), "first\r\n\r\n\r\n\r\n\r\nsixth\r\n");
}

TEST_F(LineFileTest, BoundFileIsNotReloadedWhenChangedOnDisk) {
  folder.Write("a.txt", "before\r\n");
  RtString out;
  GetFileLine(Name("a.txt"), 0, out);
  folder.Write("a.txt", "after\r\n");
  GetFileLine(Name("a.txt"), 0, out);
  EXPECT_STREQ(out.c_str(), "before");
}

TEST_F(LineFileTest, WriteBackKeepsLinesBeyondTheCacheAndLongLines) {
  std::string original;
  for (int i = 0; i < 300; ++i) original += "line " + std::to_string(i) + "\r\n";
  std::string longLine(1500, 'L');
  original.replace(0, 6, longLine);  // line 0 longer than a slot
  folder.Write("big.txt", original);

  EXPECT_EQ(PutFileLine(Name("big.txt"), 3, "changed"), 0.0);
  LineFileCacheAtExit();
  std::string expected = original;
  expected.replace(expected.find("line 3\r\n"), 6, "changed");
  EXPECT_EQ(folder.Read("big.txt"), expected);
}

TEST_F(LineFileTest, TextsLongerThanALineAreRefused) {
  EXPECT_EQ(PutFileLine(Name("t.txt"), 0, RtString(std::string(1023, 'a').c_str())), 0.0);
  EXPECT_EQ(PutFileLine(Name("t.txt"), 1, RtString(std::string(1024, 'b').c_str())), 7.0);
  EXPECT_EQ(ErrorState.errorCode, 7);
  EXPECT_EQ(PutFileLine(Name("t.txt"), 256, "x"), 7.0);
  LineFileCacheAtExit();
  EXPECT_EQ(folder.Read("t.txt"), std::string(1023, 'a') + "\r\n");
}

TEST_F(LineFileTest, FailedWriteBackLeavesTheOldFile) {
  std::string original;
  // 300 lines of 62 bytes make 18600 bytes, far more than the 8192 passed to the child below.
  for (int i = 0; i < 300; ++i) original += std::string(60, 'o') + "\r\n";
  folder.Write("keep.txt", original);
  RtString name = Name("keep.txt");
  int code = filetest::RunInChild(
      [&] {
        PutFileLine(name, 0, "new");
        LineFileCacheAtExit();
        // _exit skips the exit handlers, so the explicit call above is the one write-back
        // attempted.
        _exit(0);
      },
      8192);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(folder.Read("keep.txt"), original);
}

}  // namespace
