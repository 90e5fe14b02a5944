// The end path: the guard against re-entry, the debug end lines, the teardown,
// "exit" and the process exit: 0 for a normal end, kExitFailed for a failed one;
// and the commands that take it (fatal error, end statement, failed assertion).
#include "runtime/values/end_program.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/values/call_by_name.h"
#include "runtime/values/error_state.h"
#include "runtime/values/project_settings.h"

uint8_t endProgramRunning = 0;
int32_t quitCallbackDone = 0;

namespace {

int runningEndExitCode = kExitNormal;

void LogNumberLine(int value) {
  char line[16];
  std::snprintf(line, sizeof line, "%d\n", value);
  endProgramHooks.appendLog(line);
}

void EndProgramWithCode(int exitCode) {
  if (endProgramRunning) return;
  endProgramRunning = 1;
  runningEndExitCode = exitCode;
  if (ProjectSettings.debug != 0 && endProgramHooks.appendLog) {
    endProgramHooks.appendLog("-End On Line\n");
    LogNumberLine(ErrorState.errorCode);
    LogNumberLine(ErrorState.errorLine - 1);
    LogNumberLine(ErrorState.currentLine);
    LogNumberLine(lineMarkerTag);
  }
  ShutdownRuntime();
  if (endProgramHooks.repaintAll) endProgramHooks.repaintAll();
  std::puts("exit");
  std::fflush(stdout);
  if (endProgramHooks.exitProcess) {
    endProgramHooks.exitProcess(exitCode);
    return;
  }
  std::exit(exitCode);
}

}  // namespace

void EndProgram() { EndProgramWithCode(kExitNormal); }

int RunningEndExitCode() { return runningEndExitCode; }

void EndProgramFailed() { EndProgramWithCode(kExitFailed); }

void FatalError(int code) {
  SetErrorCode(code);
  // the END command comes here with code 0: the program's own, normal end
  if (code == kErrorSuccess)
    EndProgram();
  else
    EndProgramFailed();
}

void EndCommand() { FatalError(kErrorSuccess); }

void AssertValue(int value) {
  if (value != 0) return;
  RtString text = "Assertion: Value = " + RtString(value) + "\n";
  DebugOutput(text);
  FatalError(kErrorAssertion);
}

void ShutdownRuntime() {
  if (!quitCallbackDone) {
    quitCallbackDone = 1;
    CallByName("TVH_ON_QUIT");
  }
  if (endProgramHooks.releaseRuntime) endProgramHooks.releaseRuntime();
}
