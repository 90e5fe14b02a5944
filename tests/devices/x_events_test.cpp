// Real key and pointer events of the X server (sent with xdotool) read through
// the input commands, taps between two polls among them, the hidden pointer
// moved by absolute and relative moves, and the quit keys ending the program
// through the end path, Alt+F4 as one quick stroke too; in a child under a
// screen of its own, so that its window keeps the focus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/devices/commands.h"
#include "runtime/devices/input_state.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/platform/input_devices.h"
#include "runtime/platform/scan_codes.h"
#include "runtime/platform/window.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/frame_present.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/hook_index.h"
#include "runtime/values/project_settings.h"
#include "tests/devices/other_x_window.h"
#include "tests/screen/gl_test_screen.h"

namespace {

constexpr const char kXEventsChild[] = "VALDREMO_X_EVENTS_CHILD";
constexpr const char kTitle[] = "valdremo-x-events";

std::vector<int> exitCodes;

bool Xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

// xdotool's first line of output, "" when it fails.
std::string XdotoolLine(const std::string& arguments) {
  FILE* pipe = popen(("xdotool " + arguments).c_str(), "r");
  if (!pipe) return "";
  char line[64] = {};
  if (!std::fgets(line, sizeof line, pipe)) line[0] = '\0';
  pclose(pipe);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Polls the input for up to 2 s of real time until done().
template <typename Done>
bool PollUntil(OpenGLPrismel* screen, Done done) {
  for (int pass = 0; pass < 200; ++pass) {
    screen->PumpMessages(nullptr);
    PollKeyboard();
    if (done()) return true;
    usleep(10000);
  }
  return false;
}

// The input object on the shown and focused test window; exclusive: the
// pointer hidden and held by the window, read as motion.
void StartInputOnFocusedWindow(OpenGLPrismel* screen, bool exclusive) {
  FillDeviceHooks();
  MainWindowHandle = screen->display.window;
  platform::SetWindowTitle(screen->display.window, kTitle);
  platform::ShowWindow(screen->display.window);
  platform::FocusWindow(screen->display.window);
  ASSERT_TRUE(PollUntil(screen, [&] { return platform::InputWindowActive(screen->display.window); }));
  InputObject = new InputState();
  InputObject->Init(screen->display.window, exclusive);
}

void StopInput() {
  InputObject->Shutdown();
  delete InputObject;
  InputObject = nullptr;
}

TEST(XEventsChild, KeysPointerAndQuitKeys) {
  if (!std::getenv(kXEventsChild)) GTEST_SKIP() << "runs under XEvents.ReachTheInputCommands";
  OpenGLPrismel* screen = gltest::Screen();
  ASSERT_NE(screen, nullptr);
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  StartInputOnFocusedWindow(screen, false);

  ASSERT_TRUE(Xdotool("keydown a"));
  EXPECT_TRUE(PollUntil(screen, [] { return KeyDown(scan::kA) == 1; }));
  ASSERT_TRUE(Xdotool("keyup a"));
  EXPECT_TRUE(PollUntil(screen, [] { return KeyDown(scan::kA) == 0; }));

  ASSERT_TRUE(Xdotool("getwindowfocus mousemove --window %1 123 77 mousedown 1"));
  double x = 0, y = 0, b1 = 0, b2 = 0;
  EXPECT_TRUE(PollUntil(screen, [&] {
    MouseState(&x, &y, &b1, &b2);
    return x == 123 && y == 77 && b1 == 1;
  })) << x << "," << y << " " << b1;
  ASSERT_TRUE(Xdotool("mouseup 1"));

  // a key and a button struck and let go between two polls: down in the one
  // after, up in the next (the pause lets both halves arrive before a poll, so
  // that without the taps kept they would be lost; with them it changes nothing)
  EXPECT_TRUE(PollUntil(screen, [&] {
    MouseState(&x, &y, &b1, &b2);
    return b1 == 0;
  }));
  KeyRefreshCounter = 0;
  ASSERT_TRUE(Xdotool("key F12"));
  usleep(50000);
  EXPECT_TRUE(PollUntil(screen, [] { return KeyDown(scan::kF12) == 1; })) << "a tapped key is read";
  PollKeyboard();
  EXPECT_EQ(KeyDown(scan::kF12), 0) << "and up in the next poll";
  ASSERT_TRUE(Xdotool("click 1"));
  usleep(50000);
  EXPECT_TRUE(PollUntil(screen, [&] {
    MouseState(&x, &y, &b1, &b2);
    return b1 == 1;
  })) << "a click is read";
  PollKeyboard();
  MouseState(&x, &y, &b1, &b2);
  EXPECT_EQ(b1, 0) << "and up in the next poll";

  endProgramHooks = EndProgramHooks{};
  endProgramHooks.exitProcess = [](int code) { exitCodes.push_back(code); };
  quitCallbackDone = 1;
  endOnEscapeFlag = 1;
  struct Case {
    const char* keys;
    bool ends;
  } cases[] = {{"Escape", true}, {"Alt_L F4", true}, {"F4", false}, {"Alt_L", false}};
  for (const Case& c : cases) {
    exitCodes.clear();
    endProgramRunning = 0;
    ASSERT_TRUE(Xdotool(std::string("keydown ") + c.keys));
    usleep(100000);
    PollUntil(screen, [] { return false; });
    ShowScreen();
    EXPECT_EQ(exitCodes, c.ends ? std::vector<int>{0} : std::vector<int>{}) << c.keys;
    ASSERT_TRUE(Xdotool(std::string("keyup ") + c.keys));
    EXPECT_TRUE(PollUntil(screen, [] {
      return KeyDown(scan::kF4) == 0 && KeyDown(scan::kEscape) == 0 && KeyDown(scan::kLeftAlt) == 0;
    })) << c.keys;
  }
  // Alt+F4 struck as one quick stroke, read by polls before the frame's own:
  // the frame still ends the program
  exitCodes.clear();
  endProgramRunning = 0;
  ASSERT_TRUE(Xdotool("key Alt_L+F4"));
  usleep(100000);
  PollUntil(screen, [] { return false; });
  ShowScreen();
  EXPECT_EQ(exitCodes, std::vector<int>{0}) << "Alt+F4 as one stroke";
  StopInput();
  clock.Uninstall();
}

// The game paused without the focus, as its frame call pauses it, while a
// plain window of the same X server holds the focus: a click on the game's
// window, a key and its character sent to it, and the focus given back, each
// while the pause loop runs. Nothing of it is read when the focus is back; a
// button pressed on the window and a Shift pressed meanwhile and still held
// read as held.
TEST(XEventsChild, StrokesForAnotherWindowDoNotActWhenTheFocusComesBack) {
  if (!std::getenv(kXEventsChild)) GTEST_SKIP() << "runs under XEvents.StrokesWithoutTheFocusAreDropped";
  OpenGLPrismel* screen = gltest::Screen();
  ASSERT_NE(screen, nullptr);
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  StartInputOnFocusedWindow(screen, false);
  ProjectSettings.debug = 0;
  autoPauseFlag = 1;
  static std::string game;
  game = XdotoolLine("getwindowfocus");
  ASSERT_FALSE(game.empty());
  const std::string other = xtest::OpenOtherWindow();
  ASSERT_FALSE(other.empty());
  ASSERT_TRUE(Xdotool("windowfocus --sync " + other));
  // the frame pumps the message of the lost focus and hibernates in its next call
  for (int pass = 0; pass < 300 && !pausedFlag; ++pass) {
    screen->PumpMessages(nullptr);
    usleep(10000);
  }
  ASSERT_EQ(pausedFlag, 1);
  ASSERT_FALSE(platform::InputWindowActive(screen->display.window));

  // the pause loop's upkeep: the strokes, some passes later the focus back
  static int upkeepCalls;
  upkeepCalls = 0;
  const FrameUpkeepHooks savedUpkeep = frameUpkeepHooks;
  frameUpkeepHooks.restartVideoLoopIfDue = [] {
    if (upkeepCalls == 1)
      Xdotool("mousemove --window " + game + " 50 60 click 1 mousedown 3 key --window " + game + " e keydown Shift_L");
    if (upkeepCalls == 3) Xdotool("windowfocus --sync " + game);
    ++upkeepCalls;
  };
  ShowScreen();
  frameUpkeepHooks = savedUpkeep;
  EXPECT_GE(upkeepCalls, 4) << "the pause loop ran until the focus came back";
  EXPECT_EQ(pausedFlag, 0);

  // the game reads its keys and the mouse after each frame call
  double x = 0, y = 0, b1 = 0, b2 = 0;
  MouseState(&x, &y, &b1, &b2);
  bool clickRead = b1 != 0, keyRead = KeyDown(scan::kE) != 0;
  EXPECT_TRUE(PollUntil(screen, [&] {
    MouseState(&x, &y, &b1, &b2);
    clickRead = clickRead || b1 != 0;
    keyRead = keyRead || KeyDown(scan::kE) != 0;
    return KeyDown(scan::kLeftShift) == 1 && b2 == 1;
  })) << "what is still held reads as held";
  for (int frame = 0; frame < 3; ++frame) {
    ShowScreen();
    MouseState(&x, &y, &b1, &b2);
    clickRead = clickRead || b1 != 0;
    keyRead = keyRead || KeyDown(scan::kE) != 0;
  }
  EXPECT_FALSE(clickRead) << "the click made for the other window's time";
  EXPECT_FALSE(keyRead) << "the key sent while the other window had the focus";
  EXPECT_EQ(::PopTypedChar(), 0) << "nor its character";

  ASSERT_TRUE(Xdotool("keyup Shift_L mouseup 3"));
  xtest::CloseOtherWindow();
  StopInput();
  clock.Uninstall();
}

// Held by the window, the hidden pointer follows moves reported as positions
// (xdotool's mousemove, as a tablet or a remote desktop reports them) by their
// change, and a relative move, which also moves the position, once.
TEST(XEventsChild, HiddenPointerFollowsAbsoluteAndRelativeMoves) {
  if (!std::getenv(kXEventsChild)) GTEST_SKIP() << "runs under XEvents.MoveTheHiddenPointer";
  OpenGLPrismel* screen = gltest::Screen();
  ASSERT_NE(screen, nullptr);
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  StartInputOnFocusedWindow(screen, true);
  ASSERT_TRUE(InputObject->mouseDevice);
  ASSERT_TRUE(platform::MouseCaptured()) << "the window holds the pointer";
  SetMousePosition(300, 200);
  double x = 0, y = 0, b1 = 0, b2 = 0;
  MouseState(&x, &y, &b1, &b2);  // where the pointer is before it moves
  auto reaches = [&](double wantedX, double wantedY) {
    return PollUntil(screen, [&] {
      MouseState(&x, &y, &b1, &b2);
      return x == wantedX && y == wantedY;
    });
  };
  ASSERT_TRUE(Xdotool("getwindowfocus mousemove --window %1 100 100"));
  ASSERT_TRUE(PollUntil(screen, [&] {
    MouseState(&x, &y, &b1, &b2);
    return x != 300 || y != 200;
  })) << "an absolute move moves the hidden pointer";
  const double startX = x, startY = y;
  struct Move {
    const char* xdotool;
    double dx, dy;  // the hidden pointer's way from the start
  } const moves[] = {
      {"getwindowfocus mousemove --window %1 160 140", 60, 40},
      {"mousemove_relative -- 10 5", 70, 45},
      {"getwindowfocus mousemove --window %1 130 100", 30, 0},
  };
  for (const Move& move : moves) {
    ASSERT_TRUE(Xdotool(move.xdotool));
    EXPECT_TRUE(reaches(startX + move.dx, startY + move.dy)) << move.xdotool << ": " << x << "," << y;
    usleep(100000);
    EXPECT_TRUE(reaches(startX + move.dx, startY + move.dy)) << move.xdotool << ", counted once: " << x << "," << y;
  }
  StopInput();
  clock.Uninstall();
}

TEST(XEvents, ReachTheInputCommands) {
  if (std::getenv(kXEventsChild)) GTEST_SKIP() << "already a child";
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "no xdotool: bash scripts/install-deps.sh installs it";
  gltest::RunChildUnderOwnScreen(kXEventsChild, "1", "640x480", "XEventsChild.KeysPointerAndQuitKeys");
}

TEST(XEvents, StrokesWithoutTheFocusAreDropped) {
  if (std::getenv(kXEventsChild)) GTEST_SKIP() << "already a child";
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "no xdotool: bash scripts/install-deps.sh installs it";
  gltest::RunChildUnderOwnScreen(kXEventsChild, "1", "640x480", "XEventsChild.StrokesForAnotherWindowDoNotActWhenTheFocusComesBack");
}

TEST(XEvents, MoveTheHiddenPointer) {
  if (std::getenv(kXEventsChild)) GTEST_SKIP() << "already a child";
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "no xdotool: bash scripts/install-deps.sh installs it";
  gltest::RunChildUnderOwnScreen(kXEventsChild, "1", "640x480", "XEventsChild.HiddenPointerFollowsAbsoluteAndRelativeMoves");
}

}  // namespace
