// The input object and the input commands, driven by scripted input on the test
// window: key map, typed characters, the key refresh, mouse motion, reset and
// clamping under every orientation, joysticks, and a scripted run of frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/devices/commands.h"
#include "runtime/devices/input_state.h"
#include "runtime/files/error_log.h"
#include "runtime/platform/fake/video_player_recorder.h"
#include "runtime/platform/input_devices.h"
#include "runtime/platform/scripted_input.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/frame_present.h"
#include "runtime/screen/commands.h"
#include "runtime/values/hook_index.h"
#include "tests/screen/gl_test_screen.h"

namespace {

constexpr int kScanA = 0x1E;

class InputTest : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    FillDeviceHooks();
    screen->PumpMessages(nullptr);
    typedCharQueue.count = 0;
  }
  void TearDown() override {
    if (InputObject) {
      InputObject->Shutdown();
      delete InputObject;
      InputObject = nullptr;
    }
    platform::RemoveInputScript();
    platform::RefuseInputDevices(false);
    if (screen) {
      screen->display.orientation = 0;
      screen->PumpMessages(nullptr);
    }
    typedCharQueue.count = 0;
    KeyRefreshCounter = 0;
  }

  // The input object on the test window, its devices fed by script.
  InputState& StartInput(const std::string& script, bool exclusive = true) {
    std::string error;
    EXPECT_TRUE(platform::InstallInputScript(script, &error)) << error;
    InputObject = new InputState();
    InputObject->Init(screen->display.window, exclusive);
    return *InputObject;
  }
};

TEST(InputKeyMap, GermanTableWithoutKeyboardIdentityWithOne) {
  InputState input;
  input.InitKeyMap(false);
  struct Case {
    int scanCode, virtualKey;
  } cases[] = {{0, 13}, {1, 27}, {2, 49}, {11, 48}, {21, 90}, {30, 65}, {44, 89}, {57, 32}, {58, 0},
               {68, 121}, {83, 110}, {84, 255}, {88, 123}, {156, 28}, {157, 17}, {184, 18}, {205, 39},
               {211, 46}, {221, 93}, {255, 255}};
  for (const Case& c : cases) EXPECT_EQ(input.keyMap[c.scanCode], c.virtualKey) << c.scanCode;
  EXPECT_FALSE(input.keyboardDevice);
  input.InitKeyMap(true);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(input.keyMap[i], i);
}

TEST(InputTypedChars, QueueOrderConversionAndCapacity) {
  InputState input;
  EXPECT_EQ(input.PopTypedChar(), 0);
  EXPECT_EQ(input.DropTypedChar(), 0);
  InputObject = &input;
  EXPECT_EQ(GetTypedChar().length, 0);
  PushTypedChar(13);
  PushTypedChar('\xFC');
  EXPECT_EQ(input.PopTypedChar(), 10);
  EXPECT_EQ(input.PopTypedChar(), static_cast<signed char>(0xFC));
  for (char c = 'a'; c < 'a' + 20; ++c) PushTypedChar(c);
  EXPECT_EQ(typedCharQueue.count, kTypedCharLimit);
  EXPECT_STREQ(GetTypedChar().c_str(), "a");
  EXPECT_EQ(input.DropTypedChar(), 1);
  EXPECT_STREQ(GetTypedChar().c_str(), "c");
  typedCharQueue.count = 0;
  InputObject = nullptr;
}

TEST_F(InputTest, KeyDownPollsOnlyOnEveryHundredTwentyNinthCall) {
  StartInput("key A down\n");
  KeyRefreshCounter = 0;
  for (int i = 0; i < 128; ++i) ASSERT_EQ(KeyDown(kScanA), 0) << i;
  EXPECT_EQ(KeyRefreshCounter, 128u);
  EXPECT_EQ(KeyDown(kScanA), 1);
  EXPECT_EQ(KeyRefreshCounter, 0u);
  EXPECT_EQ(KeyDown(kScanA + 0x100), 1) << "only the low 8 bits name the key";
}

TEST_F(InputTest, WithoutInputInterfaceKeysGoThroughTheKeyMap) {
  platform::RefuseInputDevices(true);
  ResetErrorLog();
  InputState& input = StartInput("key A down\nkey Return down\n");
  EXPECT_EQ(input.Init(screen->display.window, true), kInputNoInterface);
  EXPECT_FALSE(input.keyboardDevice);
  EXPECT_EQ(input.keyMap[kScanA], 'A');
  EXPECT_EQ(KeyDown(kScanA), 1);
  EXPECT_EQ(KeyDown(0x1C), 1);
  EXPECT_EQ(KeyDown(0x1F), 0);
  EXPECT_EQ(KeyDown(84), 0) << "an unmapped code is never down";
  std::ifstream log(ErrorLogPath());
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("No DX_Input\n"), std::string::npos);
}

TEST_F(InputTest, MouseMotionResetAndWheel) {
  InputState& input = StartInput("");
  SetMousePosition(100, 50);
  EXPECT_EQ(MouseAxis(0), 0) << "a recorded position is no motion";
  ASSERT_TRUE(platform::InstallInputScript("move 5 3\nwheel 2\nbutton right down\n"));
  uint16_t report[6];
  input.ReadMouse(report, false);
  EXPECT_EQ(std::vector<int>(report, report + 6), (std::vector<int>{0, 1, 0, 5, 3, 1}));
  input.ReadMouse(report, true);
  EXPECT_EQ(std::vector<int>(report, report + 6), (std::vector<int>{0, 1, 0, 5, 3, 1}));
  input.ReadMouse(report, false);
  EXPECT_EQ(std::vector<int>(report, report + 6), (std::vector<int>{0, 1, 0, 0, 0, 0}));
  int x, y, b1, b2;
  MouseStateInt(&x, &y, &b1, &b2);
  EXPECT_EQ(std::vector<int>({x, y, b1, b2}), (std::vector<int>{105, 53, 0, 1}));
  for (int axis : {-1, 6, 100}) EXPECT_EQ(MouseAxis(axis), 0) << axis;
  EXPECT_EQ(MouseAxis(4), 1);
  // mouse numbers outside the records select the first one and index nothing
  for (int n : {-5, 1, 4, 1000000}) {
    SelectMouse(n);
    EXPECT_EQ(input.selectedMouse, 0) << n;
    EXPECT_EQ(input.mice.count, 1) << n;
    MouseStateInt(&x, &y, &b1, &b2);
    EXPECT_EQ(std::vector<int>({x, y}), (std::vector<int>{105, 53})) << n;
  }
  EXPECT_EQ(GetMouseCount(), 1);
}

TEST_F(InputTest, HiddenPointerWithoutMouseDeviceIsRecentredAfterEachRead) {
  InputState& input = StartInput("mouse 250 210\nframe 1\nmove 7 -4\n", false);
  input.ApplyMouseDevice(false);
  ASSERT_FALSE(input.mouseDevice);
  int x1, y1, x, y, b1, b2;
  MouseStateInt(&x1, &y1, &b1, &b2);
  EXPECT_EQ(platform::ReadMouseDevice(input.window).x, 200);
  platform::BeginInputFrame();
  uint16_t report[6];
  input.ReadMouse(report, false);  // the frame's own reading; the move comes after it
  EXPECT_EQ(static_cast<int16_t>(report[3]), 0);
  MouseStateInt(&x, &y, &b1, &b2);
  EXPECT_EQ(std::vector<int>({x - x1, y - y1}), (std::vector<int>{7, -4}));
  platform::MouseDeviceReading pointer = platform::ReadMouseDevice(input.window);
  EXPECT_EQ(std::vector<int>({pointer.x, pointer.y}), (std::vector<int>{200, 200}));
}

TEST_F(InputTest, KeysToCharacters) {
  StartInput("");
  const struct {
    int scanCode, c;
  } cases[] = {{28, 10}, {156, 10}, {14, 8}, {42, 0}, {56, 0}, {221, 0}, {0x1E, 'a'}, {0x39, ' '}, {0x01, 0}, {0x0F, 0}};
  for (const auto& c : cases) EXPECT_EQ(InputKeyToChar(c.scanCode), c.c) << c.scanCode;
  ASSERT_TRUE(platform::InstallInputScript("key LeftShift down\n"));
  EXPECT_EQ(InputKeyToChar(0x1E), 'A');
}

TEST_F(InputTest, MouseStateClampsToTheLogicalScreenIncludingItsSides) {
  StartInput("");
  struct Case {
    int orientation, setX, setY, x, y;
  } cases[] = {
      {0, 1000, 1000, 640, 480}, {0, -50, -50, 0, 0},   {1, 1000, 1000, 480, 639},
      {2, -50, -50, 0, 0},       {2, 1000, 1000, 639, 479}, {3, 1000, 1000, 479, 640},
  };
  for (const Case& c : cases) {
    screen->display.orientation = c.orientation;
    SetMousePosition(c.setX, c.setY);
    double x, y, b1, b2;
    MouseState(&x, &y, &b1, &b2);
    EXPECT_EQ(x, c.x) << c.orientation << " " << c.setX;
    EXPECT_EQ(y, c.y) << c.orientation << " " << c.setX;
  }
}

TEST_F(InputTest, ScriptedJoysticksAndNumbersOutsideTheTable) {
  StartInput("joystick 0 axis x 32767\njoystick 0 axis y -32768\njoystick 0 axis z 16384\n"
             "joystick 0 hat 9000\njoystick 0 button 0 down\njoystick 1 hat 31500\n");
  EXPECT_EQ(GetJoystickCount(), 2);
  EXPECT_EQ(JoystickX(0), 1.0);
  EXPECT_EQ(JoystickY(0), -1.0);
  EXPECT_NEAR(JoystickZ(0), 0.5, 1e-4);
  EXPECT_EQ(JoystickHatX(0), 1);
  EXPECT_EQ(JoystickHatY(0), 0);
  EXPECT_EQ(JoystickHatX(1), -1);
  EXPECT_EQ(JoystickHatY(1), -1);
  int x, y, b1, b2;
  JoystickStateInt(&x, &y, &b1, &b2);
  EXPECT_EQ(std::vector<int>({x, y, b1, b2}), (std::vector<int>{1, -1, 0x80, 0}));
  EXPECT_STREQ(GetJoystickName(0).c_str(), "Scripted joystick 0, Scripted joystick 0");
  for (int n : {-1, 2, 9, 10, 1000, -1000}) {
    EXPECT_EQ(JoystickX(n), 0.0) << n;
    EXPECT_EQ(JoystickHatY(n), 0.0) << n;
    EXPECT_STREQ(GetJoystickName(n).c_str(), "") << n;
    JoystickForce(n, 100, 1, 1);
  }
  // the plain read without a joystick device: axes 0..65535, so a full
  // deflection reads past 32767 and is held at 1
  InputObject->joystickDevices[0] = false;
  EXPECT_EQ(JoystickX(0), 1.0);
  JoystickRecord state{};
  EXPECT_EQ(InputObject->ReadJoystick(&state, 0), 1);
  EXPECT_EQ(state.lX, 65535);
  EXPECT_EQ(state.buttons[0], 1);
  EXPECT_EQ(InputObject->ReadJoystick(&state, 2), 0);
}

TEST_F(InputTest, VirtualJoystickReadThroughTheCommands) {
  int index = platform::AttachVirtualJoystick();
  if (index < 0) GTEST_SKIP() << "no virtual joysticks";
  InputObject = new InputState();
  InputObject->Init(screen->display.window, false);
  ASSERT_GE(GetJoystickCount(), 1);
  const int n = static_cast<int>(GetJoystickCount()) - 1;
  platform::SetVirtualJoystickAxis(0, 32767);
  platform::SetVirtualJoystickAxis(1, -16384);
  platform::SetVirtualJoystickButton(1, true);
  platform::SetVirtualJoystickHat(18000);
  EXPECT_EQ(JoystickX(n), 1.0);
  EXPECT_NEAR(JoystickY(n), -0.5, 1e-4);
  EXPECT_EQ(JoystickHatY(n), 1);
  JoystickRecord state{};
  InputObject->ReadJoystick(&state, n);
  EXPECT_EQ(state.buttons[1], 0x80);
  EXPECT_NE(GetJoystickName(n).length, 0);
  JoystickForce(n, 50, 1, 0);  // no rumble on a virtual stick: nothing happens
  InputObject->Shutdown();
  delete InputObject;
  InputObject = nullptr;
  platform::DetachVirtualJoystick();
}

// One pass of a program's frame loop: what it reads, then ShowScreen.
struct PassReading {
  int keyA;
  int x, y, b1;
  int axisX, wheel;
  std::string typed;
  bool operator==(const PassReading& o) const {
    return keyA == o.keyA && x == o.x && y == o.y && b1 == o.b1 && axisX == o.axisX && wheel == o.wheel &&
           typed == o.typed;
  }
};

std::ostream& operator<<(std::ostream& out, const PassReading& r) {
  return out << "{key " << r.keyA << ", " << r.x << "," << r.y << " b1 " << r.b1 << ", axis " << r.axisX
             << " wheel " << r.wheel << ", '" << r.typed << "'}";
}

TEST_F(InputTest, ScriptedRunReplaysFrameByFrame) {
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  StartInput(
      "mouse 307 200\n"
      "frame 1\nkey A down\ntype Hi\n"
      "frame 2\nkey A up\nmove 10 -5\nwheel -1\nclick left\n"
      "wait 2\nmouse 700 -20   # past the window: held at its sides\n");
  const std::vector<PassReading> expected = {
      {0, 307, 200, 0, 0, 0, ""},   {1, 307, 200, 0, 0, 0, "H"}, {0, 317, 195, 1, 10, -1, "i"},
      {0, 317, 195, 0, 0, 0, ""},   {0, 640, 0, 0, 323, 0, ""},  {0, 640, 0, 0, 0, 0, ""},
  };
  for (size_t pass = 0; pass < expected.size(); ++pass) {
    PassReading r;
    r.keyA = KeyDown(kScanA);
    r.axisX = MouseAxis(0);
    r.wheel = MouseAxis(2);
    int b2;
    MouseStateInt(&r.x, &r.y, &r.b1, &b2);
    r.typed = GetTypedChar().c_str();
    EXPECT_EQ(r, expected[pass]) << "pass " << pass;
    ShowScreen();
  }
  EXPECT_TRUE(platform::InputScriptFinished());
  clock.Uninstall();
}

// A key or a button struck and let go between two frames reads as down in one
// frame and up in the next; one held reads as it is, its release not delayed.
// Key actions come before the frame reads the keys, mouse actions while its
// pass runs, so a click tapped in frame 1 is read in frame 2.
TEST_F(InputTest, TapsBetweenTwoFramesReadAsDownForOneFrame) {
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  StartInput(
      "frame 1\nkey A tap\nbutton left tap\n"
      "frame 3\nkey A down\nbutton right down\n"
      "frame 4\nbutton right up\n"
      "frame 5\nkey A up\n");
  struct Pass {
    int keyA, b1, b2;
  } const expected[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (size_t pass = 0; pass < std::size(expected); ++pass) {
    int x, y, b1, b2;
    MouseStateInt(&x, &y, &b1, &b2);
    const int keyA = KeyDown(kScanA);
    EXPECT_EQ((std::vector<int>{keyA, b1, b2}),
              (std::vector<int>{expected[pass].keyA, expected[pass].b1, expected[pass].b2}))
        << "pass " << pass;
    ShowScreen();
  }
  clock.Uninstall();

  // a wait for a button sees the click once, and then its release
  ASSERT_TRUE(platform::InstallInputScript("button middle tap\n"));
  PollKeyboard();
  EXPECT_TRUE(AnyMouseButton());
  EXPECT_FALSE(AnyMouseButton());
  // the quit key and the keys of the virtual-key path, tapped before a poll
  endOnEscapeFlag = 1;
  ASSERT_TRUE(platform::InstallInputScript("key Escape tap\n"));
  PollKeyboard();
  EXPECT_TRUE(QuitKeysDown());
  PollKeyboard();
  EXPECT_FALSE(QuitKeysDown());
  // Alt+F4 by the order of the keys: F4 struck as Alt, held since the poll
  // before, goes up, in the same frame
  ASSERT_TRUE(platform::InstallInputScript("key LeftAlt down\nframe 1\nkey F4 tap\nkey LeftAlt up\n"));
  PollKeyboard();
  EXPECT_FALSE(QuitKeysDown());
  platform::BeginInputFrame();
  PollKeyboard();
  EXPECT_TRUE(QuitKeysDown());
  EXPECT_FALSE(QuitKeysDown()) << "taken once";
  // presses made while a debugger held the program are dropped with its moves
  ASSERT_TRUE(platform::InstallInputScript("key A tap\nbutton left tap\n"));
  breakpointHooks.dropPendingInput();
  EXPECT_FALSE(InputObject->KeyDown(kScanA));
  EXPECT_FALSE(AnyMouseButton());
  InputObject->InitKeyMap(false);
  ASSERT_TRUE(platform::InstallInputScript("key A tap\n"));
  PollKeyboard();
  EXPECT_TRUE(InputObject->KeyDown(kScanA));
  PollKeyboard();
  EXPECT_FALSE(InputObject->KeyDown(kScanA));
}

// A key held down repeats its down event; a repeat is no new press, so a key
// held over a poll and let go before the next reads as up there, not as a tap.
TEST_F(InputTest, KeyRepeatBetweenTwoPollsIsNoNewPress) {
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  StartInput("frame 1\nkey A down\nframe 2\nkey A down\nkey A down\nkey A up\n");
  const int expected[] = {0, 1, 0, 0};
  for (size_t pass = 0; pass < std::size(expected); ++pass) {
    EXPECT_EQ(KeyDown(kScanA), expected[pass]) << "pass " << pass;
    ShowScreen();
  }
  clock.Uninstall();
}

// Keys and buttons struck while the window has no focus, and presses a change
// of focus cut short, are not read once the focus is back; nor is a key struck
// before the focus went and let go after. Keys held on are.
TEST_F(InputTest, PressesStruckWithoutTheFocusAreDroppedWhenItComesBack) {
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  StartInput(
      "frame 1\nkey B down\nfocus out\nkey A tap\nbutton left tap\nkey B up\nkey Space down\n"
      "frame 3\nfocus in\n"
      "frame 5\nkey A tap\n");
  constexpr int kScanB = 0x30, kScanSpace = 0x39;
  struct Pass {
    int keyA, keyB, space, b1;
  } const expected[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}};
  for (size_t pass = 0; pass < std::size(expected); ++pass) {
    int x, y, b1, b2;
    MouseStateInt(&x, &y, &b1, &b2);
    const std::vector<int> read = {KeyDown(kScanA), KeyDown(kScanB), KeyDown(kScanSpace), b1};
    EXPECT_EQ(read, (std::vector<int>{expected[pass].keyA, expected[pass].keyB, expected[pass].space,
                                      expected[pass].b1}))
        << "pass " << pass;
    ShowScreen();
  }
  clock.Uninstall();
}

// --- presses struck while a movie plays ---

// The script that comes while the movie plays, at its first pause.
const char* movieScript = nullptr;
void ScriptDuringMovie(unsigned) {
  if (!movieScript) return;
  ASSERT_TRUE(platform::InstallInputScript(movieScript));
  movieScript = nullptr;
}

// Nothing reads the keys and buttons while a movie plays: a key or a click
// struck and let go then, or the key that ends the movie, is not read by the
// game's next frame; a key still held then is.
TEST_F(InputTest, PressesStruckDuringAMovieAreNotReadAfterIt) {
  char dirTemplate[] = "/tmp/valdremo-movie-inputXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string clip = std::string(dirTemplate) + "/clip.avi";
  std::ofstream(clip) << "a video";
  platform::VideoPlayerRecorder recorder;
  recorder.openableSuffix = ".avi";
  constexpr double kLengthMs = 500.0;
  recorder.info = platform::VideoInfo{kLengthMs, 64, 48, 100.0};
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  clock.onSleep = ScriptDuringMovie;
  StartInput("");
  constexpr int kScanReturn = 0x1C;
  const struct Case {
    const char* script;
    bool endsMovie;
    int keyA, keyReturn, b1;
  } cases[] = {
      {"key A tap\nbutton left tap\n", false, 0, 0, 0},
      {"key Return tap\nchar 13\n", true, 0, 0, 0},
      {"key A down\n", false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_TRUE(platform::InstallInputScript(""));
    ShowScreen();
    movieScript = c.script;
    const double start = clock.NowMs();
    EXPECT_EQ(PlayMovie(RtString(clip.c_str()), 0), 0);
    EXPECT_EQ(movieScript, nullptr) << "the movie did not pause";
    EXPECT_EQ(clock.NowMs() - start < kLengthMs, c.endsMovie);
    ShowScreen();
    int x, y, b1, b2;
    MouseStateInt(&x, &y, &b1, &b2);
    EXPECT_EQ((std::vector<int>{KeyDown(kScanA), KeyDown(kScanReturn), b1}),
              (std::vector<int>{c.keyA, c.keyReturn, c.b1}));
    EXPECT_EQ(typedCharQueue.count, 0);
  }
  clock.onSleep = nullptr;
  clock.Uninstall();
  std::system(("rm -rf '" + std::string(dirTemplate) + "'").c_str());
}

// A device that reports positions (a tablet, a remote desktop's pointer) moves
// the hidden pointer by its position changes; a mouse, whose motion moves the
// position too, counts once.
TEST_F(InputTest, HiddenPointerTakesPositionChangesWithoutRelativeMotion) {
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  InputState& input = StartInput(
      "mouse 100 50\n"
      "frame 1\ntablet 300 200\n"
      "frame 2\ntablet 250 230\n"
      "frame 3\nmove 7 -3\n"
      "frame 4\nmove 4 4\ntablet 600 20\n"
      "frame 5\ntablet 590 30\n");
  ASSERT_TRUE(input.mouseDevice);
  struct Pass {
    int x, y;
  } const expected[] = {{100, 50}, {300, 200}, {250, 230}, {257, 227}, {261, 231}, {251, 241}};
  for (size_t pass = 0; pass < std::size(expected); ++pass) {
    int x, y, b1, b2;
    MouseStateInt(&x, &y, &b1, &b2);
    EXPECT_EQ(std::vector<int>({x, y}), (std::vector<int>{expected[pass].x, expected[pass].y})) << "pass " << pass;
    ShowScreen();
  }
  clock.Uninstall();
}

TEST(InputScript, BadLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"key A down\nkey Nokey down\n", "line 2: unknown key"},
      {"frame 5\nframe 2\n", "line 2: frame goes back in time"},
      {"joystick 10 hat 0\n", "line 1: a joystick 0..9 expected"},
      {"mouse 1\n", "line 1: two numbers expected"},
      {"click left twice\n", "line 1: unexpected text at the end"},
      {"jump\n", "line 1: unknown action 'jump'"},
      {"focus away\n", "line 1: out or in expected"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::InstallInputScript(c.script, &error)) << c.script;
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(platform::InputScriptActive());
  }
}

}  // namespace

namespace {

TEST_F(InputTest, ScriptNamedInTheEnvironmentDrivesAProgram) {
  char path[] = "/tmp/valdremo-scriptXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string script = "key Escape down\nmouse 10 20\n";
  ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(fd);
  setenv("VALDREMO_INPUT_SCRIPT", path, 1);
  InputObject = new InputState();
  InputObject->Init(screen->display.window, true);
  unsetenv("VALDREMO_INPUT_SCRIPT");
  std::remove(path);
  EXPECT_TRUE(platform::InputScriptActive());
  PollKeyboard();
  EXPECT_EQ(KeyDown(0x01), 1);
  int x, y, b1, b2;
  MouseStateInt(&x, &y, &b1, &b2);
  EXPECT_EQ(std::vector<int>({x, y}), (std::vector<int>{10, 20}));
}

}  // namespace
