// The runtime as a program (a probe on the bare runtime, started in a child
// process): it opens its window, logs each start-up stage, presents frames and
// leaves through the end path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output and error
  std::string log;     // ErrorLog.txt
  std::string logPath;
};

// Runs the game with a private temporary directory and the given environment
// changes (an "env" argument list: unsets first, then assignments).
ProgramRun RunGame(const std::string& envChanges, bool withDisplay = true, bool headless = true) {
  ProgramRun run;
  char dir[] = "/tmp/valdremo-startXXXXXX";
  if (!mkdtemp(dir)) return run;
  // the child's leak report would be about the system's GL libraries only
  // a display of its own: windows of other programs would take the focus and
  // pause the game
  std::string display = withDisplay ? "xvfb-run -a -s '-screen 0 640x480x24' " : "";
  run.logPath = std::string(dir) + "/ErrorLog.txt";
  std::string command = "env " + envChanges + (headless ? "" : " -u VALDREMO_HEADLESS_MESSAGES") +
                        " TMPDIR=" + std::string(dir) + (headless ? " VALDREMO_HEADLESS_MESSAGES=1" : "") +
                        " ASAN_OPTIONS=detect_leaks=0 " + display + "'" +
                        VALDREMO_STARTUP_PROBE + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(std::string(dir) + "/ErrorLog.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  run.log = text.str();
  std::remove((std::string(dir) + "/ErrorLog.txt").c_str());
  rmdir(dir);
  return run;
}

// Each line appears in the text, in this order.
void ExpectLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
    at = found + line.size();
  }
}

bool HaveDisplay() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

TEST(ProgramStart, LogsEveryStageAndEndsWithExit) {
  if (!HaveDisplay()) GTEST_SKIP() << "no xvfb-run";
  ProgramRun run = RunGame("");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("exit\n"), std::string::npos) << run.output;
  ExpectLinesInOrder(run.log, {"Start new log...\n", "timer\n", "prsm\n", "prsm init\n", "WIN32 init video\n",
                               "get accurate timer - 1st call\n", "flip - 1st call\n", "BGRA ext supported\n",
                               "Texture size limit: ", "init fbo\n", "2D VP\n", "PSML init [OK]\n", "Cptn\n",
                               "Network\n", "Input\n", "Window mode\n", "Create DXin\n", "reptr\n", "getexe\n",
                               "cd\n", "exepath=curdir= ", "Init Finalized\n", "Shut down TVH\n",
                               "tvh is shut down\n"});
  if (run.log.find("llvmpipe") != std::string::npos || run.output.find("No OpenGL Hardware") != std::string::npos) {
    EXPECT_NE(run.log.find("*** OpenGL Software Emulation - update driver!\n"), std::string::npos);
  }
}

TEST(ProgramStart, LogsTheExtensionsWhenBgraIsMissing) {
  if (!HaveDisplay()) GTEST_SKIP() << "no xvfb-run";
  ProgramRun run = RunGame("MESA_EXTENSION_OVERRIDE=-GL_EXT_bgra");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectLinesInOrder(run.log, {"BGRA ext NOT supported\nGL_", " GL_", "\nTexture size limit: "});
}

TEST(ProgramStart, WithoutADisplayTellsWhyAndEndsCleanly) {
  ProgramRun run = RunGame("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", false);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("The program window cannot be opened."), std::string::npos) << run.output;
  EXPECT_NE(run.log.find("can't open the program window: "), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Init Finalized"), std::string::npos);
  EXPECT_NE(run.output.find("exit\n"), std::string::npos);
}

TEST(ProgramStart, FirstRunWithoutADisplayNamesTheDisplayAndTheLogOnOneLine) {
  // as a user starts it: no headless switch, no display, no desktop session
  ProgramRun run = RunGame("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR", false, false);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const size_t at = run.output.find("The program window cannot be opened. no display");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  EXPECT_NE(line.find("(error log: " + run.logPath + ")"), std::string::npos) << line;
  EXPECT_NE(run.log.find("The program window cannot be opened."), std::string::npos) << run.log;
}

}  // namespace
