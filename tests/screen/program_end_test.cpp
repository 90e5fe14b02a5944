// The end path: debug end lines in the error log, "exit", the exit code of a
// normal and a failed end, re-entry from TVH_ON_QUIT, and a shutdown that runs
// its quit callback once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/files/error_log.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/commands.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/project_settings.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process end of a death test's child: a child forked from a program that
// has a display open must not run the display's exit handlers, which wait for
// threads that only the parent has.
void ExitChild(int code) {
  std::fflush(nullptr);
  _exit(code);
}

// A private temporary directory for the error log of one test.
class TempLogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/valdremo-endXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    std::remove((dir + "/ErrorLog.txt").c_str());
    rmdir(dir.c_str());
    unsetenv("TMPDIR");
  }
  std::string dir;
};

TEST_F(TempLogDir, FailedAssertionEndsWithAFailureCodeAndDebugEndLines) {
  ResetErrorLog();
  EXPECT_EXIT(
      {
        dup2(2, 1);  // stdout where the death test reads it
        ScreenObject = nullptr;  // the end leaves a screen of earlier tests alone
        ProjectSettings.debug = 1;
        FillScreenHooks();
        endProgramHooks.exitProcess = ExitChild;
        lineMarkerTag = 77;
        AssertValue(0);
      },
      ::testing::ExitedWithCode(kExitFailed), "exit\n$");
  EXPECT_EQ(ReadFile(dir + "/ErrorLog.txt"), "Start new log...\n-End On Line\n21\n-1\n0\n77\n");
}

TEST_F(TempLogDir, EndProgramPrintsExitOnStdout) {
  EXPECT_EXIT(
      {
        // stdout goes to stderr here, where the death test can read it
        dup2(2, 1);
        ScreenObject = nullptr;
        FillScreenHooks();
        endProgramHooks.exitProcess = ExitChild;
        EndProgram();
      },
      ::testing::ExitedWithCode(0), "^exit\n$");
}

TEST_F(TempLogDir, ErrorLogAppendsBackToBackAndNullAsText) {
  ResetErrorLog();
  AppendErrorLog("a\n");
  AppendErrorLog("");
  AppendErrorLog(nullptr);
  EXPECT_EQ(ReadFile(dir + "/ErrorLog.txt"), "Start new log...\na\nNULL");
}

TEST_F(TempLogDir, ErrorLogDoesNotWriteThroughAPlantedLink) {
  std::string target = dir + "/victim";
  { std::ofstream(target) << "keep"; }
  ASSERT_EQ(symlink(target.c_str(), (dir + "/ErrorLog.txt").c_str()), 0);
  AppendErrorLog("planted\n");
  EXPECT_EQ(ReadFile(target), "keep");
  ResetErrorLog();  // the reset removes the link and starts a real file
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_EQ(ReadFile(dir + "/ErrorLog.txt"), "Start new log...\n");
  std::remove(target.c_str());
}

int quitCalls = 0;
int exitCalls = 0;
double QuitSub() {
  ++quitCalls;
  EndProgram();  // a second end request while the first runs returns here
  return 0.0;
}
const SubNameEntry kQuitTable[] = {{QuitSub, "TVH_ON_QUIT"}, {nullptr, nullptr}};

TEST(ProgramEnd, EndFromQuitCallbackReturnsAndShutdownRunsQuitOnce) {
  // a screen made by earlier tests of this program outlives this shutdown
  OpenGLPrismel* screen = ScreenObject;
  ScreenObject = nullptr;
  endProgramRunning = 0;
  quitCallbackDone = 0;
  SubNameTable = kQuitTable;
  endProgramHooks.exitProcess = [](int code) { exitCalls += code == 0; };
  EndProgram();
  EXPECT_EQ(quitCalls, 1);
  EXPECT_EQ(exitCalls, 1);
  ShutdownRuntime();
  EXPECT_EQ(quitCalls, 1);
  SubNameTable = nullptr;
  endProgramHooks = EndProgramHooks();
  endProgramRunning = 0;
  ScreenObject = screen;
}

int exitCodeSeen = -1;

TEST(ProgramEnd, ExitCodeIsZeroForANormalEndAndNonZeroForAFailedOne) {
  struct Case {
    const char* name;
    void (*end)();
    int exitCode;
  };
  const Case cases[] = {
      {"EndProgram", EndProgram, 0},
      {"the END command", EndCommand, 0},
      {"a fatal runtime error", [] { FatalError(kErrorOutOfBounds); }, kExitFailed},
      {"a failed start", EndProgramFailed, kExitFailed},
  };
  OpenGLPrismel* screen = ScreenObject;
  ScreenObject = nullptr;
  for (const Case& c : cases) {
    endProgramRunning = 0;
    exitCodeSeen = -1;
    endProgramHooks.exitProcess = [](int code) { exitCodeSeen = code; };
    c.end();
    EXPECT_EQ(exitCodeSeen, c.exitCode) << c.name;
  }
  EXPECT_NE(kExitFailed, 0);
  endProgramHooks = EndProgramHooks();
  endProgramRunning = 0;
  ClearErrorCode();
  ScreenObject = screen;
}

}  // namespace
