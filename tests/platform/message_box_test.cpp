// The message box through the desktop's dialog program, a stand-in for it put
// first on PATH; on the display the test run provides.
#include "runtime/platform/message_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/platform/saved_environment.h"

namespace {

// Notes its kind of box, ends at once and leaves its output open until the
// test has collected its end: the box's exit code is then lost to the program.
constexpr char kStandIn[] =
    "#!/bin/sh\n"
    "echo \"$1\" >> \"$STANDIN_DIR/calls\"\n"
    "(while [ ! -e \"$STANDIN_DIR/collected\" ]; do sleep 0.01; done) &\n"
    "exit 0\n";

// A box that ran, but whose end another part of the program collected (a
// thread waiting for any child), was seen: it does not come again as a line on
// standard error.
TEST(MessageBox, BoxWhoseEndIsUnknownIsNotAlsoWrittenOut) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display; scripts/run-tests.sh gives the tests one";
  envtest::SavedEnvironment saved({"PATH", platform::kHeadlessMessagesVariable, "STANDIN_DIR"});
  char dirTemplate[] = "/tmp/valdremo-boxXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  std::ofstream(dir + "/zenity") << kStandIn;
  chmod((dir + "/zenity").c_str(), 0700);
  setenv("PATH", (dir + ":" + std::getenv("PATH")).c_str(), 1);
  setenv("STANDIN_DIR", dir.c_str(), 1);
  unsetenv(platform::kHeadlessMessagesVariable);

  std::atomic<bool> stop{false};
  std::thread collector([&] {
    while (!stop) {
      if (waitpid(-1, nullptr, WNOHANG) > 0) {
        std::ofstream(dir + "/collected") << "";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  testing::internal::CaptureStderr();
  platform::ShowMessageBox("Valdremo", "Hallo", platform::MessageBoxIcon::kWarning);
  const std::string written = testing::internal::GetCapturedStderr();
  stop = true;
  collector.join();
  std::stringstream calls;
  calls << std::ifstream(dir + "/calls").rdbuf();
  struct stat info;
  const bool collected = stat((dir + "/collected").c_str(), &info) == 0;
  std::system(("rm -rf '" + dir + "'").c_str());
  EXPECT_EQ(calls.str(), "--warning\n") << "the stand-in showed the box once";
  EXPECT_TRUE(collected) << "the other thread collected the box's end";
  EXPECT_EQ(written, "");
}

}  // namespace
