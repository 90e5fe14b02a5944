// SIGTERM and SIGINT under the runtime's own handler: noted, each taken once as
// a close request, and the end of a forked copy that runs no program of its own
// (as a window library's box). In a child process, as the note stays for good.
#include "runtime/platform/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum Outcome { kAsExpected, kNotedBefore, kNotNoted, kNotTakenOnce, kCopyLived };

Outcome SignalTheProgramAndACopy() {
  platform::WatchQuitSignals();
  if (platform::QuitSignalArrived() || platform::TakeQuitSignal()) return kNotedBefore;
  for (int signalNumber : {SIGTERM, SIGINT}) {
    raise(signalNumber);
    if (!platform::QuitSignalArrived()) return kNotNoted;
    if (!platform::TakeQuitSignal() || platform::TakeQuitSignal()) return kNotTakenOnce;
  }
  const pid_t copy = fork();
  if (copy == 0) {
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  waitpid(copy, &status, 0);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) return kCopyLived;
  return kAsExpected;
}

TEST(QuitSignalsDeathTest, NotedInTheProgramAndEndingAForkedCopy) {
  EXPECT_EXIT(_exit(SignalTheProgramAndACopy()), testing::ExitedWithCode(kAsExpected), "");
}

}  // namespace
