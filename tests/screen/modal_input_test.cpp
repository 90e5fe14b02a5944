// The modal helpers: typed keys, clicks, the line editor with its cursor, and
// the file requester over a scripted dialog and over a stand-in dialog program.
#include "runtime/screen/commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/files/runtime_clock.h"
#include "runtime/platform/events.h"
#include "runtime/platform/fake/file_dialog_fake.h"
#include "runtime/platform/fake/virtual_clock.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/frame_present.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/values/project_settings.h"
#include "tests/screen/gl_test_screen.h"

namespace {

// Each test starts with the screen on a virtual clock, the default font loaded and no typed
// characters waiting. The modal calls under test block until input arrives, so a test either
// queues its input beforehand or injects it from a frame hook.
class ModalTest : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    gltest::RunFramesOnClock(clock, screen);
    screen->LoadDefaultFont(0);
    CurrentFont = 0;
    // Pumping comes first because it moves pending window events into typedCharQueue; clearing the
    // count before it would let old characters back in.
    screen->PumpMessages(nullptr);
    typedCharQueue.count = 0;
  }
  void TearDown() override {
    // Hooks and InputObject are globals that outlive the test, and InputObject may point at a
    // local of the test body, so they are reset here.
    frameUpkeepHooks = FrameUpkeepHooks{};
    frameInputHooks = FrameInputHooks{};
    InputObject = nullptr;
    clock.Uninstall();
  }
  platform::VirtualClock clock;
};

TEST_F(ModalTest, WaitForKeyIgnoresWhatWasTypedBefore) {
  platform::InjectText(screen->display.window, "a");
  screen->PumpMessages(nullptr);  // "a" is queued before the call
  // "b" is left in the window's event queue without a pump, so WaitForKey has to pump messages
  // itself to see it and return.
  platform::InjectText(screen->display.window, "b");
  WaitForKey();
  EXPECT_EQ(typedCharQueue.count, 0);
}

// --- the line editor ---

struct LineFrames {
  // Counts hook calls. The first call records nothing, so cursorSeen[i] is written by call i + 2,
  // while frame is still i + 1.
  int frame = 0;
  std::vector<bool> cursorSeen;  // per frame after the first
  // 0 means Enter is never pressed, because frame is already 1 at the first comparison.
  int enterAtFrame = 0;
} lineFrames;

constexpr int kLineX = 100;
constexpr int kLineY = 100;

// Runs in each ShowScreen before the swap: the frame's picture is in the back buffer.
void InspectLineFrame() {
  // The edited text is empty in the test that uses this, so any non-black pixel in the 8 x 8 cell
  // at the text position can only be the cursor.
  LineFrames& seen = lineFrames;
  if (seen.frame > 0) {
    bool inked = false;
    for (int y = kLineY; y < kLineY + 8; ++y)
      for (int x = kLineX; x < kLineX + 8; ++x) inked = inked || gltest::BackColour(x, y) != 0;
    seen.cursorSeen.push_back(inked);
  }
  // InputLine blocks the test body, so Enter has to be pressed from inside a frame. Only the press
  // is sent; the test sends the release afterwards.
  if (++seen.frame == seen.enterAtFrame) platform::InjectKey(ScreenObject->display.window, 0x1C, true);
}

TEST_F(ModalTest, InputLineEditsAndShowsTheCursorAfterTwentyIdleFrames) {
  lineFrames = LineFrames{};
  lineFrames.enterAtFrame = 25;
  frameUpkeepHooks.endShadowPass = InspectLineFrame;
  RtString text;
  InputLine(text, kLineX, kLineY, 0);
  platform::InjectKey(screen->display.window, 0x1C, false);
  EXPECT_TRUE(text.IsEmpty());
  // Enter comes in call 25, by which time 24 entries are recorded. The check must stop the test on
  // failure, since entries up to index 20 are read below.
  ASSERT_GE(lineFrames.cursorSeen.size(), 22u);
  for (size_t i = 0; i < 20; ++i) EXPECT_FALSE(lineFrames.cursorSeen[i]) << "frame " << i + 1;
  EXPECT_TRUE(lineFrames.cursorSeen[20]) << "frame 21";
  EXPECT_EQ(screen->backgrounds[3].rows, 0) << "slot 3 is freed at the end";
}

TEST_F(ModalTest, InputLineBackspacesAndEndsOnEnter) {
  RtString text("abc");
  // The whole script is queued before the blocking call and consumed in order: "abc" loses two
  // characters to become "a", "x" makes it "ax", and Enter ends the edit.
  platform::InjectKey(screen->display.window, 0x0E, true);  // backspace
  platform::InjectKey(screen->display.window, 0x0E, true);
  platform::InjectText(screen->display.window, "x");
  platform::InjectKey(screen->display.window, 0x1C, true);
  InputLine(text, 10, 10, 1);
  EXPECT_STREQ(text.c_str(), "ax");

  // Starting at -1 shows that the call really stores a result; the trailing "x" must not spoil the
  // 12.
  int number = -1;
  platform::InjectText(screen->display.window, "12x");
  platform::InjectKey(screen->display.window, 0x1C, true);
  InputLineInt(&number, 10, 10, 0);
  EXPECT_EQ(number, 12);
  for (int key : {0x0E, 0x1C}) platform::InjectKey(screen->display.window, key, false);
}

// --- waiting for a click ---

std::vector<bool> buttonTimeline;
// Counts every read, including those past the end of the script, where the button reports up.
size_t buttonReads = 0;
bool ScriptedButton(InputState*) {
  bool down = buttonReads < buttonTimeline.size() ? buttonTimeline[buttonReads] : false;
  ++buttonReads;
  return down;
}

TEST_F(ModalTest, WaitForMouseButtonNeedsAReleaseAPressAndARelease) {
  int fakeInput = 0;
  // ScriptedButton never looks at its argument, so the address of a plain int will do as the input
  // object.
  InputObject = reinterpret_cast<InputState*>(&fakeInput);
  frameInputHooks.anyMouseButton = ScriptedButton;
  // Reads 1 to 3 see the held button let go, reads 4 to 6 wait for the new press, and reads 7 and
  // 8 wait for its release. The ninth entry is a further press that must not be read.
  buttonTimeline = {true, true, false, false, false, true, true, false, true};
  buttonReads = 0;
  WaitForMouseButton();
  EXPECT_EQ(buttonReads, 8u);  // the held button, the wait, the click, its release
}

// --- the file requester ---

TEST(FileRequesterFilters, BecomeNamedPatternLists) {
  // The filter string alternates descriptions and patterns. A description with no pattern, or an
  // empty one, gives no entry, and the pairs after it stay aligned: "Empty||Text|*.txt" yields
  // only Text.
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"Pictures|*.bmp;*.png|All|*.*", {{"Pictures", "*.bmp;*.png"}, {"All", "*.*"}}},
      {"Maps|*.map", {{"Maps", "*.map"}}},
      {"Lonely description", {}},
      {"", {}},
      {"Empty||Text|*.txt", {{"Text", "*.txt"}}},
  };
  for (const Case& c : cases) {
    platform::FakeFileDialog dialog;
    EXPECT_STREQ(FileRequester(1, RtString(c.filter)).c_str(), "NO_FILE");
    ASSERT_EQ(dialog.requests.size(), 1u);
    std::vector<std::pair<std::string, std::string>> got;
    for (const platform::FileDialogFilter& f : dialog.requests[0].filters) got.push_back({f.description, f.patterns});
    EXPECT_EQ(got, c.expected) << c.filter;
  }
}

TEST(FileRequester, GivesForwardSlashesAndKeepsTheCurrentDirectory) {
  platform::FakeFileDialog dialog;
  dialog.answer = "C:\\Spiele\\Karte.map";
  std::string before = platform::CurrentDir();
  EXPECT_STREQ(FileRequester(0, RtString("Maps|*.map")).c_str(), "C:/Spiele/Karte.map");
  EXPECT_FALSE(dialog.requests[0].open);
  EXPECT_EQ(dialog.requests[0].directory, before);
  EXPECT_EQ(platform::CurrentDir(), before);
}

TEST(FileRequester, RunsTheDesktopDialogProgram) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char dir[] = "/tmp/valdremo-dialogXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string stub = std::string(dir) + "/zenity";
  {
    // The inner scope closes the stream before the script is run; otherwise its text might still
    // be buffered, and Linux refuses to execute a file that is open for writing.
    std::ofstream script(stub);
    // The script writes its arguments, one per line, to a file beside itself, then prints a path.
    // The shell's printf turns \303\274 into the two UTF-8 bytes of u-umlaut, which must come back
    // from FileRequester as the single byte 0xFC.
    script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
              "printf '/home/spieler/Gr\\303\\274n.map\\n'\n";
  }
  chmod(stub.c_str(), 0755);
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  // The stub's directory goes first so that it wins over an installed zenity; the old entries stay
  // because the script itself needs dirname.
  setenv("PATH", (std::string(dir) + ":" + path).c_str(), 1);
  RtString chosen = FileRequester(1, RtString("Karten|*.map;*.sav"));
  setenv("PATH", path.c_str(), 1);

  EXPECT_STREQ(chosen.c_str(), "/home/spieler/Gr\xFCn.map");
  std::ifstream argsFile(std::string(dir) + "/args");
  std::stringstream args;
  args << argsFile.rdbuf();
  // The semicolons between patterns become spaces, and the slash after the directory makes the
  // dialog start inside it instead of preselecting it by name.
  EXPECT_EQ(args.str(), "--file-selection\n--filename=" + platform::CurrentDir() + "/\n--file-filter=Karten | *.map *.sav\n");
  // rmdir removes only an empty directory, so both files go first.
  unlink((std::string(dir) + "/args").c_str());
  unlink(stub.c_str());
  rmdir(dir);
}

TEST(FileRequester, WithoutADialogProgramCountsAsCancelled) {
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  RtString chosen = FileRequester(1, RtString("All|*.*"));
  setenv("PATH", path.c_str(), 1);
  EXPECT_STREQ(chosen.c_str(), "NO_FILE");
}

// --- the screen-mode change, in a child under a 640 x 480 virtual screen ---

constexpr const char kModeChild[] = "VALDREMO_SCREEN_MODE_CHILD";

// The body runs only in the child process that ChangeScreenMode.GoesFullscreenAtSixtyFramesASecond
// starts with the variable set; an ordinary run skips it.
TEST(ScreenModeChild, FullscreenKeepsTheFramePace) {
  if (!getenv(kModeChild)) GTEST_SKIP() << "runs under ChangeScreenMode.GoesFullscreenAtSixtyFramesASecond";
  OpenGLPrismel* screen = gltest::Screen();
  ASSERT_NE(screen, nullptr);
  platform::VirtualClock clock;
  gltest::RunFramesOnClock(clock, screen);
  ChangeScreenMode(640, 480, 1);
  EXPECT_EQ(screen->display.fullscreen, 1);
  EXPECT_EQ(ProjectSettings.fullscreen, 1);
  EXPECT_DOUBLE_EQ(screen->display.framePeriodMs, 1000.0 / 60.0);
  // Taken after the mode change, so each ShowScreen must move the due time by exactly one period.
  // Rounding to a whole 16 ms would already be 0.667 ms off at the first frame.
  double due = screen->display.nextFrameTime;
  for (int frame = 1; frame <= 30; ++frame) {
    ShowScreen();
    EXPECT_NEAR(screen->display.nextFrameTime, due + frame * 1000.0 / 60.0, 1e-6);
  }
  ChangeScreenMode(640, 480, 0);
  EXPECT_EQ(screen->display.fullscreen, 0);
  clock.Uninstall();
}

TEST(ChangeScreenMode, GoesFullscreenAtSixtyFramesASecond) {
  // The variable marks a child, so a process that already has it does not start another.
  if (getenv(kModeChild)) GTEST_SKIP() << "already a child";
  gltest::RunChildUnderOwnScreen(kModeChild, "1", "640x480", "ScreenModeChild.*");
}

}  // namespace
