// Running other programs: the command-line split, exit codes, programs that
// cannot start, the screen's trip out of and back into fullscreen, running a
// program at the end, and the desktop opener.
#include "runtime/files/external_programs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLineTest, FollowsTheWindowsArgumentRules) {
  struct Case {
    const char* line;
    Args expected;
  } cases[] = {
      {"prog a  b", {"prog", "a", "b"}},
      {"prog\ta", {"prog", "a"}},
      {"   ", {}},
      {"\"C:\\Program Files\\x.exe\" \"a b\" c", {"C:/Program Files/x.exe", "a b", "c"}},
      {"p a\\b c\\\\", {"p", "a\\b", "c\\\\"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},    // 3 backslashes + quote: one backslash, literal quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},  // 2 backslashes + quote: one backslash, quote closes
      {"p \"\" x", {"p", "", "x"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"sh -c \"exit 3\"", {"sh", "-c", "exit 3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

// A screen that records what the program runner asks of it.
struct FakeScreen {
  bool exists = true;
  bool fullscreen = false;
  std::vector<std::string> calls;
};
// The hook lambdas capture nothing, so they reach the running test's screen through this pointer.
FakeScreen* fakeScreen = nullptr;

class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeScreen = &screen;
    screenModeHooks.hasScreen = [] { return fakeScreen->exists; };
    screenModeHooks.isFullscreen = [] { return fakeScreen->fullscreen; };
    screenModeHooks.applyWindowedMode = [] {
      fakeScreen->fullscreen = false;
      fakeScreen->calls.push_back("windowed");
    };
    screenModeHooks.recreateFullscreen = [] {
      fakeScreen->fullscreen = true;
      fakeScreen->calls.push_back("fullscreen");
    };
    screenModeHooks.activateMainWindow = [] { fakeScreen->calls.push_back("activate"); };
    // mkdtemp writes the folder's real name over the X characters, so this must be a writable
    // array.
    char pattern[] = "/tmp/valdremo-runXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The hooks go first: once the pointer is null, a call to one of the lambdas would dereference
    // it.
    screenModeHooks = ScreenModeHooks{};
    fakeScreen = nullptr;
    std::string remove = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(remove.c_str()), 0);
  }

  // Waits up to two seconds for a file that a program not waited for writes.
  std::string AwaitFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(path);
      std::stringstream text;
      // A shell redirect creates the file before the program writes to it, so an empty file counts
      // as not ready. On timeout the caller gets an empty string and its comparison fails.
      if (in && (text << in.rdbuf()) && !text.str().empty()) return text.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
  }

  FakeScreen screen;
  std::string dir;
};

// A wait of NaN behaves like 1: the exit code 3 comes back. With 0 the call returns at once and
// reports code 0, although the program still ends with 3.
TEST_F(RunProgramTest, WaitingGivesTheExitCodeAndNotWaitingGivesZero) {
  struct Case {
    double wait;
    double expectedCode;
  } cases[] = {{1.0, 3.0}, {std::nan(""), 3.0}, {0.0, 0.0}};
  for (const Case& c : cases) {
    // the program runs while the screen is windowed; fullscreen comes back after
    screen.fullscreen = true;
    screen.calls.clear();
    RtString line("sh -c \"exit 3\"");
    double code = -1.0;
    EXPECT_EQ(RunProgram(line, c.wait, 1.0, &code), 1.0);
    EXPECT_EQ(code, c.expectedCode) << "wait " << c.wait;
    EXPECT_TRUE(screen.fullscreen);
    EXPECT_EQ(screen.calls, (Args{"windowed", "activate", "fullscreen"}));
  }
}

TEST_F(RunProgramTest, MissingProgramIsNotStartedAndFullscreenComesBack) {
  screen.fullscreen = true;
  RtString line("valdremo-no-such-program --flag");
  // Starts at 42 so that the 0 expected below must have been written by the failed call.
  double code = 42.0;
  EXPECT_EQ(RunProgram(line, 1.0, 1.0, &code), 0.0);
  EXPECT_EQ(code, 0.0);
  EXPECT_TRUE(screen.fullscreen);
  EXPECT_EQ(screen.calls, (Args{"windowed", "activate", "fullscreen"}));
}

// Windowed mode is applied and the window activated even when the screen is already windowed; just
// the return to fullscreen is left out.
TEST_F(RunProgramTest, WindowedScreenStaysWindowed) {
  RtString line("true");
  double code = 0.0;
  EXPECT_EQ(RunProgram(line, 1.0, 0.0, &code), 1.0);
  EXPECT_FALSE(screen.fullscreen);
  EXPECT_EQ(screen.calls, (Args{"windowed", "activate"}));
}

TEST_F(RunProgramTest, ArgumentsReachTheProgramAsSplit) {
  // Once split, the shell gets the script printf '%s|' "$@" with its redirect, then sh as $0, then
  // the arguments "a b" and c\d. printf repeats its format for each argument, which gives a b|c\d|
  // and shows where each one ends.
  RtString line(("sh -c \"printf '%s|' \\\"$@\\\" > " + dir + "/args\" sh \"a b\" c\\d").c_str());
  double code = 0.0;
  EXPECT_EQ(RunProgram(line, 1.0, 1.0, &code), 1.0);
  EXPECT_EQ(AwaitFile(dir + "/args"), "a b|c\\d|");
}

// Globals, because the end-of-program hooks are lambdas without captures.
int exitCodeSeen = -1;
int shutdowns = 0;

TEST_F(RunProgramTest, RunProgramAndEndLeavesTheReleasedScreenAlone) {
  // the hook still claims a screen: only the end path itself knows it is gone
  screen.fullscreen = true;
  exitCodeSeen = -1;
  shutdowns = 0;
  endProgramHooks.releaseRuntime = [] { ++shutdowns; };
  endProgramHooks.exitProcess = [](int code) { exitCodeSeen = code; };
  RunProgramAndEnd(RtString(("sh -c \"echo started > " + dir + "/marker\"").c_str()));
  // RunProgramTest::TearDown restores just the screen hooks, so the end hooks and quitCallbackDone
  // are put back here, or later tests would inherit them.
  endProgramHooks = EndProgramHooks{};
  quitCallbackDone = 0;
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(exitCodeSeen, 0);
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_EQ(AwaitFile(dir + "/marker"), "started\n");
}

class OpenWithShellTest : public RunProgramTest {
 protected:
  void SetUp() override {
    RunProgramTest::SetUp();
    // a stand-in desktop opener that writes down what it was asked to open
    std::string opener = dir + "/xdg-open";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable. printf '%s' adds no newline, which lets the tests compare the exact
    // text.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << dir << "/opened'\n";
    chmod(opener.c_str(), 0755);
    const char* path = getenv("PATH");
    savedPath = path ? path : "";
    // The scratch folder comes first in PATH, so this opener is found before an installed one.
    setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override {
    // The base TearDown runs last because it deletes the folder that PATH still names until this
    // line.
    setenv("PATH", savedPath.c_str(), 1);
    SetEndOnEscape(1.0);
    endProgramHooks = EndProgramHooks{};
    endProgramRunning = 0;
    quitCallbackDone = 0;
    RunProgramTest::TearDown();
  }
  std::string savedPath;
};

TEST_F(OpenWithShellTest, ReturnsToTheCallerWithoutEndOnEscape) {
  SetEndOnEscape(0.0);
  shutdowns = 0;
  endProgramHooks.releaseRuntime = [] { ++shutdowns; };
  // A file path reaches the opener with forward slashes; the web address in the next test keeps
  // its backslash.
  OpenWithShell(RtString("docs\\readme.txt"));
  EXPECT_EQ(shutdowns, 0);
  EXPECT_EQ(AwaitFile(dir + "/opened"), "docs/readme.txt");
}

TEST_F(OpenWithShellTest, EndOnEscapeShutsDownAndEnds) {
  SetEndOnEscape(1.0);
  shutdowns = 0;
  exitCodeSeen = -1;
  endProgramHooks.releaseRuntime = [] { ++shutdowns; };
  endProgramHooks.exitProcess = [](int code) { exitCodeSeen = code; };
  OpenWithShell(RtString("https://example.org/a\\b"));
  // The replaced exitProcess returns instead of ending the process, so the end path can run on;
  // the check therefore asks for at least one release.
  EXPECT_GE(shutdowns, 1);
  EXPECT_EQ(exitCodeSeen, 0);
  EXPECT_EQ(AwaitFile(dir + "/opened"), "https://example.org/a\\b");
}

}  // namespace
