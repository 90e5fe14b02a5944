// Error state texts, the end-on-escape switch, call by name and pause callbacks.
#include "runtime/values/error_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/platform/debugger.h"
#include "runtime/values/call_by_name.h"

namespace {

std::string debugText;
// The sink is a plain function pointer, so the text collects in a global. Appending joins several
// outputs in the order they were made.
void CaptureDebug(const char* text) { debugText += text; }

// Redirects the debugger output into debugText with a debugger "attached".
class DebuggerCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    debugText.clear();
    platform::OverrideDebuggerAttached(1);
    platform::SetDebuggerSink(CaptureDebug);
  }
  // These settings are global to the process, so a test that left them set would change the ones
  // that run after it.
  void TearDown() override {
    platform::OverrideDebuggerAttached(-1);
    platform::SetDebuggerSink(nullptr);
    SubNameTable = nullptr;
    pausedFlag = 0;
  }
};

// The code is padded to four digits, and the codes here without a text of their own, such as 8 and
// 21, share "unknown error".
TEST(ErrorState, LastErrorTextTable) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, "0000 success"},      {3, "0003 no such file"}, {7, "0007 out of memory"},
               {8, "0008 unknown error"}, {9, "0009 out of bounds"}, {20, "0020 out of data"},
               {21, "0021 unknown error"}, {99, "0099 unknown error"}};
  for (const Case& c : cases) {
    ErrorState.errorCode = c.code;
    EXPECT_STREQ(LastErrorText().c_str(), c.text);
  }
  ClearErrorCode();
}

TEST(ErrorState, SetErrorCodeCopiesCurrentLineAndClearKeepsIt) {
  SetLineMarker(0, 120);
  SetErrorCode(9);
  EXPECT_EQ(ErrorState.errorLine, 120);
  EXPECT_EQ(ErrorState.errorCode, 9);
  ClearErrorCode();
  EXPECT_EQ(ErrorState.errorLine, 120);
  EXPECT_EQ(ErrorState.errorCode, 0);
  // The line marker outlives the test, so it is put back to 0.
  SetLineMarker(0, 0);
}

// Whatever differs from zero switches it on: 0.5 must not be cut to 0 first, NaN counts as on, and
// -0.0 equals zero and is off.
TEST(ErrorState, EndOnEscapeTruthTable) {
  struct Case {
    double on;
    int flag;
  } cases[] = {{0.5, 1}, {0.0, 0}, {-0.0, 0}, {std::nan(""), 1}, {-3, 1}};
  for (const Case& c : cases) {
    SetEndOnEscape(c.on);
    EXPECT_EQ(IsEndOnEscape(), c.flag) << c.on;
  }
  SetEndOnEscape(1);
}

TEST_F(DebuggerCapture, DebugTextOnlyWhileADebuggerIsAttached) {
  DebugOutput("hello");
  BreakpointMarker(255);
  BreakpointMarker(-1);
  // Numbers appear in hexadecimal without padding: 255 gives ff, and -1 gives all 32 bits as
  // ffffffff.
  EXPECT_EQ(debugText, "TXhelloBPffBPffffffff");
  debugText.clear();
  platform::OverrideDebuggerAttached(0);
  DebugOutput("hello");
  BreakpointMarker(1);
  AssertValue(5);
  EXPECT_EQ(debugText, "");
}

// --- call by name ---
std::vector<std::string> calls;
double SubSpc1() {
  calls.push_back("subSpc1");
  return 0.0;
}
double OnPause() {
  // Records the flag as it stands during the call, which shows whether it was set before the
  // callback ran.
  calls.push_back(pausedFlag ? "pause(flag 1)" : "pause(flag 0)");
  return 0.0;
}
double OnResume() {
  calls.push_back("resume");
  return 0.0;
}
// The entry with null fields ends the table, so new subs go in front of it.
const SubNameEntry kTable[] = {
    {SubSpc1, "subSpc1"}, {OnPause, "TVH_ON_PAUSE"}, {OnResume, "TVH_ON_RESUME"}, {nullptr, nullptr}};
const SubNameEntry kEmptyTable[] = {{nullptr, nullptr}};

TEST_F(DebuggerCapture, CallByNameIsCaseSensitiveAndReportsMissingSubs) {
  calls.clear();
  SubNameTable = kTable;
  // The result tells whether the name was found, not what the sub returned: SubSpc1 returns 0.0,
  // yet the call gives 1.0.
  EXPECT_EQ(CallByName("subSpc1"), 1.0);
  EXPECT_EQ(calls, std::vector<std::string>{"subSpc1"});
  EXPECT_EQ(debugText, "");
  EXPECT_EQ(CallByName("SUBSPC1"), 0.0);
  EXPECT_EQ(debugText, "TXCALLBYNAME \"SUBSPC1\" *** failed ***\n");

  debugText.clear();
  EXPECT_EQ(CallByName("TVH_ON_QUIT"), 0.0);
  EXPECT_EQ(CallByName("TVH_WIN32_MSG"), 0.0);
  EXPECT_EQ(debugText, "") << "optional callbacks are silent";

  SubNameTable = kEmptyTable;
  EXPECT_EQ(FindSubByName("subSpc1"), nullptr);
  SubNameTable = kTable;
  EXPECT_EQ(FindSubByName("subSpc1"), &SubSpc1);
}

TEST_F(DebuggerCapture, PausedStateCallsBackOnlyOnChangeWithTheFlagAlreadySet) {
  calls.clear();
  SubNameTable = kTable;
  SetPausedState(1);
  SetPausedState(1);
  SetPausedState(0);
  SetPausedState(0);
  // Four calls give two callbacks, because repeating the current state is ignored.
  EXPECT_EQ(calls, (std::vector<std::string>{"pause(flag 1)", "resume"}));
}

}  // namespace
