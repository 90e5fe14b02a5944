// The media resolver: disk first, then the packed media archive in its three
// forms (stand-alone file, appended to a program file, memory block); the life
// of its results; temporary files; damaged archives.
#include "runtime/files/media_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/files/media_archive_writer.h"
#include "runtime/files/memory_names.h"
#include "runtime/files/packer.h"
#include "runtime/platform/paths.h"
#include "runtime/values/error_state.h"
#include "runtime/values/rt_string.h"
#include "tests/files/file_test_support.h"
#include "tests/platform/saved_environment.h"
#include "tests/support/live_memory_block.h"

namespace {

using Bytes = std::vector<uint8_t>;
using filetest::ReadFile;
using filetest::WriteFile;

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 7);  // packs a little
  return bytes;
}

void PutI32(Bytes* bytes, size_t at, int64_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

// The bytes a "mem://" result names.
Bytes BlockBytes(const char* name) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!LookupMemoryBlock(name, &data, &size)) return Bytes{0xEE, 0xEE};  // tells "gone" from empty
  return Bytes(data, data + size);
}

class MediaArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.path();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(mkdir((root + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/work").c_str(), 0700), 0);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ASSERT_TRUE(platform::SetCurrentDir(root + "/work"));
    files = {{"hero.png", RandomBytes(5000, 1)},
             {"x.png", RandomBytes(300, 2)},
             {"smalfont.png", RandomBytes(2000, 3)},
             {"empty.txt", {}}};
  }
  void TearDown() override {
    ReleaseMediaArchives();
    registered.clear();
  }

  Bytes Archive(bool fromEnd) {
    Bytes archive;
    std::string error;
    EXPECT_TRUE(BuildMediaArchive(files, fromEnd, &archive, &error)) << error;
    return archive;
  }
  // A memory block holding bytes, live for the rest of the test.
  std::string MemoryArchive(const Bytes& bytes) {
    registered.push_back(std::make_unique<LiveMemoryBlock>(bytes));
    return registered.back()->Name();
  }
  // The three places an archive can be, each holding bytes as a whole archive
  // (or, for "appended", the archive built for an end base after a program).
  std::vector<std::pair<std::string, std::string>> ArchiveForms() {
    WriteFile(root + "/media.dat", Archive(false));
    Bytes program = RandomBytes(10000, 9);
    Bytes appended = Archive(true);
    program.insert(program.end(), appended.begin(), appended.end());
    WriteFile(root + "/program", program);
    return {{"stand-alone file", root + "/media.dat"},
            {"appended to a program", root + "/program"},
            {"memory block", MemoryArchive(Archive(false))}};
  }
  const Bytes& Contents(const char* name) {
    for (const MediaArchiveFile& f : files)
      if (f.name == name) return f.data;
    static const Bytes none;
    return none;
  }

  // Put back after TearDown, in reverse order: the temporary directory, then
  // the current directory with the folder removed.
  filetest::ScratchFolder scratch;
  envtest::SavedEnvironment savedTmp{"TMPDIR"};
  std::string root;
  std::vector<MediaArchiveFile> files;
  std::vector<std::unique_ptr<LiveMemoryBlock>> registered;
  char out[kMediaNameCapacity];
};

}  // namespace

TEST_F(MediaArchiveTest, ArchiveFormsResolveAlike) {
  for (const auto& form : ArchiveForms()) {
    SCOPED_TRACE(form.first);
    MediaArchive archive;
    archive.path = form.second;
    ASSERT_TRUE(ResolveMediaFile(&archive, "gfx/Hero.PNG", out, true));
    EXPECT_EQ(std::string(out, 6), "mem://");
    EXPECT_EQ(BlockBytes(out), Contents("hero.png"));
    // the directory part plays no role, either separator
    for (const char* request : {"a/x.png", "b\\X.png"}) {
      ASSERT_TRUE(ResolveMediaFile(&archive, request, out, true)) << request;
      EXPECT_EQ(BlockBytes(out), Contents("x.png"));
    }
    ASSERT_TRUE(ResolveMediaFile(&archive, "empty.txt", out, true));
    EXPECT_EQ(BlockBytes(out), Bytes{});
    // a name absent from the directory, or only a prefix of a stored one
    for (const char* request : {"missing.png", "hero.pn", "hero.png2"}) {
      EXPECT_FALSE(ResolveMediaFile(&archive, request, out, true)) << request;
      EXPECT_STREQ(out, "");
    }
    EXPECT_EQ(archive.enabled, 1);
    ResolveMediaFile(&archive, "", out, true);  // releases the last block
  }
}

// An entry that cannot be unpacked for lack of memory fails the lookup through
// the runtime's error state ("out of memory") and the log, and the process goes on.
TEST_F(MediaArchiveTest, OutOfMemoryWhileUnpackingSetsTheErrorAndLogsTheEntry) {
  WriteFile(root + "/media.dat", Archive(false));
  MediaArchive archive;
  archive.path = root + "/media.dat";
  ClearErrorCode();
  packerReallocate = [](void*, size_t) -> void* { return nullptr; };
  const bool found = ResolveMediaFile(&archive, "hero.png", out, true);
  packerReallocate = std::realloc;
  EXPECT_FALSE(found);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(ErrorState.errorCode, kErrorOutOfMemory);
  const Bytes log = ReadFile(root + "/tmp/ErrorLog.txt");
  EXPECT_NE(std::string(log.begin(), log.end()).find("can't unpack hero.png from the media archive: out of memory\n"),
            std::string::npos);
  ClearErrorCode();
  ASSERT_TRUE(ResolveMediaFile(&archive, "hero.png", out, true));
  EXPECT_EQ(BlockBytes(out), Contents("hero.png"));
}

TEST_F(MediaArchiveTest, DiskFilesComeFirstMatchedExactlyThenIgnoringCase) {
  MediaArchive archive;
  archive.path = ArchiveForms()[0].second;
  ASSERT_EQ(mkdir("Media", 0700), 0);
  WriteFile("Media/smalfont.png", {1, 2, 3});
  ASSERT_TRUE(ResolveMediaFile(&archive, "Media/smalfont.png", out, true));
  EXPECT_STREQ(out, "Media/smalfont.png");
  ASSERT_TRUE(ResolveMediaFile(&archive, "media\\SMALFONT.png", out, true));
  EXPECT_STREQ(out, "Media/smalfont.png");
  // a directory of that name is not a file: the archive answers
  ASSERT_EQ(mkdir("hero.png", 0700), 0);
  ASSERT_TRUE(ResolveMediaFile(&archive, "hero.png", out, true));
  EXPECT_EQ(BlockBytes(out), Contents("hero.png"));
  // with no archive at all, disk names still resolve
  EXPECT_TRUE(ResolveMediaFile(nullptr, "Media/smalfont.png", out, true));
  EXPECT_FALSE(ResolveMediaFile(nullptr, "x.png", out, true));
}

TEST_F(MediaArchiveTest, EachResultLivesUntilTheNextCallOnItsArchive) {
  MediaArchive archive;
  archive.path = ArchiveForms()[0].second;
  ASSERT_TRUE(ResolveMediaFile(&archive, "hero.png", out, true));
  std::string first = out;
  // resolving the "mem://" name again keeps it (start-up font, then LoadFont)
  ASSERT_TRUE(ResolveMediaFile(&archive, first.c_str(), out, true));
  EXPECT_EQ(first, out);
  EXPECT_EQ(BlockBytes(first.c_str()), Contents("hero.png"));
  // the next lookup frees it, and its name is no longer accepted
  ASSERT_TRUE(ResolveMediaFile(&archive, "x.png", out, true));
  EXPECT_EQ(BlockBytes(first.c_str()), (Bytes{0xEE, 0xEE}));
  EXPECT_FALSE(ResolveMediaFile(&archive, first.c_str(), out, true));
  EXPECT_STREQ(out, "");
  // an empty request answers nothing but still drops the last result
  std::string second = archive.lastBlock ? MakeMemoryName(archive.lastBlock, 300) : "";
  EXPECT_FALSE(ResolveMediaFile(&archive, "", out, true));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(archive.lastBlock, nullptr);
  EXPECT_EQ(BlockBytes(second.c_str()), (Bytes{0xEE, 0xEE}));
}

TEST_F(MediaArchiveTest, UnusableArchiveIsDisabledWhileDiskLookupsGoOn) {
  WriteFile(root + "/plain", RandomBytes(4000, 4));  // a program without trailer
  WriteFile("ondisk.txt", {7});
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"no trailer", root + "/plain"},
      {"missing file", root + "/nothing"},
      {"a directory", root},
      {"empty path", ""},
      {"memory name of no live block", MakeMemoryName(files.data(), 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaArchive archive;
    archive.path = c.path;
    EXPECT_FALSE(ResolveMediaFile(&archive, "hero.png", out, true));
    EXPECT_EQ(archive.enabled, 0);
    EXPECT_TRUE(ResolveMediaFile(&archive, "ondisk.txt", out, true));
    EXPECT_STREQ(out, "ondisk.txt");
  }
}

TEST_F(MediaArchiveTest, SetMediaArchivePathsReenablesAndDropsLastResults) {
  CreateMediaArchives();
  SetMediaArchivePaths(RtString((root + "/nothing").c_str()), RtString(""));
  EXPECT_FALSE(ResolveMediaFile(MainMediaArchive, "hero.png", out, true));
  EXPECT_EQ(MainMediaArchive->enabled, 0);

  std::string archivePath = ArchiveForms()[0].second;
  SetMediaArchivePaths(RtString(archivePath.c_str()), RtString(archivePath.c_str()));
  EXPECT_EQ(MainMediaArchive->enabled, 1);
  RtString request("Media/Hero.png");
  RtString resolved;
  ASSERT_TRUE(ResolveMediaFile(MainMediaArchive, request, resolved, true));
  std::string block = resolved.c_str();
  ASSERT_TRUE(ResolveMediaFile(VideoMediaArchive, "x.png", out, false));
  std::string tempFile = out;
  EXPECT_EQ(ReadFile(tempFile), Contents("x.png"));

  SetMediaArchivePaths(RtString(archivePath.c_str()), RtString(archivePath.c_str()));
  EXPECT_EQ(BlockBytes(block.c_str()), (Bytes{0xEE, 0xEE}));
  EXPECT_NE(access(tempFile.c_str(), F_OK), 0);

  // a failed RtString resolution leaves the request in the out-string
  EXPECT_FALSE(ResolveMediaFile(MainMediaArchive, RtString("nope.png"), resolved, true));
  EXPECT_STREQ(resolved.c_str(), "nope.png");
}

TEST_F(MediaArchiveTest, ShutdownFreesBlocksAndTemporaryFiles) {
  std::string archivePath = ArchiveForms()[1].second;
  CreateMediaArchives();
  SetMediaArchivePaths(RtString(archivePath.c_str()), RtString(archivePath.c_str()));
  ASSERT_TRUE(ResolveMediaFile(MainMediaArchive, "hero.png", out, true));
  std::string block = out;
  ASSERT_TRUE(ResolveMediaFile(VideoMediaArchive, "smalfont.png", out, false));
  std::string tempFile = out;
  ReleaseMediaArchives();
  EXPECT_EQ(MainMediaArchive, nullptr);
  EXPECT_EQ(VideoMediaArchive, nullptr);
  EXPECT_EQ(BlockBytes(block.c_str()), (Bytes{0xEE, 0xEE}));
  EXPECT_NE(access(tempFile.c_str(), F_OK), 0);
  ReleaseMediaArchives();  // a second shutdown finds nothing to do
}

TEST_F(MediaArchiveTest, VideoEntryGoesToAPrivateTemporaryFileNamedByOffsetAndSize) {
  // An entry stored at offset 300 with 1000 packed bytes: "SY" (44 % 26, 232 % 26).
  Bytes content;
  Packer packer;
  packer.method = 1;
  for (size_t n = 900; n < 1000 && packer.outLength != 1000; ++n) {
    content = RandomBytes(n, 5);
    for (uint8_t& b : content) b = static_cast<uint8_t>(b * 37 + (&b - content.data()));
    packer.Pack(content.data(), static_cast<int32_t>(content.size()));
  }
  ASSERT_EQ(packer.outLength, 1000);
  Bytes archive(300, 0xAB);
  archive.insert(archive.end(), packer.out, packer.out + 1000);
  const char name[] = "intro.avi";
  archive.push_back(sizeof name - 1);
  archive.insert(archive.end(), name, name + sizeof name - 1);
  archive.resize(archive.size() + 8);
  PutI32(&archive, archive.size() - 8, 300);
  PutI32(&archive, archive.size() - 4, 1000);
  archive.push_back(0);
  archive.insert(archive.end(), {'s', 'b', 'X', 0, 0, 0, 0});
  PutI32(&archive, archive.size() - 4, 1300);
  WriteFile(root + "/video.dat", archive);

  std::string expected = platform::TempDir() + "sbxSYintro.avi";
  // someone planted a link under the name the temporary file will have
  WriteFile(root + "/victim", {1, 2, 3});
  ASSERT_EQ(symlink((root + "/victim").c_str(), expected.c_str()), 0);

  MediaArchive video;
  video.path = root + "/video.dat";
  ASSERT_TRUE(ResolveMediaFile(&video, "movies/Intro.AVI", out, false));
  EXPECT_EQ(expected, out);
  EXPECT_EQ(ReadFile(expected), content);
  EXPECT_EQ(ReadFile(root + "/victim"), (Bytes{1, 2, 3}));
  struct stat st;
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // the next video call deletes it
  EXPECT_FALSE(ResolveMediaFile(&video, "other.avi", out, false));
  EXPECT_NE(access(expected.c_str(), F_OK), 0);
}

TEST_F(MediaArchiveTest, DamagedArchivesAreRejectedWithoutReadingOutsideThem) {
  files = {{"hero.png", RandomBytes(5000, 6)}};
  const Bytes good = Archive(false);
  const size_t d = good.size() - 25;  // the directory: 1 + 8 name bytes + 8, then 0 and the trailer
  ASSERT_EQ(good[d], 8);
  ASSERT_EQ(std::string(good.begin() + d + 1, good.begin() + d + 9), "hero.png");
  auto patched = [&](size_t at, int64_t value) {
    Bytes b = good;
    PutI32(&b, at, value);
    return b;
  };
  auto changed = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  Bytes appendedPositive = Archive(true);
  PutI32(&appendedPositive, appendedPositive.size() - 25 + 9, 0);  // dataOffset 0 on an end base
  Bytes flippedData = good;
  for (size_t i = 10; i < d; i += 13) flippedData[i] ^= 0x33;
  const int64_t size = static_cast<int64_t>(good.size());

  struct Case {
    const char* what;
    Bytes archive;
    bool disables;
  } cases[] = {
      {"wrong magic", changed(size - 5, 'x'), true},
      {"directory past the end", patched(size - 4, size + 100), false},
      {"directory inside the trailer", patched(size - 4, size - 3), false},
      {"directory before the start", patched(size - 4, -size - 1), false},
      {"directory offset of INT32_MIN", patched(size - 4, INT32_MIN), false},
      {"name running into the trailer", changed(d, 255), false},
      {"data before the start", patched(d + 9, -1), false},
      {"data past the end", patched(d + 9, size), false},
      {"packed size negative", patched(d + 13, -4), false},
      {"packed size past the end", patched(d + 13, size), false},
      {"packed size INT32_MAX", patched(d + 13, INT32_MAX), false},
      {"packed size below the size field", patched(d + 13, 2), false},
      {"unpacked size of 4 GB", patched(0, 0xFFFFFFFFLL), false},
      {"unpacked size one too large", patched(0, 5001), false},
      {"packed bytes damaged", flippedData, false},
      {"positive data offset on an end base", appendedPositive, false},
  };
  for (const Case& c : cases) {
    for (bool inMemory : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (inMemory ? " (memory)" : " (file)"));
      MediaArchive archive;
      if (inMemory) {
        archive.path = MemoryArchive(c.archive);
      } else {
        archive.path = root + "/damaged.dat";
        WriteFile(archive.path, c.archive);
      }
      EXPECT_FALSE(ResolveMediaFile(&archive, "hero.png", out, true));
      EXPECT_EQ(archive.enabled, c.disables ? 0 : 1);
      if (!c.disables) {
        EXPECT_STREQ(out, "");
      }
      EXPECT_EQ(archive.lastBlock, nullptr);
    }
  }
  // every cut of a good archive, as file and as memory block
  for (size_t cut = 0; cut < good.size(); cut += (cut < 40 || cut > good.size() - 40) ? 1 : 97) {
    Bytes part(good.begin(), good.begin() + cut);
    MediaArchive fromFile, fromMemory;
    fromFile.path = root + "/cut.dat";
    WriteFile(fromFile.path, part);
    fromMemory.path = MemoryArchive(part);
    EXPECT_FALSE(ResolveMediaFile(&fromFile, "hero.png", out, true)) << cut;
    EXPECT_FALSE(ResolveMediaFile(&fromMemory, "hero.png", out, true)) << cut;
  }
  // and the untouched archive still works
  MediaArchive archive;
  archive.path = MemoryArchive(good);
  EXPECT_TRUE(ResolveMediaFile(&archive, "hero.png", out, true));
  ResolveMediaFile(&archive, "", out, true);
}
