// Child processes over posix_spawnp and waitpid. posix_spawnp reports a missing
// program to the caller (fork-then-exec would report it only as exit code 127);
// a program this process waits on is started by fork and exec instead, so that
// it can be tied to this process's life, with a pipe that reports a failed exec.
#include "runtime/platform/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/platform/clock.h"
#include "runtime/platform/cp1252_utf8.h"
#include "runtime/platform/quit_signals.h"

extern char** environ;

namespace platform {
namespace {

// Children started and not yet waited for; reaped without blocking.
std::vector<pid_t> unwaitedChildren;

int64_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

void ReapFinishedChildren() {
  auto ended = [](pid_t pid) {
    int status = 0;
    pid_t result = waitpid(pid, &status, WNOHANG);
    // ECHILD: someone else collected it; it is gone either way
    return result == pid || (result < 0 && errno == ECHILD);
  };
  unwaitedChildren.erase(std::remove_if(unwaitedChildren.begin(), unwaitedChildren.end(), ended),
                         unwaitedChildren.end());
}

namespace {

// The arguments as the program gets them: UTF-8, ended by a null pointer.
struct ArgumentList {
  explicit ArgumentList(const std::vector<std::string>& args) {
    utf8.reserve(args.size());
    for (const std::string& arg : args) utf8.push_back(Cp1252ToUtf8(arg));
    for (std::string& arg : utf8) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
  }
  std::vector<std::string> utf8;
  std::vector<char*> argv;
};

// Starts the program with its standard output on outputFd (-1: unchanged).
pid_t Spawn(const std::vector<std::string>& args, int outputFd) {
  if (args.empty() || args[0].empty()) return -1;
  ArgumentList list(args);
  std::vector<char*>& argv = list.argv;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  // standard streams stay; the window connection, sockets and files do not
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// As Spawn, but the program is ended when this process ends, by a signal too:
// a dialog nobody waits for any more must not stay on the screen.
pid_t SpawnTiedToThisProcess(const std::vector<std::string>& args, int outputFd) {
  if (args.empty() || args[0].empty()) return -1;
  ArgumentList list(args);
  int execErrorPipe[2];
  if (pipe2(execErrorPipe, O_CLOEXEC) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // only async-signal-safe calls from here on
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the parent went before the line above
    if (outputFd >= 0) dup2(outputFd, 1);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvp(list.argv[0], list.argv.data());
    const int error = errno;
    ssize_t ignored = write(execErrorPipe[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(execErrorPipe[1]);
  if (pid < 0) {
    close(execErrorPipe[0]);
    return -1;
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(execErrorPipe[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(execErrorPipe[0]);
  if (got > 0) {
    int status;
    waitpid(pid, &status, 0);
    return -1;
  }
  return pid;
}

}  // namespace

int SpawnProcess(const std::vector<std::string>& args) {
  ReapFinishedChildren();
  pid_t pid = Spawn(args, -1);
  if (pid < 0) return -1;
  unwaitedChildren.push_back(pid);
  return static_cast<int>(pid);
}

namespace {

// How often a wait on a dialog looks for a quit signal: the handler's note
// interrupts nothing, as the signal may reach another thread.
constexpr int kQuitLookMs = 20;
// How long a dialog told to end may take before it is killed.
constexpr int kDialogEndGraceMs = 300;

// Ends the dialog a quit signal made pointless: asked first, then killed once
// the grace has passed on the clock (a test's virtual one among them).
void EndDialog(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  for (const double killAt = MonotonicNowMs() + kDialogEndGraceMs; MonotonicNowMs() < killAt;) {
    if (waitpid(pid, &status, WNOHANG) != 0) return;
    SleepFor(kQuitLookMs);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Reads the dialog's output until it closes it; false when a quit signal came first.
bool ReadUntilClosed(int fd, std::string* utf8) {
  char buffer[4096];
  for (;;) {
    if (QuitSignalArrived()) return false;
    pollfd readable = {fd, POLLIN, 0};
    if (poll(&readable, 1, kQuitLookMs) <= 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      utf8->append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return true;
  }
}

// The dialog's exit code once it has ended; kEndedByQuitSignal when a quit
// signal came first (the dialog is ended then).
int64_t WaitForDialog(pid_t pid) {
  for (;;) {
    if (QuitSignalArrived()) {
      EndDialog(pid);
      return kEndedByQuitSignal;
    }
    int status = 0;
    pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid) return ExitCodeOf(status);
    if (result < 0 && errno != EINTR) return kExitStatusUnknown;
    usleep(kQuitLookMs * 1000);
  }
}

// SIGCHLD at its default while it lives. Ignored (as a launcher may hand it
// on), the kernel collects ended children itself, so that a dialog's exit code
// is lost, and the dialog program would inherit it.
class ChildSignalAtDefault {
 public:
  ChildSignalAtDefault() {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGCHLD, &fallback, &kept_);
  }
  ~ChildSignalAtDefault() { sigaction(SIGCHLD, &kept_, nullptr); }
  ChildSignalAtDefault(const ChildSignalAtDefault&) = delete;
  ChildSignalAtDefault& operator=(const ChildSignalAtDefault&) = delete;

 private:
  struct sigaction kept_ = {};
};

}  // namespace

int64_t RunCapturingOutput(const std::vector<std::string>& args, std::string* output) {
  output->clear();
  if (QuitSignalArrived()) return kEndedByQuitSignal;
  ChildSignalAtDefault childSignal;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  pid_t pid = SpawnTiedToThisProcess(args, pipeFds[1]);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return -1;
  }
  std::string utf8;
  const bool closed = ReadUntilClosed(pipeFds[0], &utf8);
  close(pipeFds[0]);
  if (!closed) {
    EndDialog(pid);
    return kEndedByQuitSignal;
  }
  *output = Utf8ToCp1252(utf8);
  return WaitForDialog(pid);
}

int64_t WaitForProcess(int pid) {
  auto known = std::find(unwaitedChildren.begin(), unwaitedChildren.end(), static_cast<pid_t>(pid));
  if (known != unwaitedChildren.end()) unwaitedChildren.erase(known);
  int status = 0;
  for (;;) {
    pid_t result = waitpid(static_cast<pid_t>(pid), &status, 0);
    if (result == pid) return ExitCodeOf(status);
    if (result < 0 && errno == EINTR) continue;
    return -1;
  }
}

bool OpenWithDesktopShell(const std::string& target) {
  return SpawnProcess({"xdg-open", target}) >= 0;
}

}  // namespace platform
