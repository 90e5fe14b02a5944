// Child processes: a program that cannot start, exit codes and signals, the
// reaping of children nobody waits for, and files that are not handed on.
#include "runtime/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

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

}  // namespace
