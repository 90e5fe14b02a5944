// The archive tool's library: a program file with the game's media appended
// finds them through the resolver when they are gone from disk, and listings
// and refusals of the tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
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

// The parent test sets this variable to the path of the expected bytes, and the child test skips
// itself when it is unset. Both sides take the name from here, so they cannot drift apart.
constexpr char kChildVariable[] = "VALDREMO_PACK_CHILD_EXPECT";

// The bytes are the letters 'a' to 'e' from a seeded std::mt19937, whose sequence the standard
// fixes, so one seed gives the same content on each run. With only five values the data repeats
// enough for packing to shrink it.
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
    // This has to stop the set-up before SetUpFreshMedia: with an empty root, its rm command would
    // name /media at the top of the file system.
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(mkdir((root + "/run").c_str(), 0700), 0);
    SetUpFreshMedia();
  }
  // The media folder as every test starts with it: two pictures in two folders.
  void SetUpFreshMedia() {
    // mkdir below fails on a folder that exists, so the old tree goes first. That is what lets a
    // test call this again between its cases.
    std::system(("rm -rf '" + root + "/media'").c_str());
    // Parents stand before children because mkdir makes one level at a time.
    for (const char* dir : {"/media", "/media/Media", "/media/Media/GFX"}) {
      ASSERT_EQ(mkdir((root + dir).c_str(), 0700), 0);
    }
    // Kept in a member because the resolver test still needs these bytes after it has deleted the
    // picture from disk.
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
  // The running program is named for both archive paths, so the resolver searches the archive
  // appended to this very file.
  std::string self = platform::ExecutablePath();
  SetMediaArchivePaths(RtString(self.c_str()), RtString(self.c_str()));
  char out[kMediaNameCapacity];
  // The resolver writes a name into out, and LookupMemoryBlock below turns that same name into the
  // bytes. The comparison is made before the archives are released.
  ASSERT_TRUE(ResolveMediaFile(MainMediaArchive, "Media/smalfont.png", out, true));
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(LookupMemoryBlock(out, &data, &size)) << out;
  EXPECT_EQ(Bytes(data, data + size), ReadFile(expectedPath));
  ReleaseMediaArchives();
}

// The running test binary doubles as the game: it is copied, the archive is appended to the copy,
// one picture is deleted, and the copy is started with a filter that selects the child test above.
TEST_F(MediaPackTest, ProgramWithAppendedMediaFindsThemWhenGoneFromDisk) {
  std::string program = root + "/run/game";
  WriteFile(program, ReadFile(platform::ExecutablePath()));
  // The copy was written as plain data, so it gets its execute permission here, before the shell
  // starts it.
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);

  std::vector<MediaArchiveFile> files;
  Bytes archive;
  std::string error;
  ASSERT_TRUE(CollectMediaFolder(root + "/media", &files, &error)) << error;
  ASSERT_EQ(files.size(), 2u);
  ASSERT_TRUE(BuildMediaArchive(files, true, &archive, &error)) << error;
  ASSERT_TRUE(AppendToFile(program, archive, &error)) << error;

  // The expected bytes go outside both the media and the run folder, where the child reads them
  // only through the path in the variable. The picture may be removed only now, after the folder
  // has been collected.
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
  // Exit code 0 is not enough: a skipped child test, or a filter that matches nothing, also exits
  // with 0 but reports 0 tests passed.
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;

  std::vector<MediaArchiveListing> listing;
  ASSERT_TRUE(ListMediaArchive(program, &listing, &error)) << error;
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].name, "Hero.png");  // sorted by path: GFX/ before smalfont.png
  EXPECT_EQ(listing[0].unpackedSize, 20000);
  // In the appended form the stored offset is below zero, so it is no position in the file;
  // filePosition, checked in the last test, gives that.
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
  // The lists go straight to BuildMediaArchive without a folder walk, so each refusal comes from
  // the builder itself.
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

TEST_F(MediaPackTest, FolderWalkStaysInsideTheFolderAndLeavesOutItsOwnOutput) {
  WriteFile(root + "/secret.txt", SomeBytes(10, 4));
  const std::string media = root + "/media";
  ASSERT_EQ(symlink((root + "/secret.txt").c_str(), (media + "/secret.png").c_str()), 0);  // leads out
  // A relative link starts from the folder that holds it, so this one leads to root, where
  // secret.txt and the run folder lie.
  ASSERT_EQ(symlink("..", (media + "/up").c_str()), 0);                                   // leads out
  ASSERT_EQ(symlink("Media/smalfont.png", (media + "/font.png").c_str()), 0);             // stays inside
  ASSERT_EQ(symlink("../..", (media + "/Media/GFX/loop").c_str()), 0);                    // back to the top
  WriteFile(media + "/media.dat", SomeBytes(50, 5));                                     // the output
  std::vector<MediaArchiveFile> files;
  std::string error;
  ASSERT_TRUE(CollectMediaFolder(media, &files, &error, media + "/media.dat")) << error;
  std::vector<std::string> names;
  for (const MediaArchiveFile& file : files) names.push_back(file.name);
  // The order is by path in byte order: Media/GFX/Hero.png, Media/smalfont.png, then font.png,
  // since 'M' sorts before 'f'. The inner link is packed under its own name, and links that lead
  // out are passed over without an error.
  EXPECT_EQ(names, (std::vector<std::string>{"Hero.png", "smalfont.png", "font.png"}));
}

TEST_F(MediaPackTest, FolderRefusalsComeBeforeAnythingIsRead) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. They return void,
    // which the fatal assertion inside one of them requires.
    void (*prepare)(const std::string& media);
    std::vector<std::string> named;  // each appears in the message
  } cases[] = {
      {"two files share a name in different folders",
       [](const std::string& media) { WriteFile(media + "/Media/GFX/SMALFONT.png", SomeBytes(5, 6)); },
       {"/media/Media/GFX/SMALFONT.png", "/media/Media/smalfont.png"}},
      {"a file too large to pack",
       [](const std::string& media) {
         // sparse: the refusal must come from the size, not from reading a gigabyte
         ASSERT_EQ(truncate((media + "/Media/GFX/Hero.png").c_str(), int64_t{INT32_MAX} / 2 + 1), 0);
       },
       {"/media/Media/GFX/Hero.png", "too large"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh tree, SMALFONT.png from the first case would still be there and the second
    // case would be refused for the name clash instead of the size.
    SetUpFreshMedia();
    c.prepare(root + "/media");
    std::vector<MediaArchiveFile> files;
    std::string error;
    EXPECT_FALSE(CollectMediaFolder(root + "/media", &files, &error));
    for (const std::string& part : c.named) EXPECT_NE(error.find(part), std::string::npos) << error;
  }
}

TEST_F(MediaPackTest, OnlyMissingFilesAndStandAloneArchivesMayBeWrittenOver) {
  std::vector<MediaArchiveFile> files;
  std::string error;
  ASSERT_TRUE(CollectMediaFolder(root + "/media", &files, &error)) << error;
  Bytes standAlone, appended;
  ASSERT_TRUE(BuildMediaArchive(files, false, &standAlone, &error)) << error;
  ASSERT_TRUE(BuildMediaArchive(files, true, &appended, &error)) << error;
  WriteFile(root + "/archive.dat", standAlone);
  WriteFile(root + "/notes.txt", SomeBytes(100, 7));
  Bytes program = SomeBytes(100, 8);
  program.insert(program.end(), appended.begin(), appended.end());
  WriteFile(root + "/program", program);
  struct Case {
    const char* path;
    bool may;
  } cases[] = {{"/missing.dat", true}, {"/archive.dat", true}, {"/notes.txt", false},
               {"/program", false},    {"/media", false}};
  // Writing over is allowed where nothing is lost or only an archive is replaced. A file with
  // other bytes in front of its archive, a foreign file and a folder are all refused.
  for (const Case& c : cases) EXPECT_EQ(MayWriteArchiveOver(root + c.path), c.may) << c.path;

  // the listing counts from the file's first byte, also behind a program
  std::vector<MediaArchiveListing> listing;
  ASSERT_TRUE(ListMediaArchive(root + "/program", &listing, &error)) << error;
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].filePosition, 100);
  // The packed data lie back to back: the first file starts at 100, right behind the program, and
  // the second follows after the first one's packed size.
  EXPECT_EQ(listing[1].filePosition, 100 + listing[0].packedSize);
  ASSERT_TRUE(ListMediaArchive(root + "/archive.dat", &listing, &error)) << error;
  EXPECT_EQ(listing[0].filePosition, 0);
}
