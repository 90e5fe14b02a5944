// Running other programs and the desktop opener. The command line is split
// here and started through platform::SpawnProcess, so a missing program is
// reported as not started rather than as a failing child.
#include "runtime/files/external_programs.h"

#include <cstdlib>
#include <cstring>

#include "runtime/platform/paths.h"
#include "runtime/platform/process.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"


namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The program name: quotes group, backslashes are plain characters.
const char* ReadProgramName(const char* p, std::string* name) {
  bool quoted = false;
  for (; *p && (quoted || !IsBlank(*p)); ++p) {
    if (*p == '"')
      quoted = !quoted;
    else
      *name += *p;
  }
  return p;
}

const char* ReadArgument(const char* p, std::string* arg) {
  bool quoted = false;
  while (*p && (quoted || !IsBlank(*p))) {
    size_t backslashes = 0;
    while (p[backslashes] == '\\') ++backslashes;
    if (p[backslashes] != '"') {
      arg->append(backslashes ? backslashes : 1, backslashes ? '\\' : *p);
      p += backslashes ? backslashes : 1;
      continue;
    }
    arg->append(backslashes / 2, '\\');
    p += backslashes;
    if (backslashes % 2 == 1) {
      *arg += '"';
      ++p;
    } else if (quoted && p[1] == '"') {
      *arg += '"';
      p += 2;
    } else {
      quoted = !quoted;
      ++p;
    }
  }
  return p;
}

double RunProgramWith(RtString& commandLine, double wait, double* exitCode, bool screenSteps) {
  double ignoredCode = 0.0;
  if (!exitCode) exitCode = &ignoredCode;
  *exitCode = 0.0;
  const ScreenModeHooks& hooks = screenModeHooks;
  bool haveScreen = screenSteps && hooks.hasScreen && hooks.hasScreen();
  bool wasFullscreen = haveScreen && hooks.isFullscreen && hooks.isFullscreen();
  if (haveScreen && hooks.applyWindowedMode) hooks.applyWindowedMode();

  double result = 1.0;
  int pid = platform::SpawnProcess(SplitCommandLine(commandLine.c_str()));
  if (pid < 0) {
    result = 0.0;
  } else if (wait != 0.0) {  // NaN counts as non-zero
    int64_t code = platform::WaitForProcess(pid);
    if (code >= 0) *exitCode = static_cast<double>(static_cast<uint32_t>(code));
  }

  if (haveScreen && hooks.activateMainWindow) hooks.activateMainWindow();
  if (wasFullscreen && hooks.recreateFullscreen) hooks.recreateFullscreen();
  return result;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> args;
  if (!commandLine) return args;
  const char* p = SkipBlanks(commandLine);
  if (!*p) return args;
  std::string program;
  p = ReadProgramName(p, &program);
  args.push_back(platform::NormalizeSeparators(program));
  for (p = SkipBlanks(p); *p; p = SkipBlanks(p)) {
    std::string arg;
    p = ReadArgument(p, &arg);
    args.push_back(arg);
  }
  return args;
}

double RunProgram(RtString& commandLine, double wait, double show, double* exitCode) {
  return RunProgramWith(commandLine, wait, exitCode, true);
}

void RunProgramAndEnd(const RtString& commandLine) {
  ShutdownRuntime();
  // The screen object is gone now: its mode steps would reach a released object.
  RtString copy(commandLine);
  double exitCode = 0.0;
  RunProgramWith(copy, 0.0, &exitCode, false);
  if (endProgramHooks.exitProcess) {
    endProgramHooks.exitProcess(0);
    return;
  }
  std::exit(0);
}

void OpenWithShell(const RtString& target) {
  if (IsEndOnEscape()) ShutdownRuntime();
  std::string text(target.c_str());
  // a path written with '\\' is still a path; an address keeps its text
  if (std::strstr(text.c_str(), "://") == nullptr) text = platform::NormalizeSeparators(text);
  platform::OpenWithDesktopShell(text);
  if (IsEndOnEscape()) EndProgram();
}
