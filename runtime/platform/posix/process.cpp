// Child processes over posix_spawnp and waitpid. posix_spawnp reports a missing
// program to the caller (fork-then-exec would report it only as exit code 127).
#include "runtime/platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/platform/cp1252_utf8.h"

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

// Starts the program with its standard output on outputFd (-1: unchanged).
pid_t Spawn(const std::vector<std::string>& args, int outputFd) {
  if (args.empty() || args[0].empty()) return -1;
  std::vector<std::string> utf8;
  utf8.reserve(args.size());
  for (const std::string& arg : args) utf8.push_back(Cp1252ToUtf8(arg));
  std::vector<char*> argv;
  argv.reserve(utf8.size() + 1);
  for (std::string& arg : utf8) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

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

}  // namespace

int SpawnProcess(const std::vector<std::string>& args) {
  ReapFinishedChildren();
  pid_t pid = Spawn(args, -1);
  if (pid < 0) return -1;
  unwaitedChildren.push_back(pid);
  return static_cast<int>(pid);
}

int64_t RunCapturingOutput(const std::vector<std::string>& args, std::string* output) {
  output->clear();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  pid_t pid = Spawn(args, pipeFds[1]);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return -1;
  }
  std::string utf8;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) {
      utf8.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeFds[0]);
  *output = Utf8ToCp1252(utf8);
  return WaitForProcess(static_cast<int>(pid));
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
