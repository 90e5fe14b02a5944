// Stand-in of the game's settings routine and main program: the start-up
// settings, then a few frames of coloured bars before the program ends.
#include <GL/gl.h>

#include "game/game_main.h"
#include "runtime/screen/frame_present.h"
#include "runtime/screen/program_entry.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/values/project_settings.h"
#include "runtime/values/startup_texts.h"

// InitProjectSettings fills the global settings record and the window title, while GameMain draws
// each frame in immediate-mode OpenGL and hands it to ShowScreen, for 30 frames at most. The name
// table holds just its closing null row.
const SubNameEntry GameSubTable[] = {{nullptr, nullptr}};

namespace {

constexpr int kStandInFrames = 30;

void DrawBars(int frame) {
  static const float kColours[][3] = {{0.8f, 0.2f, 0.2f}, {0.2f, 0.7f, 0.2f}, {0.2f, 0.3f, 0.9f}};
  const float barWidth = 160.0f;
  const float shift = static_cast<float>(frame * 8);
  glBegin(GL_QUADS);
  for (int i = 0; i < 3; ++i) {
    glColor3fv(kColours[i]);
    // Bars start 180 apart and move 8 per frame: at frame 0 they start at 40, 220 and 400, and at
    // frame 10 the last one ends at 640.
    float left = 40.0f + shift + i * (barWidth + 20.0f);
    glVertex2f(left, 120.0f);
    glVertex2f(left + barWidth, 120.0f);
    glVertex2f(left + barWidth, 360.0f);
    glVertex2f(left, 360.0f);
  }
  glEnd();
  // The current colour outlives glEnd; left at the last bar's blue, it would tint textures drawn
  // later.
  glColor4f(1, 1, 1, 1);
}

}  // namespace

void InitProjectSettings() {
  // Goes first, so a field not set below holds its default and no earlier value.
  ProjectSettings = ProjectSettingsRecord{};
  ProjectSettings.screenWidth = 640;
  ProjectSettings.screenHeight = 480;
  ProjectSettings.fullscreen = 0;
  ProjectSettings.exclusiveInput = 1;
  ProjectSettings.framesPerSecond = 60;
  ProjectSettings.debug = 0;
  WindowTitleString() = "Valdremo";
}

int GameMain() {
  for (int frame = 0; frame < kStandInFrames && ScreenObject; ++frame) {
    DrawBars(frame);
    ShowScreen();
  }
  return 0;
}
