// The frame call: pacing on a virtual clock, the quit keys, typed characters,
// and the pause that deactivation starts.
#include "runtime/screen/frame_present.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/files/runtime_clock.h"
#include "runtime/platform/events.h"
#include "runtime/platform/quit_signals.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/platform/window.h"
#include "runtime/screen/frame_input.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/project_settings.h"
#include "tests/screen/gl_test_screen.h"

namespace {

constexpr double kPeriod60 = 1000.0 / 60.0;

std::vector<int> exitCodes;
void RecordExit(int code) { exitCodes.push_back(code); }

int pauseCalls = 0;
int resumeCalls = 0;
double OnPause() { return ++pauseCalls; }
double OnResume() { return ++resumeCalls; }
const SubNameEntry kCallbackSubs[] = {
    {OnPause, "TVH_ON_PAUSE"}, {OnResume, "TVH_ON_RESUME"}, {nullptr, nullptr}};

class FrameTest : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    gltest::RunFramesOnClock(clock, screen);
    screen->SetFrameRateLimit(60);
    exitCodes.clear();
    savedEndHooks = endProgramHooks;
    endProgramHooks = EndProgramHooks{};  // ends here tear nothing down
    endProgramHooks.exitProcess = RecordExit;
    endProgramRunning = 0;
    savedQuitCallbackDone = quitCallbackDone;
    quitCallbackDone = 1;  // no TVH_ON_QUIT lookups from these ends
    endOnEscapeFlag = 1;
    typedCharQueue.count = 0;
    screen->PumpMessages(nullptr);  // nothing left over from earlier tests
    typedCharQueue.count = 0;
  }
  void TearDown() override {
    autoPauseFlag = 0;
    pausedFlag = 0;
    endProgramHooks = savedEndHooks;
    endProgramRunning = 0;
    quitCallbackDone = savedQuitCallbackDone;
    SubNameTable = nullptr;
    clock.Uninstall();
  }

  platform::VirtualClock clock;
  EndProgramHooks savedEndHooks;
  int32_t savedQuitCallbackDone = 0;
};

TEST_F(FrameTest, FramesFollowTheScheduleAtSixtyPerSecond) {
  double firstDue = screen->display.nextFrameTime;
  double clockBase = clock.NowMs() - ElapsedMs();  // virtual clock reading of ElapsedMs 0
  for (int frame = 1; frame <= 120; ++frame) {
    ShowScreen();
    ASSERT_NEAR(screen->display.nextFrameTime, firstDue + frame * kPeriod60, 1e-9) << "frame " << frame;
    // a frame is presented within 1 ms of its due time
    EXPECT_LE(clock.NowMs() - clockBase, firstDue + (frame - 1) * kPeriod60 + 2.0) << "frame " << frame;
  }
  EXPECT_NEAR(RuntimeClock.frameStampNow - RuntimeClock.frameStampPrev, kPeriod60, 1.0);
}

TEST_F(FrameTest, WaitSleepsOnlyAboveSevenMsAndStopsAtOne) {
  struct Case {
    double remaining;
    int sleeps;
    uint64_t slept;
  } cases[] = {
      {20.5, 1, 17},  // sleeps 20.5 - 3 (whole ms), then the rest is pumped away
      {7.5, 1, 4},
      {6.9, 0, 0},    // the last 7 ms are spent pumping
      {1.5, 0, 0},
      {0.5, 0, 0},
      {-3.0, 0, 0},
  };
  clock.SetStepPerReading(0.1);
  for (const Case& c : cases) {
    clock.sleepCalls = 0;
    clock.totalSleptMs = 0;
    screen->display.nextFrameTime = ElapsedMs() + 0.1 + c.remaining;  // as the next reading will see it
    EXPECT_EQ(screen->SwapFrame(nullptr), 1);
    EXPECT_EQ(clock.sleepCalls, c.sleeps) << "remaining " << c.remaining;
    EXPECT_EQ(clock.totalSleptMs, c.slept) << "remaining " << c.remaining;
  }
}

TEST_F(FrameTest, LateFramesKeepSkipOrRestartTheRhythm) {
  const double period = 10.0;
  screen->display.framePeriodMs = period;
  struct Case {
    double late;  // how far now is past the old due time
    double expectedFromOldDue;
  } cases[] = {{0.0, 10.0}, {9.0, 10.0}, {10.0, 10.0}, {15.0, 20.0}, {20.0, 20.0}, {25.0, 35.0}};
  for (const Case& c : cases) {
    clock.SetStepPerReading(0.0);
    double oldDue = ElapsedMs() - c.late;  // the swap reads the same time once
    screen->display.nextFrameTime = oldDue;
    screen->SwapFrame(nullptr);
    EXPECT_DOUBLE_EQ(screen->display.nextFrameTime - oldDue, c.expectedFromOldDue) << "late " << c.late;
  }
}

TEST_F(FrameTest, UnlimitedRateUsesATwoMsPeriod) {
  for (int fps : {0, -5}) {
    screen->SetFrameRateLimit(fps);
    EXPECT_DOUBLE_EQ(screen->display.framePeriodMs, 2.0);
  }
  screen->SetFrameRateLimit(60);
  EXPECT_DOUBLE_EQ(screen->display.framePeriodMs, kPeriod60);
}

TEST_F(FrameTest, QuitKeysEndTheProgramWithCodeZero) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    uint8_t endOnEscape;
    bool ends;
  } cases[] = {
      {"escape", {0x01}, 1, true},
      {"escape while switched off", {0x01}, 0, false},
      {"alt+f4", {0x38, 0x3E}, 0, true},
      {"f4 alone", {0x3E}, 1, false},
  };
  for (const Case& c : cases) {
    exitCodes.clear();
    endProgramRunning = 0;
    endOnEscapeFlag = c.endOnEscape;
    SetErrorCode(9);
    for (int key : c.keys) platform::InjectKey(screen->display.window, key, true);
    ShowScreen();
    for (int key : c.keys) platform::InjectKey(screen->display.window, key, false);
    screen->PumpMessages(nullptr);
    EXPECT_EQ(exitCodes, c.ends ? std::vector<int>{0} : std::vector<int>{}) << c.name;
    if (c.ends) {
      EXPECT_EQ(ErrorState.errorCode, 0) << c.name;
    }
  }
}

// Alt+F4 struck as one quick stroke ends the program in the next frame, by the
// order of the key events: F4 went down while Alt was down, whether or not a
// poll ever saw both down. Struck for another window, it ends nothing.
TEST_F(FrameTest, AltF4StruckBetweenTwoFramesEndsTheProgram) {
  constexpr int kAlt = 0x38, kF4 = 0x3E;
  struct Key {
    int code;
    bool down;
  };
  const struct Case {
    const char* name;
    std::vector<Key> beforeFirstFrame, beforeSecondFrame;
    bool forAnotherWindow;
    bool ends;
  } cases[] = {
      {"both down and up together", {}, {{kAlt, true}, {kF4, true}, {kF4, false}, {kAlt, false}}, false, true},
      {"alt held since the frame before", {{kAlt, true}}, {{kF4, true}, {kF4, false}, {kAlt, false}}, false, true},
      {"f4 up before alt went down", {}, {{kF4, true}, {kF4, false}, {kAlt, true}, {kAlt, false}}, false, false},
      {"alt up before f4 went down", {{kAlt, true}}, {{kAlt, false}, {kF4, true}, {kF4, false}}, false, false},
      {"struck while another window had the focus", {}, {{kAlt, true}, {kF4, true}, {kF4, false}, {kAlt, false}},
       true, false},
  };
  for (const Case& c : cases) {
    exitCodes.clear();
    endProgramRunning = 0;
    for (const Key& key : c.beforeFirstFrame) platform::InjectKey(screen->display.window, key.code, key.down);
    ShowScreen();
    EXPECT_EQ(exitCodes, std::vector<int>{}) << c.name;
    if (c.forAnotherWindow) platform::InjectFocus(screen->display.window, false);
    for (const Key& key : c.beforeSecondFrame) platform::InjectKey(screen->display.window, key.code, key.down);
    if (c.forAnotherWindow) platform::InjectFocus(screen->display.window, true);
    ShowScreen();
    EXPECT_EQ(exitCodes, c.ends ? std::vector<int>{0} : std::vector<int>{}) << c.name;
  }
}

TEST_F(FrameTest, TypedTextAndReturnReachTheQueueAsWindowsBytes) {
  platform::InjectText(screen->display.window, "\xC3\xA4");  // "ä" in UTF-8
  platform::InjectKey(screen->display.window, 0x1C, true);  // Return
  platform::InjectKey(screen->display.window, 0x1C, false);
  platform::InjectText(screen->display.window, "\xE2\x82\xAC\xE2\x98\x83");  // euro sign, snowman
  screen->PumpMessages(nullptr);
  std::vector<uint8_t> queued(typedCharQueue.data, typedCharQueue.data + typedCharQueue.count);
  EXPECT_EQ(queued, (std::vector<uint8_t>{0xE4, 10, 0x80, '?'}));
}

// While another window has the focus, what is typed there reaches the game
// neither as text nor as the characters of its keys (Return, Escape, Tab,
// Backspace); once the focus is back, both arrive again, and go on arriving
// after a second switch.
TEST_F(FrameTest, TypingForAnotherWindowIsDroppedAndTypingAfterTheFocusCameBackArrives) {
  const platform::WindowHandle window = screen->display.window;
  auto strike = [&](int key) {
    platform::InjectKey(window, key, true);
    platform::InjectKey(window, key, false);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    typedCharQueue.count = 0;
    platform::InjectFocus(window, false);
    platform::InjectText(window, "x");
    for (int key : {0x1C, 0x01, 0x0F, 0x0E}) strike(key);  // Return, Escape, Tab, Backspace
    platform::InjectFocus(window, true);
    platform::InjectText(window, "a");
    strike(0x1C);
    strike(0x0F);
    screen->PumpMessages(nullptr);
    std::vector<uint8_t> queued(typedCharQueue.data, typedCharQueue.data + typedCharQueue.count);
    EXPECT_EQ(queued, (std::vector<uint8_t>{'a', 10, 9}));
  }
}

TEST(TypedCharQueue, KeepsPrintableAndEditingCharactersUpToSixteen) {
  struct Case {
    std::vector<char> typed;
    std::vector<uint8_t> queued;
  } cases[] = {
      {{0}, {}},
      {{13}, {10}},
      {{27, 1, 31}, {}},
      {{8, 9, 10}, {8, 9, 10}},
      {{'a', static_cast<char>(0xDF), 127}, {'a', 0xDF, 127}},
  };
  for (const Case& c : cases) {
    typedCharQueue.count = 0;
    for (char ch : c.typed) PushTypedChar(ch);
    EXPECT_EQ(std::vector<uint8_t>(typedCharQueue.data, typedCharQueue.data + typedCharQueue.count), c.queued);
  }
  typedCharQueue.count = 0;
  for (char ch = 'a'; ch < 'a' + 20; ++ch) PushTypedChar(ch);
  ASSERT_EQ(typedCharQueue.count, 16);
  EXPECT_EQ(typedCharQueue.data[15], 'p');
  typedCharQueue.count = 0;
}

// The screen's window as the program's main window, titled "Valdremo", with
// the pause callbacks counted from 0.
void BecomeMainWindow(OpenGLPrismel* screen) {
  SubNameTable = kCallbackSubs;
  MainWindowHandle = screen->display.window;
  MainWindowTitle = "Valdremo";
  platform::SetWindowTitle(MainWindowHandle, "Valdremo");
  pauseCalls = resumeCalls = 0;
}

void ExpectPaused() {
  EXPECT_EQ(platform::GetWindowTitle(MainWindowHandle), "Valdremo <pause>");
  EXPECT_EQ(pausedFlag, 1);
  EXPECT_EQ(pauseCalls, 1);
}

// A frame call of the paused program: it hibernates in the pause loop, where
// onSleep hands the focus back, and comes out resumed.
void ExpectFrameCallWaitsForTheFocus(platform::VirtualClock& clock, void (*onSleep)(unsigned)) {
  clock.onSleep = onSleep;
  testing::internal::CaptureStdout();
  ShowScreen();
  std::string printed = testing::internal::GetCapturedStdout();
  clock.onSleep = nullptr;
  EXPECT_EQ(printed, "pause loop in showscreen/hibernate\npause loop ended\n");
  EXPECT_EQ(platform::GetWindowTitle(MainWindowHandle), "Valdremo");
  EXPECT_EQ(pausedFlag, 0);
  EXPECT_EQ(resumeCalls, 1);
  EXPECT_EQ(pauseCalls, 1);
}

platform::WindowHandle focusWindow = 0;
void RegainFocus(unsigned) { platform::InjectFocus(focusWindow, true); }

TEST_F(FrameTest, LosingTheFocusPausesUntilItComesBack) {
  BecomeMainWindow(screen);
  autoPauseFlag = 1;
  platform::InjectFocus(screen->display.window, false);
  platform::InjectFocus(screen->display.window, false);  // a second loss changes nothing
  screen->PumpMessages(nullptr);
  ExpectPaused();

  focusWindow = screen->display.window;
  ExpectFrameCallWaitsForTheFocus(clock, RegainFocus);
  MainWindowHandle = 0;
}

TEST_F(FrameTest, DebugSettingLeavesActivationAlone) {
  autoPauseFlag = 1;
  ProjectSettings.debug = 1;
  MainWindowHandle = screen->display.window;
  MainWindowTitle = "Valdremo";
  platform::SetWindowTitle(MainWindowHandle, "Valdremo");
  platform::InjectFocus(screen->display.window, false);
  screen->PumpMessages(nullptr);
  EXPECT_EQ(pausedFlag, 0);
  EXPECT_EQ(platform::GetWindowTitle(MainWindowHandle), "Valdremo");
  // the focus back, for the tests after this one that type into the window
  platform::InjectFocus(screen->display.window, true);
  screen->PumpMessages(nullptr);
  ProjectSettings.debug = 0;
  MainWindowHandle = 0;
}

int hookCalls = 0;
double CountHookCall() { return ++hookCalls; }
const SubNameEntry kHookSubs[] = {{CountHookCall, "TVH_WIN32_MSG"}, {nullptr, nullptr}};

TEST_F(FrameTest, MessageHookRunsOncePerPendingMessage) {
  SubNameTable = kHookSubs;
  hookCalls = 0;
  for (int i = 0; i < 3; ++i) platform::InjectText(screen->display.window, "x");
  screen->PumpMessages(CountHookCall);
  EXPECT_EQ(hookCalls, 3);
  EXPECT_EQ(typedCharQueue.count, 3);
}

TEST_F(FrameTest, ClosingTheWindowOrTerminatingEndsTheProgram) {
  platform::InjectClose(screen->display.window);
  screen->PumpMessages(nullptr);
  EXPECT_EQ(exitCodes, std::vector<int>{0});

  exitCodes.clear();
  endProgramRunning = 0;
  raise(SIGTERM);
  screen->PumpMessages(nullptr);
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  platform::ForgetQuitSignals();
}

// --- the focus taken by a real second window, in a child under its own screen ---

constexpr const char kFocusChild[] = "VALDREMO_FOCUS_CHILD";

// Pumps the game's window for up to passes x 10 ms of real time until done().
template <typename Done>
bool PumpUntil(OpenGLPrismel* screen, Done done, int passes = 200) {
  for (int pass = 0; pass < passes && !done(); ++pass) {
    usleep(10000);
    screen->PumpMessages(nullptr);
  }
  return done();
}

// The virtual sleeps of the pause loop give the window system real time; the
// first of them hands the focus back to the game.
platform::WindowHandle focusOnSleep = 0;
void RealPause(unsigned) {
  if (focusOnSleep) platform::FocusWindow(focusOnSleep);
  focusOnSleep = 0;
  usleep(5000);
}

TEST(FocusChild, SecondWindowPausesTheGameUntilItGetsTheFocusBack) {
  if (!std::getenv(kFocusChild)) GTEST_SKIP() << "runs under FocusTest.SecondWindowPausesTheGame";
  OpenGLPrismel* screen = gltest::Screen();
  ASSERT_NE(screen, nullptr);
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  BecomeMainWindow(screen);
  platform::ShowWindow(screen->display.window);
  platform::GlWindowRequest request;
  request.title = "other";
  request.width = 100;
  request.height = 80;
  platform::WindowHandle other = platform::CreateGlWindow(request, nullptr);
  ASSERT_NE(other, 0u);
  platform::ShowWindow(other);
  // the game has the focus first; only then does the pause count
  platform::FocusWindow(screen->display.window);
  PumpUntil(screen, [] { return false; }, 20);
  autoPauseFlag = 1;
  pausedFlag = 0;
  pauseCalls = resumeCalls = 0;

  platform::FocusWindow(other);
  ASSERT_TRUE(PumpUntil(screen, [] { return pausedFlag == 1; }));
  ExpectPaused();

  focusOnSleep = screen->display.window;
  ExpectFrameCallWaitsForTheFocus(clock, RealPause);

  platform::DestroyWindow(other);
  SubNameTable = nullptr;
  MainWindowHandle = 0;
  autoPauseFlag = 0;
  clock.Uninstall();
}

TEST(FocusTest, SecondWindowPausesTheGame) {
  if (std::getenv(kFocusChild)) GTEST_SKIP() << "already a child";
  gltest::RunChildUnderOwnScreen(kFocusChild, "1", "640x480", "FocusChild.*");
}

}  // namespace
