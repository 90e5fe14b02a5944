// Declared library functions: binding and calling one, a library named in two
// letter cases loaded once, the log lines for missing libraries and entries,
// and no log line without declarations.
#include "runtime/files/declared_functions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/files/error_log.h"
#include "tests/files/file_test_support.h"
#include "tests/platform/saved_environment.h"

namespace {

// Declarations and loaded libraries are global, so they are freed before and after each test.
// SetUp points TMPDIR at the scratch folder before it resets the log, because Log reads
// ErrorLog.txt from there.
class DeclaredFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeDeclaredLibrariesAtExit();
    dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    setenv("TMPDIR", dir.c_str(), 1);
    ResetErrorLog();
  }
  void TearDown() override { FreeDeclaredLibrariesAtExit(); }
  std::string Log() {
    std::ifstream in(dir + "/ErrorLog.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  filetest::ScratchFolder scratch;
  envtest::SavedEnvironment savedTmp{"TMPDIR"};
  std::string dir;
};

TEST_F(DeclaredFunctionsTest, BindsAndCallsALibraryFunctionLoadingItOnce) {
  using MathFunction = double (*)(double);
  // A non-null filler that is not called: the null check after registering shows that
  // RegisterDeclare clears the target itself, before any library is loaded.
  void* cosine = reinterpret_cast<void*>(1);
  void* sine = reinterpret_cast<void*>(1);
  RegisterDeclare("libm.so.6", "cos", &cosine);
  RegisterDeclare("LIBM.SO.6", "sin", &sine);  // this spelling alone would not load
  EXPECT_EQ(cosine, nullptr);
  PreloadDeclaredLibraries();
  ASSERT_NE(cosine, nullptr);
  ASSERT_NE(sine, nullptr);
  EXPECT_DOUBLE_EQ(reinterpret_cast<MathFunction>(cosine)(0.0), 1.0);
  EXPECT_DOUBLE_EQ(reinterpret_cast<MathFunction>(sine)(0.0), 0.0);
  // Both spellings fold to the lower-case name, so the two declarations share one module entry.
  EXPECT_EQ(GetDeclareRegistry().modules.size(), 1u);
  EXPECT_STREQ(GetDeclareRegistry().moduleNames[0].c_str(), "libm.so.6");
  EXPECT_EQ(Log(), "Start new log...\nDelay load DLLs\n");
}

TEST_F(DeclaredFunctionsTest, MissingLibraryAndEntryAreLoggedAndLeftNull) {
  void* first = nullptr;
  void* second = nullptr;
  void* missingEntry = nullptr;
  // The two spellings fold to one name, so the log shows the same line twice, once per
  // declaration. A failed lookup does not stop the ones after it.
  RegisterDeclare("NoSuch.so", "f", &first);
  RegisterDeclare("nosuch.so", "g", &second);  // a failed load is tried again
  RegisterDeclare("libm.so.6", "no_such_entry", &missingEntry);
  PreloadDeclaredLibraries();
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(missingEntry, nullptr);
  EXPECT_EQ(Log(),
            "Start new log...\nDelay load DLLs\n"
            "DECLARE module not found: nosuch.so\n"
            "DECLARE module not found: nosuch.so\n"
            "DECLARE entry not found: no_such_entry\n");
}

TEST_F(DeclaredFunctionsTest, NoDeclarationsWriteNoLogLine) {
  // With nothing registered, even the "Delay load DLLs" line is left out and the log holds just
  // its opening line.
  PreloadDeclaredLibraries();
  EXPECT_EQ(Log(), "Start new log...\n");
}

}  // namespace
