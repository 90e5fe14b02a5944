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

}  // namespace
