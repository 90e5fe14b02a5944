// Inline data lists: the three readers' conversions, restoring, and the fatal
// out-of-data path (through the end path's test seam, and once for real).
#include "runtime/values/data_lists.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"

namespace {

int exitCalls = 0;
int codeAtExit = -1;
void RecordExit(int) {
  ++exitCalls;
  codeAtExit = ErrorState.errorCode;
}

class DataLists : public ::testing::Test {
 protected:
  void SetUp() override {
    exitCalls = 0;
    codeAtExit = -1;
    endProgramHooks.exitProcess = RecordExit;
    currentDataList = nullptr;
  }
  void TearDown() override {
    endProgramHooks.exitProcess = nullptr;
    endProgramRunning = 0;
    quitCallbackDone = 0;
    currentDataList = nullptr;
    ClearErrorCode();
  }
  // Each fatal read runs the end path once; let the next one run it again.
  void RearmEndPath() {
    endProgramRunning = 0;
    quitCallbackDone = 0;
  }

  const DataItem items[3] = {{2.0, nullptr}, {0.0, "12abc"}, {0.0, "abc"}};
  DataCursor list{items, 3, 0};
};

TEST_F(DataLists, ReadersConvertEachKindOfItem) {
  struct Case {
    int item;
    const char* asString;
    double asNumber;
    int asInt;
  } cases[] = {
      {0, "2", 2.0, 2},
      {1, "12abc", 12.0, 12},
      {2, "abc", 0.0, 0},
  };
  const DataItem more[] = {{-2.75, nullptr}, {1e12, nullptr}};
  DataCursor numbers{more, 2, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    RestoreData(&list);
    list.index = c.item;
    RtString s;
    ReadDataString(s);
    EXPECT_STREQ(s.c_str(), c.asString);
    list.index = c.item;
    double d = -1;
    ReadDataNumber(d);
    EXPECT_EQ(d, c.asNumber);
    list.index = c.item;
    int n = -1;
    ReadDataInt(n);
    EXPECT_EQ(n, c.asInt);
  }
  // numbers truncate toward zero; out of range gives INT_MIN, not a trap
  RestoreData(&numbers);
  int n = 0;
  ReadDataInt(n);
  EXPECT_EQ(n, -2);
  ReadDataInt(n);
  EXPECT_EQ(n, INT_MIN);
  EXPECT_EQ(exitCalls, 0);
}

TEST_F(DataLists, RestoreStartsAgainAndReadingPastTheEndIsError20) {
  RestoreData(&list);
  double d;
  ReadDataNumber(d);
  ReadDataNumber(d);
  RestoreData(&list);
  ReadDataNumber(d);
  EXPECT_EQ(d, 2.0);
  ReadDataNumber(d);
  ReadDataNumber(d);
  EXPECT_EQ(exitCalls, 0);

  d = 42.0;
  ReadDataNumber(d);
  EXPECT_EQ(exitCalls, 1);
  EXPECT_EQ(codeAtExit, kErrorOutOfData);
  EXPECT_EQ(d, 42.0);
  EXPECT_EQ(list.index, 3);
}

TEST_F(DataLists, ReadWithoutListIsError20AndLeavesOutAlone) {
  RtString s("kept");
  ReadDataString(s);
  EXPECT_EQ(exitCalls, 1);
  EXPECT_EQ(codeAtExit, kErrorOutOfData);
  EXPECT_STREQ(s.c_str(), "kept");

  RearmEndPath();
  RestoreData(nullptr);
  int n = 7;
  ReadDataInt(n);
  EXPECT_EQ(exitCalls, 2);
  EXPECT_EQ(n, 7);
}

TEST(DataListsDeathTest, ReadPastTheEndEndsTheProcessAsAFailure) {
  static const DataItem one[] = {{1.0, nullptr}};
  static DataCursor single{one, 1, 0};
  EXPECT_EXIT(
      {
        RestoreData(&single);
        double d;
        ReadDataNumber(d);
        ReadDataNumber(d);
        std::exit(3);  // not reached when the read ends the program
      },
      ::testing::ExitedWithCode(kExitFailed), "");
}

}  // namespace
