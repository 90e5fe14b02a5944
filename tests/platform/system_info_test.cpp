// Machine questions answered from the environment and the file system: the
// locale variables as language identifiers, batteries under a stand-in sysfs,
// and the XDG folders.
#include "runtime/platform/system_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/saved_environment.h"

namespace {

// Checks the platform's answers about language, batteries, folders and machine serial by first
// arranging what they are read from, then asking. Most tests change environment variables or fill
// a throwaway folder tree, and step by step alter one input so that the next answer shows its
// effect. Whatever they change is undone by destructors, so a failed ASSERT that leaves the test
// early still restores variables and removes the tree.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the X's in place, hence a writable array and not a pointer to a literal. If
    // it fails, path stays empty and the destructor runs no rm.
    char pattern[] = "/tmp/valdremo-sysXXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~ScratchDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  void Write(const std::string& relative, const std::string& text) {
    std::string full = path + "/" + relative;
    std::system(("mkdir -p \"$(dirname '" + full + "')\"").c_str());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // code under test reads a complete file.
    std::ofstream(full) << text;
  }
  std::string path;
};

// Puts back the locale and folder variables a test changes.
class SavedVariables : public envtest::SavedEnvironment {
 public:
  // Only the variables listed here are put back; a test that sets another one has to add it.
  SavedVariables()
      : SavedEnvironment({"LC_ALL", "LC_MESSAGES", "LANG", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {}
};

TEST(SystemInfoTest, LocaleNamesMapToLanguageIdentifiers) {
  struct Case {
    const char* locale;
    // The low ten bits hold the language, the bits above them the regional variant: 0x0809 is (2
    // << 10) + 9. Names without a known language expect 0.
    uint16_t id;
  } cases[] = {{"de_DE.UTF-8", 0x0407}, {"de_AT", 0x0407},  {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809},
               {"en", 0x0409},          {"zh_TW", 0x0404},  {"zh_CN.GB2312", 0x0804}, {"sr_RS@latin", 0x081A},
               {"sr_RS", 0x0C1A},       {"ja_JP.eucJP", 0x0411}, {"C", 0},          {"POSIX", 0},
               {"C.UTF-8", 0},          {"", 0},            {"xx_YY", 0}};
  for (const Case& c : cases) EXPECT_EQ(platform::LanguageIdOfLocale(c.locale), c.id) << c.locale;
}

// Goes from the weakest variable to the strongest while the weaker ones stay set, so each new
// answer proves precedence and not mere presence.
TEST(SystemInfoTest, LcAllOverridesLcMessagesOverridesLang) {
  SavedVariables saved;
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(platform::UiLanguageId(), 0x040C);
  setenv("LC_MESSAGES", "it_IT", 1);
  EXPECT_EQ(platform::UiLanguageId(), 0x0410);
  setenv("LC_ALL", "pl_PL", 1);
  EXPECT_EQ(platform::UiLanguageId(), 0x0415);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  EXPECT_EQ(platform::UiLanguageId(), 0);
}

TEST(SystemInfoTest, BatteryReadingIsTheMeanOfTheBatteries) {
  ScratchDir sys;
  EXPECT_EQ(platform::BatteryPercentIn(sys.path), platform::kNoBatteryReading);
  sys.Write("AC/type", "Mains\n");
  // A capacity on something that is no battery must not count: with it, the later mean of 80 and
  // 60 would drop from 70 to 48.
  sys.Write("AC/capacity", "5\n");
  EXPECT_EQ(platform::BatteryPercentIn(sys.path), platform::kNoBatteryReading);
  sys.Write("BAT0/type", "Battery\n");
  sys.Write("BAT0/capacity", "80\n");
  EXPECT_EQ(platform::BatteryPercentIn(sys.path), 80);
  sys.Write("BAT1/type", "Battery\n");
  sys.Write("BAT1/capacity", "60\n");
  sys.Write("BAT2/type", "Battery\n");
  // An unreadable capacity is left out, not taken as 0, which would give 140 / 3 = 46.
  sys.Write("BAT2/capacity", "junk\n");
  EXPECT_EQ(platform::BatteryPercentIn(sys.path), 70);
  EXPECT_EQ(platform::BatteryPercentIn(sys.path + "/missing"), platform::kNoBatteryReading);
}

TEST(SystemInfoTest, FoldersFollowTheXdgSettings) {
  SavedVariables saved;
  ScratchDir home;
  setenv("HOME", home.path.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  std::string path;
  ASSERT_TRUE(platform::DocumentsFolder(&path));
  EXPECT_EQ(path, home.path + "/Documents");
  ASSERT_TRUE(platform::AppDataFolder(&path));
  EXPECT_EQ(path, home.path + "/.local/share");

  // $HOME is written literally into the file, so the lookup itself has to expand it, and has to
  // pass over the comment line.
  home.Write(".config/user-dirs.dirs", "# written by xdg-user-dirs\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
  setenv("XDG_DATA_HOME", "/srv/data/", 1);
  ASSERT_TRUE(platform::DocumentsFolder(&path));
  EXPECT_EQ(path, home.path + "/Papiere");
  ASSERT_TRUE(platform::AppDataFolder(&path));
  EXPECT_EQ(path, "/srv/data");

  unsetenv("HOME");
  EXPECT_FALSE(platform::DocumentsFolder(&path));
}

TEST(SystemInfoTest, MachineSerialIsStable) {
  // Different starting values, so that calls which succeed without writing a serial fail the
  // comparison.
  uint32_t first = 0, second = 1;
  if (!platform::MachineSerial(&first)) GTEST_SKIP() << "no file system id and no machine-id here";
  ASSERT_TRUE(platform::MachineSerial(&second));
  EXPECT_EQ(first, second);
}

}  // namespace
