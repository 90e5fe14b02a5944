// The GL window: a drawing context that reads back what was drawn, the
// extension-name matcher, the software-renderer warning and its text file.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/platform/fake/message_box_recorder.h"
#include "runtime/platform/gl_functions.h"
#include "runtime/platform/window.h"
#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/gl_window.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using gltest::GlScreenTest;

// The clear is red with full alpha, and BackPixel packs its bytes as 0xAABBGGRR: red 255, green 0,
// blue 0 and alpha 255 give 0xFF0000FF. WithoutADisplayTheDrawingTestsFailNamingWhy starts this
// test by name in a child process, so a rename has to be made there too.
TEST_F(GlScreenTest, ClearedBackBufferReadsBackOpaque) {
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(gltest::BackPixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(screen->display.width, gltest::kScreenWidth);
  EXPECT_EQ(screen->display.height, gltest::kScreenHeight);
}

TEST(ExtensionWords, MatchOnlyWholeBlankSeparatedNames) {
  struct Case {
    const char* list;
    bool found;
  } cases[] = {
      {"WGL_ARB_multisample", true},
      {"WGL_ARB_multisample GL_EXT_bgra", true},
      {"GL_EXT_bgra WGL_ARB_multisample GL_ARB_multitexture", true},
      {"GL_EXT_bgra WGL_ARB_multisample", true},
      {"WGL_ARB_multisample_extra GL_EXT_bgra", false},
      {"XWGL_ARB_multisample", false},
      {"XWGL_ARB_multisample WGL_ARB_multisample", true},  // the search goes on past a partial hit
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsExtensionWord(c.list, "WGL_ARB_multisample"), c.found) << c.list;
  EXPECT_FALSE(ContainsExtensionWord(nullptr, "GL_EXT_bgra"));
}

TEST(GlFunctions, AreFoundByTheirExactName) {
  EXPECT_TRUE(platform::GlFunctionExported("glGenBuffersARB"));
  EXPECT_FALSE(platform::GlFunctionExported("GLGENBUFFERSARB"));
  EXPECT_FALSE(platform::GlFunctionExported("glNoSuchFunctionEXT"));
  EXPECT_FALSE(platform::GlFunctionExported(""));
}

// A null name counts as not software: glGetString returns null when it has no answer, and that
// must not raise the warning.
TEST(SoftwareRenderer, IsRecognisedByTheRendererName) {
  EXPECT_TRUE(IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(IsSoftwareRenderer("Software Rasterizer"));
  EXPECT_TRUE(IsSoftwareRenderer("softpipe"));
  EXPECT_FALSE(IsSoftwareRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
  EXPECT_FALSE(IsSoftwareRenderer(nullptr));
}

TEST(DriverWarningText, ReadsAtMost2047BytesOfTheFile) {
  char dir[] = "/tmp/valdremo-driverXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // With a null buffer getcwd allocates the string itself, hence the free at the end. The test has
  // to enter its own directory because the reader is given a bare file name.
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir), 0);
  EXPECT_EQ(ReadDriverWarningText("opengldriver.txt"), "");
  std::ofstream("opengldriver.txt").close();
  EXPECT_EQ(ReadDriverWarningText("opengldriver.txt"), "");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line reads it. Of the 3000 bytes written, the first 2047 come back.
  std::ofstream("opengldriver.txt") << std::string(3000, 'x');
  EXPECT_EQ(ReadDriverWarningText("opengldriver.txt"), std::string(2047, 'x'));
  std::ofstream("OPENGLDRIVER.TXT") << "Bitte Treiber aktualisieren";
  // Removing the lower-case file leaves only the upper-case one, so the next read can succeed only
  // if letter case is ignored.
  unlink("opengldriver.txt");
  EXPECT_EQ(ReadDriverWarningText("opengldriver.txt"), "Bitte Treiber aktualisieren");  // Windows names
  unlink("OPENGLDRIVER.TXT");
  // The old working directory comes back before the scratch directory is removed, and later tests
  // do not inherit it.
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  rmdir(dir);
}

TEST(SoftwareWarning, IsShownOncePerProcess) {
  OpenGLPrismel* first = gltest::Screen();
  ASSERT_NE(first, nullptr) << gltest::NoScreenReason();
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // the tests run on Mesa's software renderer, as scripts/run-tests.sh starts them
  ASSERT_TRUE(IsSoftwareRenderer(renderer)) << "not a software renderer: " << renderer;
  // Screen() kept these boxes while it made the window. Asking for the screen first makes the
  // check hold even when this test runs alone.
  ASSERT_EQ(gltest::StartupBoxes().size(), 1u);
  EXPECT_EQ(gltest::StartupBoxes()[0].caption, "No OpenGL Hardware Drivers");

  // a second screen object with its own window and context warns no more
  platform::MessageBoxRecorder recorder;
  {
    // The inner scope destroys the second screen before the first one's context is made current
    // again.
    OpenGLPrismel second;
    ASSERT_TRUE(second.CreateGLWindow(320, 240, 0, 60, 0));
  }
  // Later tests draw through the first screen, so its context must be the current one whatever the
  // second window left behind.
  ASSERT_TRUE(platform::MakeGlContextCurrent(first->display.window, first->display.glContext));
  EXPECT_TRUE(recorder.boxes().empty());
}

// A drawing test run where no window can be opened fails and says why; it
// never passes as skipped.
TEST(GlTestScreen, WithoutADisplayTheDrawingTestsFailNamingWhy) {
  // Without the display variables the child cannot open a window. Leak detection is off so that a
  // leak report cannot supply the failing exit code, and 2>&1 brings the error text into the pipe.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 '" +
                              platform::ExecutablePath() +
                              "' --gtest_filter=GlScreenTest.ClearedBackBufferReadsBackOpaque 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  const int status = pclose(pipe);
  // pclose returns a wait status, so the exit code has to be taken out of it. A non-zero code
  // could also come from a crash; the text checks below tie it to the named test and reason.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
  EXPECT_NE(output.find("[  FAILED  ] GlScreenTest.ClearedBackBufferReadsBackOpaque"), std::string::npos) << output;
  EXPECT_NE(output.find("no GL window for the drawing tests: no display"), std::string::npos) << output;
  EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
