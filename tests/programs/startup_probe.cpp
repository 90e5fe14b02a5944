// A program on the runtime with its devices for the start-up tests: the game's
// settings, a few presented frames, then the one end path.
//   VALDREMO_PROBE_FRAMES=n    frames before the end (default 30; 0: until ended)
//   VALDREMO_PROBE_RESULT=n    what the main routine returns (default 0)
//   VALDREMO_PROBE_FILE_DIALOG=1  opens the file requester before the frames
//   VALDREMO_PROBE_ENTRY=nomain  starts through the entry without a main routine
//                                and prints what that entry left behind
//   VALDREMO_PROBE_END=slow    the end stands still for 3 s (its TVH_ON_QUIT sleeps),
//                              as on a machine too busy to end it quickly
//   VALDREMO_PROBE_END=hang    the end waits for ever
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/devices/commands.h"
#include "runtime/files/error_log.h"
#include "runtime/screen/commands.h"
#include "runtime/screen/frame_present.h"
#include "runtime/screen/program_entry.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/project_settings.h"
#include "runtime/values/startup_texts.h"

namespace {

void InitProjectSettings() {
  ProjectSettings = ProjectSettingsRecord{};
  WindowTitleString() = "Valdremo";
}

double OnQuit() {
  AppendErrorLog("the probe's end began\n");
  const char* end = std::getenv("VALDREMO_PROBE_END");
  if (end && std::strcmp(end, "slow") == 0) {
    for (unsigned left = 3; left > 0;) left = sleep(left);
  }
  if (end && std::strcmp(end, "hang") == 0) {
    for (;;) pause();
  }
  return 0.0;
}
const SubNameEntry kProbeSubs[] = {{OnQuit, "TVH_ON_QUIT"}, {nullptr, nullptr}};

int GameMain() {
  if (std::getenv("VALDREMO_PROBE_FILE_DIALOG")) FileRequester(1, RtString(""));
  const char* frames = std::getenv("VALDREMO_PROBE_FRAMES");
  const int count = frames ? std::atoi(frames) : 30;
  for (int frame = 0; (count == 0 || frame < count) && ScreenObject; ++frame) ShowScreen();
  const char* result = std::getenv("VALDREMO_PROBE_RESULT");
  return result ? std::atoi(result) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  FillDeviceHooks();
  programHooks.initProjectSettings = InitProjectSettings;
  programHooks.gameMain = GameMain;
  SubNameTable = kProbeSubs;
  const char* entry = std::getenv("VALDREMO_PROBE_ENTRY");
  if (entry && std::strcmp(entry, "nomain") == 0) {
    ErrorState = {3, 7, 12};  // what the entry clears
    const int result = RuntimeEntryNoMain(argc, argv);
    std::printf("entry %d, error state %d %d %d, command line \"%s\", window %s\n", result, ErrorState.errorLine,
                ErrorState.errorCode, ErrorState.currentLine, CommandLineString().c_str(),
                ScreenObject ? "open" : "missing");
    std::fflush(stdout);
    GameMain();
    EndProgram();
  }
  return RuntimeMain(argc, argv, kShowDefault);
}
