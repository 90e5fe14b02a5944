// Where the data builder takes a path to lead, against where the kernel itself
// finds or makes a file at it, over a seeded mix of link layouts: relative and
// absolute links, chains, circles, ".." after a link, links that lead nowhere.
#include "tools/data_builder/folder_places.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "tests/files/file_test_support.h"

namespace {

namespace fs = std::filesystem;

// Where the kernel resolves path to; "" with errno set when it cannot.
std::string KernelPlace(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

TEST(FolderPlaces, PlaceOfIsWhereTheKernelFindsOrMakesAFile) {
  const std::vector<std::string> folders = {"", "a/", "a/b/", "c/"};
  const std::vector<std::string> parts = {"a", "b", "c", "..", ".", "new", "L0", "L1", "L2", "L3", "L4", "L5"};
  const std::vector<std::string> targets = {"..", ".", "a", "b", "../c", "a/b/..", "nowhere", "../nowhere",
                                            "c/new", "L0", "../L1", "a/L2", "L3/..", "L4/b"};
  std::mt19937 random(76);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  int found = 0, made = 0, madeThroughALink = 0, circles = 0;
  for (int layout = 0; layout < 150; ++layout) {
    filetest::ScratchFolder scratch;
    const std::string root = KernelPlace(scratch.path()) + "/";
    for (const char* folder : {"a", "a/b", "c"}) mkdir((root + folder).c_str(), 0755);
    for (int link = 0; link < 6; ++link) {
      const std::string target = (random() % 3 == 0 ? root : "") + pick(targets);
      ASSERT_EQ(symlink(target.c_str(), (root + pick(folders) + "L" + std::to_string(link)).c_str()), 0);
    }
    for (int walk = 0; walk < 40; ++walk) {
      std::string path = root.substr(0, root.size() - 1);
      for (int part = 1 + random() % 5; part > 0; --part) path += "/" + pick(parts);
      SCOPED_TRACE("layout " + std::to_string(layout) + ": " + path);
      const std::string place = databuild::PlaceOf(path).string();
      std::string kernel = KernelPlace(path);
      if (!kernel.empty()) {
        EXPECT_EQ(place, kernel);
        ++found;
        continue;
      }
      if (errno == ELOOP) {
        EXPECT_EQ(place, "");
        ++circles;
        continue;
      }
      // a new file there, made through a link that leads nowhere too, tells where
      struct stat before {};
      const bool wasLink = lstat(path.c_str(), &before) == 0 && S_ISLNK(before.st_mode);
      const int file = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      if (file < 0) continue;
      close(file);
      kernel = KernelPlace(path);
      unlink(kernel.c_str());
      EXPECT_EQ(place, kernel);
      ++made;
      madeThroughALink += wasLink;
    }
  }
  // the mix reaches every kind of walk
  EXPECT_GT(found, 300);
  EXPECT_GT(made, 500);
  EXPECT_GT(madeThroughALink, 50);
  EXPECT_GT(circles, 10);
}

}  // namespace
