// Child processes: a program that cannot start, exit codes and signals, the
// reaping of children nobody waits for, and files that are not handed on.
#include "runtime/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/platform/quit_signals.h"

namespace {

TEST(ProcessTest, MissingProgramIsNotStarted) {
  EXPECT_EQ(platform::SpawnProcess({"valdremo-no-such-program"}), -1);
  EXPECT_EQ(platform::SpawnProcess({}), -1);
  EXPECT_EQ(platform::SpawnProcess({"/etc/hostname"}), -1);  // not executable
}

TEST(ProcessTest, WaitGivesExitCodeOrSignal) {
  struct Case {
    const char* script;
    int64_t code;
  } cases[] = {{"exit 0", 0}, {"exit 5", 5}, {"kill -9 $$", 128 + 9}};
  for (const Case& c : cases) {
    int pid = platform::SpawnProcess({"sh", "-c", c.script});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(platform::WaitForProcess(pid), c.code) << c.script;
  }
}

TEST(ProcessTest, ChildrenNotWaitedForAreReaped) {
  int pid = platform::SpawnProcess({"true"});
  ASSERT_GT(pid, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::ReapFinishedChildren();
    // once reaped, the pid is no child of ours any more
    gone = waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
  }
  EXPECT_TRUE(gone);
}

TEST(ProcessTest, OpenFilesAreNotHandedOn) {
  int fd = open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(fd, 3);
  std::string script = "test -e /proc/self/fd/" + std::to_string(fd);
  int pid = platform::SpawnProcess({"sh", "-c", script});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::WaitForProcess(pid), 1);
  close(fd);
}

// State letter of a process from /proc ('Z' for a zombie), or 0 when it is gone.
char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

TEST(ProcessTest, ProgramWaitedOnEndsWhenThisProcessIsKilled) {
  const std::string pidFile = "/tmp/valdremo_tied_child_" + std::to_string(getpid());
  std::remove(pidFile.c_str());
  pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    std::string output;
    platform::RunCapturingOutput({"sh", "-c", "echo $$ > " + pidFile + "; exec sleep 30"}, &output);
    _exit(0);
  }
  int dialog = 0;
  for (int i = 0; i < 500 && dialog == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(pidFile) >> dialog;
  }
  ASSERT_GT(dialog, 0);
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  char state = 'S';
  for (int i = 0; i < 300 && state != 0 && state != 'Z'; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = ProcessState(dialog);
  }
  EXPECT_TRUE(state == 0 || state == 'Z') << "the dialog still runs as " << dialog;
  if (state != 0 && state != 'Z') kill(dialog, SIGKILL);
  std::remove(pidFile.c_str());
}

TEST(ProcessTest, ProgramWaitedOnThatCannotStartGivesMinusOne) {
  std::string output = "old";
  EXPECT_EQ(platform::RunCapturingOutput({"valdremo-no-such-program"}, &output), -1);
  EXPECT_EQ(output, "");
  EXPECT_EQ(platform::RunCapturingOutput({"sh", "-c", "printf 'a\\303\\244'"}, &output), 0);
  EXPECT_EQ(output, "a\xE4");
}

// A program whose end someone else collected (here another thread waiting for
// any child) ran all the same: its exit code is unknown, which is not "could
// not be started".
TEST(ProcessTest, ProgramWaitedOnWhoseEndAnotherCollectedRanWithAnUnknownExitCode) {
  std::atomic<bool> stop{false};
  std::atomic<pid_t> collected{0};
  std::thread collector([&] {
    while (!stop && collected == 0) {
      const pid_t pid = waitpid(-1, nullptr, WNOHANG);
      if (pid > 0) collected = pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // the shell ends at once; what it left behind keeps the output open for a
  // second, while the other thread collects the shell
  std::string output;
  const int64_t result = platform::RunCapturingOutput({"sh", "-c", "(sleep 1; echo late) & exit 0"}, &output);
  stop = true;
  collector.join();
  ASSERT_GT(collected.load(), 0) << "the other thread collected the shell";
  EXPECT_EQ(result, platform::kExitStatusUnknown);
  EXPECT_EQ(output, "late\n");
}

// A dialog waited on ends within moments of a quit signal, however it takes
// the signal's TERM and whether or not it still holds its output open; the
// signal reaches another thread of this process, as it may in the program
// (sound, network), so the waits must look for it on their own. Each dialog
// would otherwise go on for ten seconds and then leave a file behind.
TEST(ProcessTest, DialogWaitedOnEndsOnAQuitSignalThatAnotherThreadTakes) {
  platform::WatchQuitSignals();
  char dirTemplate[] = "/tmp/valdremo-dialogXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const struct Case {
    const char* what;
    const char* beforeTheSignal;
  } cases[] = {
      {"keeps its output open and ends on TERM", ""},
      {"keeps its output open and ignores TERM", "trap '' TERM; "},
      {"closes its output and then ignores TERM", "exec >&-; trap '' TERM; sleep 0.5; "},
  };
  // the signal goes to the one thread that does not block it
  std::atomic<bool> stop{false};
  std::thread taker([&] {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  sigset_t quit, kept;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit, &kept);
  // the grace a dialog told to end gets passes on a clock of the test's, so
  // that the verdict does not hang on how busy the machine is
  platform::VirtualClock clock;
  clock.Install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pidFile = dir + "/dialog.pid", doneFile = dir + "/done";
    std::remove(pidFile.c_str());
    std::remove(doneFile.c_str());
    const std::string script = std::string("echo $$ > ") + pidFile + "; " + c.beforeTheSignal +
                               "kill -TERM $PPID; i=0; while [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done; touch " +
                               doneFile;
    std::string output;
    const double start = clock.NowMs();
    EXPECT_EQ(platform::RunCapturingOutput({"sh", "-c", script}, &output), platform::kEndedByQuitSignal);
    EXPECT_LE(clock.NowMs() - start, 1000.0) << "ended only after a long grace";
    EXPECT_TRUE(platform::QuitSignalArrived());
    int dialog = 0;
    std::ifstream(pidFile) >> dialog;
    ASSERT_GT(dialog, 0);
    EXPECT_EQ(ProcessState(dialog), 0) << "the dialog still runs";
    struct stat info;
    EXPECT_NE(stat(doneFile.c_str(), &info), 0) << "the dialog ran to its end";
    platform::ForgetQuitSignals();
  }
  clock.Uninstall();
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  stop = true;
  taker.join();
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A launcher may hand the program SIGCHLD ignored: a dialog runs with it at its
// default, so that its exit code is learned, and the program gets it back
// ignored as it was.
TEST(ProcessTest, DialogRunsWithChildSignalAtDefaultAndTheInheritedOneIsPutBack) {
  struct sigaction ignored = {}, kept = {}, after = {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(SIGCHLD, &ignored, &kept);
  std::string output;
  EXPECT_EQ(platform::RunCapturingOutput({"sh", "-c", "exit 3"}, &output), 3);
  sigaction(SIGCHLD, nullptr, &after);
  sigaction(SIGCHLD, &kept, nullptr);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// After a quit signal no dialog is started at all: one that came up would only
// flash before it is ended. Each fork of this process is counted.
int forks = 0;
TEST(ProcessTest, NoDialogIsStartedAfterAQuitSignal) {
  static const bool counting = pthread_atfork([] { ++forks; }, nullptr, nullptr) == 0;
  ASSERT_TRUE(counting);
  std::string output;
  const int forksBefore = forks;
  EXPECT_EQ(platform::RunCapturingOutput({"sh", "-c", "exit 0"}, &output), 0);
  ASSERT_GT(forks, forksBefore) << "a dialog's start is counted";
  platform::WatchQuitSignals();
  raise(SIGTERM);
  const int forksAfterTheSignal = forks;
  EXPECT_EQ(platform::RunCapturingOutput({"sh", "-c", "exit 0"}, &output), platform::kEndedByQuitSignal);
  EXPECT_EQ(forks, forksAfterTheSignal) << "a dialog was started";
  platform::ForgetQuitSignals();
}

}  // namespace
