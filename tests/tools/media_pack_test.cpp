// The archive tool's library: a program file with the game's media appended
// finds them through the resolver when they are gone from disk, and listings
// and refusals of the tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime/files/media_archive.h"
#include "runtime/files/media_archive_writer.h"
#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"
#include "runtime/values/rt_string.h"
#include "tests/files/file_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using filetest::ReadFile;
using filetest::WriteFile;

constexpr char kChildVariable[] = "VALDREMO_PACK_CHILD_EXPECT";

Bytes SomeBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 5 + 'a');
  return bytes;
}

class MediaPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.path();
    ASSERT_FALSE(root.empty());
    for (const char* dir : {"/media", "/media/Media", "/media/Media/GFX", "/run"}) {
      ASSERT_EQ(mkdir((root + dir).c_str(), 0700), 0);
    }
    font = SomeBytes(3000, 1);
    WriteFile(root + "/media/Media/smalfont.png", font);
    WriteFile(root + "/media/Media/GFX/Hero.png", SomeBytes(20000, 2));
  }
  filetest::ScratchFolder scratch;
  std::string root;
  Bytes font;
};

}  // namespace

// Runs only inside the copied program started by the test below: the program
// looks into its own file for media it does not find on disk.
TEST(MediaPackChild, ResolvesItsOwnMedia) {
  const char* expectedPath = std::getenv(kChildVariable);
  if (expectedPath == nullptr) GTEST_SKIP() << "runs inside the packed copy only";
  CreateMediaArchives();
  std::string self = platform::ExecutablePath();
  SetMediaArchivePaths(RtString(self.c_str()), RtString(self.c_str()));
  char out[kMediaNameCapacity];
  ASSERT_TRUE(ResolveMediaFile(MainMediaArchive, "Media/smalfont.png", out, true));
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(LookupMemoryBlock(out, &data, &size)) << out;
  EXPECT_EQ(Bytes(data, data + size), ReadFile(expectedPath));
  ReleaseMediaArchives();
}

TEST_F(MediaPackTest, ProgramWithAppendedMediaFindsThemWhenGoneFromDisk) {
  std::string program = root + "/run/game";
  WriteFile(program, ReadFile(platform::ExecutablePath()));
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);

  std::vector<MediaArchiveFile> files;
  Bytes archive;
  std::string error;
  ASSERT_TRUE(CollectMediaFolder(root + "/media", &files, &error)) << error;
  ASSERT_EQ(files.size(), 2u);
  ASSERT_TRUE(BuildMediaArchive(files, true, &archive, &error)) << error;
  ASSERT_TRUE(AppendToFile(program, archive, &error)) << error;

  WriteFile(root + "/expected", font);
  std::remove((root + "/media/Media/smalfont.png").c_str());
  // started in its own directory, where no Media folder exists
  std::string command = "cd '" + root + "/run' && " + kChildVariable + "='" + root +
                        "/expected' ./game --gtest_filter=MediaPackChild.* >'" + root +
                        "/child.log' 2>&1";
  int status = std::system(command.c_str());
  std::string log(reinterpret_cast<const char*>(ReadFile(root + "/child.log").data()),
                  ReadFile(root + "/child.log").size());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;

  std::vector<MediaArchiveListing> listing;
  ASSERT_TRUE(ListMediaArchive(program, &listing, &error)) << error;
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].name, "Hero.png");  // sorted by path: GFX/ before smalfont.png
  EXPECT_EQ(listing[0].unpackedSize, 20000);
  EXPECT_LT(listing[0].dataOffset, 0);
  EXPECT_EQ(listing[1].name, "smalfont.png");
  EXPECT_EQ(listing[1].unpackedSize, 3000);
}

TEST_F(MediaPackTest, RefusesNamesTheResolverCouldNotTellApart) {
  struct Case {
    const char* what;
    std::vector<MediaArchiveFile> files;
  } cases[] = {
      {"same name ignoring case", {{"hero.png", {1}}, {"HERO.png", {2}}}},
      {"directory part", {{"gfx/hero.png", {1}}}},
      {"empty name", {{"", {1}}}},
      {"name over 255 bytes", {{std::string(256, 'a'), {1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes archive;
    std::string error;
    EXPECT_FALSE(BuildMediaArchive(c.files, false, &archive, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(MediaPackTest, ListingRejectsFilesWithoutArchive) {
  WriteFile(root + "/plain", SomeBytes(100, 3));
  std::vector<MediaArchiveListing> listing;
  std::string error;
  EXPECT_FALSE(ListMediaArchive(root + "/plain", &listing, &error));
  EXPECT_FALSE(error.empty());
}
