// The files service: what lies at a path (links described or followed), the
// open flags that guard against planted names, temporary files under random
// names, folder making and listing, and the folder sync a safe replace ends with.
#include "runtime/platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/platform/paths.h"

namespace {

using platform::FileKind;

class FilesServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = platform::TempDir() + "valdremo_platform_files_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string At(const char* name) const { return dir + "/" + name; }
  void MakeFile(const char* name, const std::string& bytes) const {
    platform::FileHandle file = platform::OpenFile(At(name), platform::kOpenWrite | platform::kOpenCreate);
    ASSERT_NE(file, platform::kNoFile);
    ASSERT_TRUE(platform::WriteFile(file, bytes.data(), bytes.size()));
    ASSERT_TRUE(platform::CloseFile(file));
  }
  std::string dir;
};

TEST_F(FilesServiceTest, KindsOfWhatLiesAtAPath) {
  MakeFile("file", "12345");
  ASSERT_EQ(platform::MakeFolder(At("folder"), 0777), platform::MakeFolderResult::kMade);
  ASSERT_EQ(symlink("file", At("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", At("dangling").c_str()), 0);
  const struct {
    const char* name;
    bool followLinks;
    FileKind kind;
    uint64_t size;
  } cases[] = {
      {"file", true, FileKind::kRegular, 5},     {"folder", true, FileKind::kFolder, 0},
      {"link", false, FileKind::kLink, 0},       {"link", true, FileKind::kRegular, 5},
      {"dangling", false, FileKind::kLink, 0},   {"dangling", true, FileKind::kMissing, 0},
      {"missing", true, FileKind::kMissing, 0},  {"file/below", true, FileKind::kMissing, 0},
  };
  for (const auto& c : cases) {
    const platform::FileInfo info = platform::InfoOfPath(At(c.name), c.followLinks);
    EXPECT_EQ(info.kind, c.kind) << c.name << " follow " << c.followLinks;
    if (c.kind == FileKind::kRegular) {
      EXPECT_EQ(info.size, c.size) << c.name;
    }
  }
  EXPECT_EQ(platform::InfoOfPath(At("link")).node, platform::InfoOfPath(At("file")).node);
  EXPECT_EQ(platform::MakeFolder(At("folder"), 0777), platform::MakeFolderResult::kExists);
  EXPECT_EQ(platform::MakeFolder(At("missing/deeper"), 0777), platform::MakeFolderResult::kFailed);

  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListFolder(dir, &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "dangling", "file", "folder", "link"}));
  EXPECT_FALSE(platform::ListFolder(At("missing"), &names));
}

TEST_F(FilesServiceTest, OpenFlagsRefusePlantedNamesAndKeepPrivateFilesPrivate) {
  MakeFile("existing", "old");
  ASSERT_EQ(symlink("existing", At("planted").c_str()), 0);
  const unsigned create = platform::kOpenWrite | platform::kOpenCreate;
  EXPECT_EQ(platform::OpenFile(At("existing"), create | platform::kOpenExclusive), platform::kNoFile);
  EXPECT_EQ(platform::OpenFile(At("planted"), create | platform::kOpenNoFollow), platform::kNoFile);

  const mode_t saved = umask(0);
  platform::FileHandle file = platform::OpenFile(At("private"), create | platform::kOpenPrivate);
  umask(saved);
  ASSERT_NE(file, platform::kNoFile);
  EXPECT_EQ(platform::InfoOfFile(file).permissions, 0600u);
  EXPECT_TRUE(platform::WriteFileAt(file, "abcdef", 6, 2));
  EXPECT_TRUE(platform::SyncFile(file));
  EXPECT_TRUE(platform::CloseFile(file));

  file = platform::OpenFile(At("private"), platform::kOpenRead);
  char bytes[8] = {};
  EXPECT_EQ(platform::ReadFileAt(file, bytes, sizeof bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "cdef");
  EXPECT_EQ(platform::ReadFile(file, bytes, sizeof bytes), 8);
  EXPECT_EQ(platform::ReadFile(file, bytes, sizeof bytes), 0);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_FALSE(platform::CloseFile(platform::kNoFile));
}

// Temporary files beside a target: each one new, a file of its own under its
// own random name, never made in a folder that is not there.
TEST_F(FilesServiceTest, UniqueFilesAreMadeAfreshUnderNamesApart) {
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) {
    std::string name;
    const platform::FileHandle file = platform::CreateUniqueFile(At("target.~"), platform::kOpenPrivate, &name);
    ASSERT_NE(file, platform::kNoFile);
    EXPECT_EQ(name.rfind(At("target.~"), 0), 0u) << name;
    EXPECT_GE(name.size(), At("target.~").size() + 12) << name;
    EXPECT_EQ(platform::InfoOfFile(file).permissions, 0600u);
    EXPECT_EQ(platform::InfoOfPath(name, false).kind, FileKind::kRegular);
    EXPECT_TRUE(platform::WriteFile(file, "x", 1));
    EXPECT_TRUE(platform::CloseFile(file));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  std::string name;
  EXPECT_EQ(platform::CreateUniqueFile(At("missing/target.~"), 0, &name), platform::kNoFile);
}

// Names from a counter instead of the system's generator: each name's letters
// all come from one byte, the next name's from the next.
uint8_t nextNameByte = 0;
void CountingNameSource(uint8_t* bytes, size_t n) { std::memset(bytes, nextNameByte++, n); }

class CountedNames {
 public:
  CountedNames() { platform::SetUniqueNameSource(CountingNameSource); }
  ~CountedNames() { platform::SetUniqueNameSource(nullptr); }
  CountedNames(const CountedNames&) = delete;
  CountedNames& operator=(const CountedNames&) = delete;
};

// The random names keep a planted name from being hit by chance; with the
// names known, a file or a link planted at each one shows what the open guards
// against: a planted file is neither opened nor changed (the next name is
// taken), and nothing is ever made or opened through a link.
TEST_F(FilesServiceTest, UniqueFilesNeverOpenWhatIsPlantedAtTheirNames) {
  CountedNames counted;
  // the names in the order the source gives them, learnt by making them once
  std::vector<std::string> names;
  nextNameByte = 0;
  for (int i = 0; i < 40; ++i) {
    std::string name;
    const platform::FileHandle file = platform::CreateUniqueFile(At("target.~"), 0, &name);
    ASSERT_NE(file, platform::kNoFile);
    platform::CloseFile(file);
    ASSERT_TRUE(platform::RemoveFile(name));
    names.push_back(name);
  }
  ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

  MakeFile("planted", "planted bytes");
  ASSERT_TRUE(platform::RenameFile(At("planted"), names[0]));
  nextNameByte = 0;
  std::string name;
  platform::FileHandle file = platform::CreateUniqueFile(At("target.~"), 0, &name);
  ASSERT_NE(file, platform::kNoFile);
  EXPECT_EQ(name, names[1]) << "the planted file's name is passed over";
  EXPECT_TRUE(platform::WriteFile(file, "new", 3));
  platform::CloseFile(file);
  EXPECT_EQ(platform::InfoOfPath(names[0]).size, 13u) << "the planted file is untouched";
  platform::RemoveFile(names[0]);
  platform::RemoveFile(names[1]);

  // links at every name: to a file, or dangling where a create would make one
  MakeFile("victim", "precious");
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(symlink(i % 2 ? At("victim").c_str() : At("made").c_str(), names[i].c_str()), 0);
  nextNameByte = 0;
  EXPECT_EQ(platform::CreateUniqueFile(At("target.~"), 0, &name), platform::kNoFile);
  EXPECT_EQ(platform::InfoOfPath(At("victim")).size, 8u);
  EXPECT_FALSE(platform::InfoOfPath(At("made"), false).Exists()) << "nothing is made through a dangling link";

  // Linux's exclusive create never follows a link at the name (it adds the
  // no-follow flag itself), so no outcome above tells whether that flag is
  // asked for too: the flags say it, for systems where it matters.
  EXPECT_EQ(platform::kUniqueFileFlags & platform::kOpenExclusive, platform::kOpenExclusive);
  EXPECT_EQ(platform::kUniqueFileFlags & platform::kOpenNoFollow, platform::kOpenNoFollow);
}

TEST_F(FilesServiceTest, FolderSyncAfterARename) {
  MakeFile("new", "contents");
  ASSERT_TRUE(platform::RenameFile(At("new"), At("final")));
  EXPECT_TRUE(platform::SyncFolderOf(At("final")));
  EXPECT_FALSE(platform::SyncFolderOf(At("missing/final")));
  std::string canonical;
  ASSERT_TRUE(platform::CanonicalPath(At("final"), &canonical));
  EXPECT_EQ(platform::InfoOfPath(canonical).size, 8u);
  EXPECT_TRUE(platform::RemoveFile(At("final")));
  EXPECT_FALSE(platform::CanonicalPath(At("final"), &canonical));
}

}  // namespace
