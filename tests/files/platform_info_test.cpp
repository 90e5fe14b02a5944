// The platform-information keys over replaced sources, the language table,
// the application-data folder under a private HOME, and the environment commands.
#include "runtime/files/platform_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/platform/saved_environment.h"

namespace {

using envtest::SavedEnvironment;

// Each test swaps function pointers or lambdas into two globals, platformInfoSources for machine
// facts and platformInfoHooks for what the game supplies, then asks for a key and compares the
// text. The query also rewrites the key it is given, so some tests check that string as well as
// the answer. TearDown puts both globals back to their defaults, which lets a test replace a
// source without undoing it. Tests that change environment variables hold a SavedEnvironment
// naming them. The last test needs no fixture, since it goes straight to the environment commands.
class PlatformInfoTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platformInfoSources = PlatformInfoSources{};
    platformInfoHooks = PlatformInfoHooks{};
  }

  // The query needs a string it can modify, so the key is copied into a local whose upper-cased
  // form is dropped. Tests that check the rewritten key keep their own RtString instead.
  std::string Ask(const char* key) {
    RtString k(key);
    return QueryPlatformInfo(k).c_str();
  }
};

TEST_F(PlatformInfoTest, KeyIsUpperCasedInTheCallersString) {
  struct Case {
    const char* key;
    const char* upper;
    const char* answer;
  } cases[] = {{"", "", "WIN32"}, {"device", "DEVICE", "DESKTOP"}, {"whatever", "WHATEVER", "NO_DATA"}};
  for (const Case& c : cases) {
    RtString key(c.key);
    EXPECT_STREQ(QueryPlatformInfo(key).c_str(), c.answer) << c.key;
    EXPECT_STREQ(key.c_str(), c.upper);
  }
  // The time source is not replaced here, so the answer changes from run to run and only the key
  // is compared.
  RtString key("time");
  QueryPlatformInfo(key);
  EXPECT_STREQ(key.c_str(), "TIME");
}

TEST_F(PlatformInfoTest, MachineIdIsTheMaskedSerialLeastSignificantByteFirst) {
  // A serial that cannot be read still gives a fixed eight-digit id, not NO_DATA.
  platformInfoSources.machineSerial = [](uint32_t*) { return false; };
  EXPECT_EQ(Ask("ID"), "04B28B3C");
  platformInfoSources.machineSerial = [](uint32_t* serial) {
    *serial = 0x12345678;
    return true;
  };
  EXPECT_EQ(Ask("id"), "91F3452E");
  // With the real source the serial depends on the machine, so only the length and a repeatable
  // answer can be checked.
  platformInfoSources = PlatformInfoSources{};
  EXPECT_EQ(Ask("ID").size(), 8u);
  EXPECT_EQ(Ask("ID"), Ask("ID"));
}

// The low ten bits alone do not decide the code: 0x0407 and 0x0C07 share 7 there and both give
// "de", but 0x0804 and 0x0C04 share 4 and give "ch" and "zh". Ids outside the table, such as
// 0x1234 and 0, give "us".
TEST_F(PlatformInfoTest, LocaleFollowsTheLanguageTable) {
  struct Case {
    uint16_t id;
    const char* code;
  } cases[] = {{0x0407, "de"}, {0x0C07, "de"}, {0x0408, "gr"}, {0x0409, "uk"}, {0x0422, "uk"},
               {0x0809, "us"}, {0x0411, "jp"}, {0x0804, "ch"}, {0x0C04, "zh"}, {0x500A, "es"},
               {0x0465, "di"}, {0x1234, "us"}, {0x0000, "us"}};
  // Static, so that the lambda can read it without a capture while the loop changes it.
  static uint16_t languageId;
  platformInfoSources.uiLanguageId = [] { return languageId; };
  for (const Case& c : cases) {
    languageId = c.id;
    EXPECT_EQ(Ask("LOCALE"), c.code) << std::hex << c.id;
  }
}

TEST_F(PlatformInfoTest, TimeKeysFormatAFixedInstant) {
  SavedEnvironment saved({"TZ"});
  platformInfoSources.wallClockSeconds = [] { return int64_t{1927875900}; };  // 2031-02-03 09:05:00 UTC
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Ask("TIME"), "2031-02-03 09:05:00");
  // POSIX counts TZ offsets westward, so -1 means one hour ahead of UTC: 09:05 becomes 10:05 for
  // TIME, while UTCTIME stays at 09:05.
  setenv("TZ", "XYZ-1", 1);  // one hour east, no zone files needed
  tzset();
  EXPECT_EQ(Ask("TIME"), "2031-02-03 10:05:00");
  EXPECT_EQ(Ask("utctime"), "2031-02-03 09:05:00");
}

TEST_F(PlatformInfoTest, BatteryIsLimitedToOneHundred) {
  struct Case {
    int reading;
    const char* answer;
  } cases[] = {{255, "100"}, {57, "57"}, {100, "100"}, {0, "0"}};
  static int reading;
  platformInfoSources.batteryPercent = [] { return reading; };
  for (const Case& c : cases) {
    reading = c.reading;
    EXPECT_EQ(Ask("BATTERY"), c.answer);
  }
}

TEST_F(PlatformInfoTest, BuildTextsComeFromTheGame) {
  // A text key without its hook answers an empty string, unlike an unknown key, which answers
  // NO_DATA.
  EXPECT_EQ(Ask("VERSION"), "");
  platformInfoHooks.buildTime = [] { return RtString("Jan  2 2003-03:46:41"); };
  platformInfoHooks.buildHash = [] { return RtString("655aecfb"); };
  platformInfoHooks.buildVersion = [] { return RtString("000.001"); };
  EXPECT_EQ(Ask("compiled"), "Jan  2 2003-03:46:41");
  EXPECT_EQ(Ask("HOSTID"), "655aecfb");
  EXPECT_EQ(Ask("Version"), "000.001");
}

TEST_F(PlatformInfoTest, GlEntryPointIsAskedByItsWrittenName) {
  EXPECT_EQ(Ask("GLEXT:glGenBuffersARB"), "0");  // no screen yet
  platformInfoHooks.glFunctionAvailable = [](const char* name) {
    return std::string(name) == "glGenBuffersARB";
  };
  // The hook must receive the name in its original case even though the caller's key ends up
  // upper-cased. The last check shows the difference: an upper-case name reaches the hook as such
  // and does not match.
  RtString key("glext:glGenBuffersARB");
  EXPECT_STREQ(QueryPlatformInfo(key).c_str(), "1");
  EXPECT_STREQ(key.c_str(), "GLEXT:GLGENBUFFERSARB");
  EXPECT_EQ(Ask("GLEXT:GLGENBUFFERSARB"), "0");
}

TEST_F(PlatformInfoTest, FoldersUseForwardSlashesAndAppDataIsCreated) {
  platformInfoSources.documentsFolder = [](std::string* path) {
    *path = "C:\\Users\\Hero\\Documents";
    return true;
  };
  EXPECT_EQ(Ask("DOCUMENTS"), "C:/Users/Hero/Documents");
  platformInfoSources.documentsFolder = [](std::string*) { return false; };
  platformInfoSources.appDataFolder = [](std::string*) { return false; };
  EXPECT_EQ(Ask("DOCUMENTS"), "NO_DATA");
  EXPECT_EQ(Ask("APPDATA"), "NO_DATA");

  SavedEnvironment saved({"HOME", "XDG_DATA_HOME"});
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/valdremo-homeXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string home = pattern;
  setenv("HOME", home.c_str(), 1);
  // XDG_DATA_HOME would take the data folder elsewhere; without it the path is built under HOME.
  unsetenv("XDG_DATA_HOME");
  // Brings back the real folder lookup after the failing sources above.
  platformInfoSources = PlatformInfoSources{};
  std::string expected = home + "/.local/share/Tarvesh";
  EXPECT_EQ(Ask("APPDATA"), expected);
  struct stat info;
  ASSERT_EQ(stat(expected.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // A second query finds the folder already there and must still answer its path.
  EXPECT_EQ(Ask("APPDATA"), expected);
  EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

TEST_F(PlatformInfoTest, TempComesFromTheEnvironment) {
  SavedEnvironment saved({"TEMP"});
  setenv("TEMP", "/var/tmp/game", 1);
  EXPECT_EQ(Ask("TEMP"), "/var/tmp/game");
  unsetenv("TEMP");
  EXPECT_EQ(Ask("TEMP"), "/tmp");
}

TEST(EnvironmentCommandsTest, PutSetsReadsAndRemoves) {
  SavedEnvironment saved({"VALDREMO_A"});
  RtString name("VALDREMO_A");
  PutEnvironmentValue(name, RtString("1"));
  // The caller's name is extended in place to the whole "NAME=value" text.
  EXPECT_STREQ(name.c_str(), "VALDREMO_A=1");
  EXPECT_STREQ(EnvironmentText(RtString("VALDREMO_A")).c_str(), "1");
  // An empty name asks for the whole environment, one entry per line, with a newline after the
  // last one too.
  std::string all = EnvironmentText(RtString()).c_str();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), '\n');
  // The added leading newline lets the first entry match, and keeps a longer name ending in
  // VALDREMO_A from matching.
  EXPECT_NE(("\n" + all).find("\nVALDREMO_A=1\n"), std::string::npos);

  RtString again("VALDREMO_A");
  // An empty value removes the variable: getenv returns null, not an empty string.
  PutEnvironmentValue(again, RtString());
  EXPECT_STREQ(again.c_str(), "VALDREMO_A=");
  EXPECT_EQ(getenv("VALDREMO_A"), nullptr);
  EXPECT_STREQ(EnvironmentText(RtString("VALDREMO_A")).c_str(), "");

  RtString hidden;
  hidden.AppendChar('\0');  // the text ends before the '=' that is appended
  PutEnvironmentValue(hidden, RtString("1"));
  // The length counts the zero byte, the '=' and the '1', although c_str() reads as empty.
  EXPECT_EQ(hidden.length, 3u);
}

}  // namespace
