// A program on the bare runtime for the start-up tests: the game's settings,
// a few presented frames, then the one end path.
#include "runtime/screen/frame_present.h"
#include "runtime/screen/program_entry.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/values/project_settings.h"
#include "runtime/values/startup_texts.h"

void InitProjectSettings() {
  ProjectSettings = ProjectSettingsRecord{};
  WindowTitleString() = "Valdremo";
}

int GameMain() {
  for (int frame = 0; frame < 30 && ScreenObject; ++frame) ShowScreen();
  return 0;
}

int main(int argc, char** argv) { return RuntimeMain(argc, argv, kShowDefault); }
