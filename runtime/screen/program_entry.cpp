// The program entry over RuntimeStartup and EndProgram; the program's settings
// and main routine are reached through the hook index (programHooks).
#include "runtime/screen/program_entry.h"

#include "runtime/screen/runtime_startup.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/hook_index.h"
#include "runtime/values/startup_texts.h"

namespace {

void AppendQuoted(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // backslashes before a quote are doubled, and the quote escaped
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');  // before the closing quote
  line += '"';
}

void ClearErrorState() {
  ErrorState.errorLine = 0;
  ErrorState.errorCode = 0;
  ErrorState.currentLine = 0;
}

void InitProgramSettings() {
  if (programHooks.initProjectSettings) programHooks.initProjectSettings();
}

}  // namespace

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    AppendQuoted(line, argv[i] ? argv[i] : "");
  }
  return line;
}

int RuntimeEntryNoMain(int, char**) {
  InitProgramSettings();
  RuntimeStartup(kShowNormal, WindowTitleString().c_str());
  ClearErrorState();
  return 1;
}

int RuntimeMain(int argc, char** argv, int showState) {
  SetCommandLineText(JoinCommandLine(argc, argv).c_str());
  InitProgramSettings();
  RuntimeStartup(showState, WindowTitleString().c_str());
  ClearErrorState();
  // a main routine that returns says how it went: anything but 0 is a failure,
  // and the process says so with its exit code
  const int result = programHooks.gameMain ? programHooks.gameMain() : 0;
  if (result != 0) EndProgramFailed();
  EndProgram();
  return result;
}

