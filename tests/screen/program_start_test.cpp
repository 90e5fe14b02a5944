// The runtime as a program (a probe on the bare runtime, started in a child
// process): it opens its window, logs each start-up stage, presents frames and
// leaves through the end path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/window.h"

namespace {

// An X server of the test's own. It takes the first free display number
// itself, so servers started side by side never race for one (as those of
// xvfb-run -a do), and a test can take it away.
struct OwnXServer {
  pid_t pid = -1;
  std::string display;  // ":n"
};

// With ownGroup the server leads a process group of its own, which the
// program can join, as a terminal's job holds xvfb-run's server and the program.
OwnXServer StartXServer(bool ownGroup = false) {
  OwnXServer server;
  int ready[2];
  if (pipe(ready) != 0) return server;
  server.pid = fork();
  if (server.pid == 0) {
    if (ownGroup) setpgid(0, 0);
    close(ready[0]);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  // The server writes its display number once it takes connections, and the
  // line's end in a write of its own. It dies when that second write finds the
  // pipe closed, and the next server takes its number: the line is read whole.
  std::string line;
  char got = 0;
  while (server.pid > 0 && line.size() < 16 && read(ready[0], &got, 1) == 1 && got != '\n') line += got;
  close(ready[0]);
  if (got == '\n' && !line.empty()) server.display = ":" + line;
  return server;
}

// Ends a server so that it takes its lock file and socket with it: a stale
// pair left by a killed server can mislead a server starting beside it.
void StopXServer(const OwnXServer& server) {
  kill(server.pid, SIGTERM);
  for (int waited = 0; waited < 40; ++waited) {
    if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) return;
    usleep(50 * 1000);
  }
  kill(server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
}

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
  // a display of its own: windows of other programs would take the focus and
  // pause the game
  OwnXServer server;
  if (withDisplay) {
    server = StartXServer();
    if (server.display.empty()) return run;
  }
  const std::string display = withDisplay ? " DISPLAY=" + server.display : "";
  run.logPath = std::string(dir) + "/ErrorLog.txt";
  // the child's leak report would be about the system's GL libraries only
  std::string command = std::string("env") + (headless ? "" : " -u VALDREMO_HEADLESS_MESSAGES") + " " + envChanges +
                        " TMPDIR=" + std::string(dir) + (headless ? " VALDREMO_HEADLESS_MESSAGES=1" : "") +
                        display + " ASAN_OPTIONS=detect_leaks=0 '" + VALDREMO_STARTUP_PROBE + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t got; pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  int status = pipe ? pclose(pipe) : -1;
  if (withDisplay) StopXServer(server);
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

// The virtual screens these tests start come with the project's packages.
void ExpectXvfb() {
  ASSERT_EQ(std::system("command -v Xvfb >/dev/null 2>&1"), 0) << "no Xvfb: bash scripts/install-deps.sh installs it";
}

TEST(ProgramStart, LogsEveryStageAndEndsWithExit) {
  ExpectXvfb();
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

// What the main routine returns reaches the exit code through the one end path:
// 0 a normal end, anything else a failed one.
TEST(ProgramStart, MainRoutineResultBecomesTheExitCode) {
  ExpectXvfb();
  struct Case {
    const char* result;
    int exitCode;
  } const cases[] = {{"0", 0}, {"3", 1}, {"-1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ProgramRun run = RunGame(std::string("VALDREMO_PROBE_FRAMES=2 VALDREMO_PROBE_RESULT=") + c.result);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find("exit\n"), std::string::npos) << run.output;
    EXPECT_NE(run.log.find("tvh is shut down\n"), std::string::npos) << run.log;
  }
}

TEST(ProgramStart, LogsTheExtensionsWhenBgraIsMissing) {
  ExpectXvfb();
  ProgramRun run = RunGame("MESA_EXTENSION_OVERRIDE=-GL_EXT_bgra");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectLinesInOrder(run.log, {"BGRA ext NOT supported\nGL_", " GL_", "\nTexture size limit: "});
}

TEST(ProgramStart, WithoutADisplayTellsWhyAndEndsAsAFailedStart) {
  ProgramRun run = RunGame("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", false);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("The program window cannot be opened."), std::string::npos) << run.output;
  EXPECT_NE(run.log.find("can't open the program window: "), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Init Finalized"), std::string::npos);
  EXPECT_NE(run.output.find("exit\n"), std::string::npos);
}

TEST(ProgramStart, FirstRunWithoutADisplayNamesTheDisplayAndTheLogOnOneLine) {
  // as a user starts it: no headless switch, no display, no desktop session
  ProgramRun run = RunGame("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR", false, false);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const size_t at = run.output.find("The program window cannot be opened. no display");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  EXPECT_NE(line.find("(error log: " + run.logPath + ")"), std::string::npos) << line;
  EXPECT_NE(run.log.find("The program window cannot be opened."), std::string::npos) << run.log;
}

TEST(ProgramStart, EntryWithoutMainStartsTheRuntimeAndLeavesTheRestToItsCaller) {
  ExpectXvfb();
  ProgramRun run = RunGame("VALDREMO_PROBE_ENTRY=nomain");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // the error state cleared, no command line kept, the window up and the
  // caller running its own frames afterwards
  EXPECT_NE(run.output.find("entry 1, error state 0 0 0, command line \"\", window open\n"), std::string::npos)
      << run.output;
  ExpectLinesInOrder(run.log, {"Start new log...\n", "Cptn\n", "Init Finalized\n", "Shut down TVH\n"});
}

TEST(ProgramStart, SoundThatCannotOpenIsLoggedOnceAndTheLibraryKeepsQuiet) {
  ExpectXvfb();
  // a device ALSA does not know fails as a machine without a sound card does
  ProgramRun run = RunGame("SDL_AUDIODRIVER=alsa AUDIODEV=valdremo_no_such_device");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("ALSA"), std::string::npos) << run.output;
  const size_t at = run.log.find("sound is off: ");
  ASSERT_NE(at, std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("sound is off: ", at + 1), std::string::npos) << run.log;
  EXPECT_LT(at, run.log.find("Init Finalized\n"));
}

// --- a display that goes away under the running program ---

// Waits up to seconds for the child to end; its wait status, or -1 when it did not.
int WaitForExit(pid_t pid, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.05) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(50000);
  }
  return -1;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The probe on display in a child that runs until it is ended, its output in
// dir/output.txt and its temporary files in dir; the variables named set (a
// null value unsets one). Its process id.
// processGroup > 0: the probe joins that group. childSignalIgnored: it starts
// with SIGCHLD ignored, as a launcher that ignores it hands it on.
struct ProbeStart {
  pid_t processGroup = 0;
  bool childSignalIgnored = false;
};

pid_t StartProbeUntilEnded(const std::string& display, const std::string& dir,
                           const std::vector<std::pair<const char*, const char*>>& variables,
                           ProbeStart how = {}) {
  pid_t program = fork();
  if (program != 0) return program;
  if (how.processGroup > 0) setpgid(0, how.processGroup);
  if (how.childSignalIgnored) signal(SIGCHLD, SIG_IGN);
  int output = open((dir + "/output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(output, 1);
  dup2(output, 2);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("TMPDIR", dir.c_str(), 1);
  setenv("VALDREMO_PROBE_FRAMES", "0", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  for (const auto& [name, value] : variables) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  execl(VALDREMO_STARTUP_PROBE, VALDREMO_STARTUP_PROBE, static_cast<char*>(nullptr));
  _exit(127);
}

struct LostDisplayRun {
  std::string display;
  bool started = false;  // up and running on its display when the display went
  int status = -1;       // wait status; -1: still running long after
  std::string log, logPath, output;
};

enum class DisplayGoes {
  kServerKilled,            // the server alone, killed
  kWithTheProgramOnSigint,  // SIGINT to the server and the program in one go, as Ctrl+C in a terminal
  kWindowDestroyed,         // the server stays; another program destroys the window
  kDuringItsOwnEnd,         // the server killed once the program's own end began
};

// Starts the probe on an X server of its own, takes the server away once the
// probe runs its frames, and waits for the probe to end. end: the probe's
// VALDREMO_PROBE_END, or null for an end at its own pace.
LostDisplayRun RunAndTakeTheDisplayAway(DisplayGoes how = DisplayGoes::kServerKilled, const char* end = nullptr) {
  LostDisplayRun run;
  char dirTemplate[] = "/tmp/valdremo-lostXXXXXX";
  if (!mkdtemp(dirTemplate)) return run;
  const std::string dir = dirTemplate;
  run.logPath = dir + "/ErrorLog.txt";
  const bool together = how == DisplayGoes::kWithTheProgramOnSigint;
  OwnXServer server = StartXServer(together);
  run.display = server.display;
  if (server.display.empty()) return run;
  const bool ownEnd = how == DisplayGoes::kDuringItsOwnEnd;
  pid_t program = StartProbeUntilEnded(server.display, dir,
                                       {{"VALDREMO_HEADLESS_MESSAGES", "1"},
                                        {"VALDREMO_PROBE_END", end},
                                        {"VALDREMO_PROBE_FRAMES", ownEnd ? "5" : "0"}},
                                       {together ? server.pid : 0});
  const char* const running = ownEnd ? "the probe's end began" : "Init Finalized";
  for (int wait = 0; wait < 1200 && run.status == -1; ++wait) {
    if (ReadText(run.logPath).find(running) != std::string::npos) {
      run.started = true;
      break;
    }
    run.status = WaitForExit(program, 0.05);
  }
  if (how == DisplayGoes::kWindowDestroyed) {
    const std::string close = "DISPLAY=" + server.display + " xdotool search --name '^Valdremo$' windowclose";
    EXPECT_EQ(std::system(close.c_str()), 0) << close;
  } else {
    kill(together ? -server.pid : server.pid, together ? SIGINT : SIGKILL);
    waitpid(server.pid, nullptr, 0);
  }
  // a hung end is cut short after 10 s of standing still; the margin is for a
  // loaded machine
  if (run.status == -1) run.status = WaitForExit(program, 60.0);
  if (run.status == -1) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
  }
  if (how == DisplayGoes::kWindowDestroyed) StopXServer(server);
  run.log = ReadText(run.logPath);
  run.output = ReadText(dir + "/output.txt");
  std::system(("rm -rf '" + dir + "'").c_str());
  return run;
}

// The end after the lost display is the program's own end path, run to its
// last line: the runtime released ("tvh is shut down"), "exit", exit code 1. An
// end cut short (the end touched the display again, or hung) exits 2 instead.
TEST(ProgramStart, LosingItsDisplayEndsTheProgramCleanlyWithALogLine) {
  ExpectXvfb();
  LostDisplayRun run = RunAndTakeTheDisplayAway();
  ASSERT_TRUE(run.started) << run.display << "\n" << run.log << run.output;
  ASSERT_NE(run.status, -1) << "still running after its display went away\n" << run.output;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status << "\n" << run.output;
  const std::string line = "the display is gone: the connection to the X server " + run.display + " broke\n";
  ExpectLinesInOrder(run.log, {line, "Shut down TVH\n", "tvh is shut down\n"});
  const std::string said = "Valdremo: " + line.substr(0, line.size() - 1) + " (error log: " + run.logPath + ")\n";
  ExpectLinesInOrder(run.output, {said, "exit\n"});
}

// A window destroyed by another program (xdotool windowclose), the display
// still there, ends the program as a lost display does: one line, the end's
// lines in the log, exit code 1, and no report of the window library's.
TEST(ProgramStart, WindowDestroyedByAnotherProgramEndsItAsALostDisplay) {
  ExpectXvfb();
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "no xdotool: bash scripts/install-deps.sh installs it";
  LostDisplayRun run = RunAndTakeTheDisplayAway(DisplayGoes::kWindowDestroyed);
  ASSERT_TRUE(run.started) << run.display << "\n" << run.log << run.output;
  ASSERT_NE(run.status, -1) << "still running after its window went away\n" << run.output;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status << "\n" << run.output;
  const std::string line = "the window is gone: another program destroyed it\n";
  ExpectLinesInOrder(run.log, {line, "Shut down TVH\n", "tvh is shut down\n"});
  const std::string said = "Valdremo: " + line.substr(0, line.size() - 1) + " (error log: " + run.logPath + ")\n";
  ExpectLinesInOrder(run.output, {said, "exit\n"});
  EXPECT_EQ(run.output.find("X Error"), std::string::npos) << run.output;
}

// Ctrl+C in the terminal of an X server started for the program (xvfb-run)
// reaches both: the signal came first, so the program ends as asked, exit
// code 0, whenever it finds the display gone, also during its end.
TEST(ProgramStart, QuitSignalWithItsDisplayGoingEndsTheProgramAsAQuit) {
  ExpectXvfb();
  for (int round = 0; round < 3; ++round) {
    LostDisplayRun run = RunAndTakeTheDisplayAway(DisplayGoes::kWithTheProgramOnSigint);
    ASSERT_TRUE(run.started) << run.display << "\n" << run.log << run.output;
    ASSERT_NE(run.status, -1) << "still running after the signal\n" << run.output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    EXPECT_EQ(run.output.find("the display is gone"), std::string::npos) << run.output;
  }
}

// An end that stands still for seconds after the display went, as on a machine
// too busy to end it quickly, still ends as it began: 1 after the lost display,
// 0 after a quit signal or when the program's own end was under way. Only an
// end that hangs is cut short, with 2.
TEST(ProgramStart, SlowEndAfterTheDisplayWentKeepsItsCodeAndOnlyAHungEndIsCutShort) {
  ExpectXvfb();
  const struct Case {
    const char* what;
    DisplayGoes how;
    const char* end;
    int exitCode;
  } cases[] = {
      {"server killed", DisplayGoes::kServerKilled, "slow", 1},
      {"SIGINT to the server and the program", DisplayGoes::kWithTheProgramOnSigint, "slow", 0},
      {"server killed in the program's own end", DisplayGoes::kDuringItsOwnEnd, "slow", 0},
      {"server killed, the end hangs", DisplayGoes::kServerKilled, "hang", platform::kDisplayLostCutShortExitCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LostDisplayRun run = RunAndTakeTheDisplayAway(c.how, c.end);
    ASSERT_TRUE(run.started) << run.display << "\n" << run.log << run.output;
    ASSERT_NE(run.status, -1) << "still running long after its display went away\n" << run.output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.exitCode) << run.status << "\n" << run.output;
    const bool cutShort = run.output.find("cut short") != std::string::npos;
    EXPECT_EQ(cutShort, c.exitCode == platform::kDisplayLostCutShortExitCode) << run.output;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.output.find("the display is gone"), std::string::npos) << run.output;
    }
  }
}

// --- boxes through the desktop's dialog program ---

// Stands in for the desktop's dialog program: notes each call, a line with
// its first argument (the kind of box) and whether the program that started
// it ignores SIGCHLD meanwhile, in the file STANDIN_CALLS names, and is closed
// with its button. (The shell resets SIGCHLD for itself: its own tells nothing.)
constexpr char kCountingStandIn[] =
    "#!/bin/sh\n"
    "ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$PPID/status)\n"
    "if [ $((0x$ignored & 0x10000)) -ne 0 ]; then echo \"$1 with SIGCHLD ignored\"; else echo \"$1\"; fi >> \"$STANDIN_CALLS\"\n"
    "exit 0\n";

// A folder of its own with the counting stand-in in bin/.
std::string FolderWithCountingStandIn() {
  char dirTemplate[] = "/tmp/valdremo-boxesXXXXXX";
  if (!mkdtemp(dirTemplate)) return "";
  const std::string dir = dirTemplate;
  mkdir((dir + "/bin").c_str(), 0700);
  std::ofstream(dir + "/bin/zenity") << kCountingStandIn;
  chmod((dir + "/bin/zenity").c_str(), 0700);
  return dir;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Started with SIGCHLD ignored, the program runs its box with SIGCHLD at its
// default and learns how it ended: the software renderer's warning is shown
// once, in the dialog program, and not again in the window library's box or on
// standard error.
TEST(ProgramStart, BoxIsShownOnceWhenStartedWithChildSignalIgnored) {
  ExpectXvfb();
  const std::string dir = FolderWithCountingStandIn();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/bin:" + std::getenv("PATH");
  const std::string callsPath = dir + "/calls.txt";
  OwnXServer server = StartXServer();
  ASSERT_FALSE(server.display.empty());
  pid_t program = StartProbeUntilEnded(server.display, dir,
                                       {{"VALDREMO_HEADLESS_MESSAGES", nullptr},
                                        {"PATH", path.c_str()},
                                        {"STANDIN_CALLS", callsPath.c_str()}},
                                       {0, true});
  int status = -1;
  bool started = false;
  for (int wait = 0; wait < 1200 && status == -1 && !started; ++wait) {
    started = ReadText(dir + "/ErrorLog.txt").find("Init Finalized") != std::string::npos;
    if (!started) status = WaitForExit(program, 0.05);
  }
  if (status == -1) {
    kill(program, SIGTERM);
    status = WaitForExit(program, 20.0);
  }
  if (status == -1) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
  }
  StopXServer(server);
  const std::string output = ReadText(dir + "/output.txt");
  const std::string calls = ReadText(callsPath);
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_TRUE(started) << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
  const std::vector<std::string> boxes = Lines(calls);
  ASSERT_EQ(boxes.size(), 1u) << calls;
  EXPECT_EQ(boxes[0], "--warning") << calls;
  EXPECT_EQ(output.find("No OpenGL Hardware Drivers:"), std::string::npos) << "written out as unshown too\n" << output;
}

// A display that is named but takes no connection: no dialog program is
// started on it, and no library adds its complaints, so that the program's own
// line on standard error is the only one: in a desktop session, and without
// one (no XDG_RUNTIME_DIR, where the Wayland library tried next complains).
TEST(ProgramStart, UnreachableDisplayStartsNoDialogProgramAndSaysOneLine) {
  for (const bool session : {true, false}) {
    SCOPED_TRACE(session ? "a session's runtime folder" : "no runtime folder");
    const std::string dir = FolderWithCountingStandIn();
    ASSERT_FALSE(dir.empty());
    // far above the numbers X servers take for themselves (from 0, xvfb-run
    // from 99)
    const std::string env = "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=:4077" +
                            (session ? " XDG_RUNTIME_DIR=" + dir : std::string()) + " STANDIN_CALLS=" + dir +
                            "/calls.txt PATH=" + dir + "/bin:" + std::getenv("PATH");
    ProgramRun run = RunGame(env, false, false);
    const std::string calls = ReadText(dir + "/calls.txt");
    std::system(("rm -rf '" + dir + "'").c_str());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(calls, "") << "a dialog program was started";
    std::vector<std::string> said;
    for (const std::string& line : Lines(run.output))
      if (line != "exit") said.push_back(line);
    ASSERT_EQ(said.size(), 1u) << run.output;
    EXPECT_NE(said[0].find("The program window cannot be opened."), std::string::npos) << run.output;
    EXPECT_NE(said[0].find("(error log: " + run.logPath + ")"), std::string::npos) << run.output;
  }
}

// run-game.sh without a display says at once how to run the game on a virtual
// screen, before it installs or builds anything: in a folder of its own that
// holds the script alone, where an install or a build would fail or leave
// build/ behind. A program built before gives its own line, joined to that.
TEST(ProgramStart, RunScriptWithoutADisplaySaysHowToRunHeadlessBeforeItBuilds) {
  for (const bool built : {false, true}) {
    SCOPED_TRACE(built ? "built before" : "never built");
    char dirTemplate[] = "/tmp/valdremo-runXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string root = dirTemplate;
    mkdir((root + "/scripts").c_str(), 0700);
    std::ofstream(root + "/scripts/run-game.sh") << ReadText(VALDREMO_RUN_GAME_SCRIPT);
    if (built) {
      std::system(("mkdir -p '" + root + "/build/release/game'").c_str());
      std::ofstream(root + "/build/release/game/valdremo") << "#!/bin/sh\necho 'Valdremo: the reason' >&2\nexit 1\n";
      chmod((root + "/build/release/game/valdremo").c_str(), 0700);
    }
    const std::string command = "cd '" + root + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER bash " +
                                "scripts/run-game.sh > out.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = ReadText(root + "/out.txt");
    struct stat info;
    const bool buildMade = stat((root + "/build/release/build.ninja").c_str(), &info) == 0 ||
                           (!built && stat((root + "/build").c_str(), &info) == 0);
    std::system(("rm -rf '" + root + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_FALSE(buildMade) << output;
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 1u) << output;
    EXPECT_EQ(lines[0].rfind(built ? "Valdremo: the reason; " : "valdremo: no display", 0), 0u) << output;
    EXPECT_NE(lines[0].find("VALDREMO_HEADLESS_MESSAGES=1 xvfb-run -a"), std::string::npos) << output;
  }
}

// --- a quit signal while a box or a dialog waits for the user ---

// Stands in for the desktop's dialog program: the dialog STANDIN_DIALOG names
// ("--warning", "--file-selection") stays open and sends the program that
// opened it the signal STANDIN_SIGNAL names; any other box is closed at once
// (the error box of a start that found no display among them).
constexpr char kDialogStandIn[] =
    "#!/bin/sh\n"
    "case \" $* \" in *\" $STANDIN_DIALOG \"*) ;; *) exit 0 ;; esac\n"
    "echo $$ > \"$STANDIN_PID_FILE\"\n"
    "kill -s \"$STANDIN_SIGNAL\" \"$PPID\"\n"
    "exec sleep 60\n";

enum class OpenDialog {
  kWarningBox,  // the software renderer's warning
  kFileDialog,  // the file requester
};

struct SignalledRun {
  bool started = false;  // the dialog was up when the signal came
  int status = -1;       // wait status; -1: still running long after
  bool dialogGone = false;
  std::string output;
};

// The probe on an X server of its own, its boxes shown (not headless) by the
// stand-in, which sends the signal while it is open.
SignalledRun RunWithSignalWhileOpen(const char* signalName, OpenDialog dialogKind) {
  SignalledRun run;
  char dirTemplate[] = "/tmp/valdremo-signalXXXXXX";
  if (!mkdtemp(dirTemplate)) return run;
  const std::string dir = dirTemplate;
  const std::string pidFile = dir + "/dialog.pid";
  mkdir((dir + "/bin").c_str(), 0700);
  std::ofstream(dir + "/bin/zenity") << kDialogStandIn;
  chmod((dir + "/bin/zenity").c_str(), 0700);
  OwnXServer server = StartXServer();
  if (server.display.empty()) return run;
  const std::string path = dir + "/bin:" + std::getenv("PATH");
  const bool fileDialog = dialogKind == OpenDialog::kFileDialog;
  pid_t program = StartProbeUntilEnded(server.display, dir,
                                       {{"VALDREMO_HEADLESS_MESSAGES", nullptr},
                                        {"PATH", path.c_str()},
                                        {"STANDIN_SIGNAL", signalName},
                                        {"STANDIN_PID_FILE", pidFile.c_str()},
                                        {"STANDIN_DIALOG", fileDialog ? "--file-selection" : "--warning"},
                                        {"VALDREMO_PROBE_FILE_DIALOG", fileDialog ? "1" : nullptr}});
  int dialog = 0;
  for (int wait = 0; wait < 1200 && !run.started && run.status == -1; ++wait) {
    std::ifstream(pidFile) >> dialog;
    run.started = dialog > 0;
    if (!run.started) run.status = WaitForExit(program, 0.05);
  }
  // the signal may have ended it while the wait above looked at its exit
  if (!run.started) {
    std::ifstream(pidFile) >> dialog;
    run.started = dialog > 0;
  }
  // it ends within a second by design; the margin is for a loaded machine
  if (run.status == -1) run.status = WaitForExit(program, 20.0);
  if (run.status == -1) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
  }
  run.dialogGone = dialog > 0 && kill(dialog, 0) != 0;
  if (dialog > 0) kill(dialog, SIGKILL);
  StopXServer(server);
  run.output = ReadText(dir + "/output.txt");
  std::system(("rm -rf '" + dir + "'").c_str());
  return run;
}

// SIGTERM and SIGINT end the program through its end path with exit code 0,
// as while it runs, also while the software renderer's warning box or the file
// dialog waits for the user; the box or dialog goes with it.
TEST(ProgramStart, QuitSignalWhileABoxOrDialogIsOpenEndsTheProgram) {
  ExpectXvfb();
  const struct Case {
    const char* signalName;
    OpenDialog open;
    const char* what;
  } cases[] = {
      {"TERM", OpenDialog::kWarningBox, "under the warning box"},
      {"INT", OpenDialog::kWarningBox, "under the warning box"},
      {"TERM", OpenDialog::kFileDialog, "under the file dialog"},
      {"INT", OpenDialog::kFileDialog, "under the file dialog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signalName) + " " + c.what);
    SignalledRun run = RunWithSignalWhileOpen(c.signalName, c.open);
    ASSERT_TRUE(run.started) << run.output;
    if (run.status == -1) {
      ADD_FAILURE() << "still running long after the signal\n" << run.output;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    EXPECT_NE(run.output.find("exit\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.dialogGone);
  }
}

}  // namespace
