// Where the builder's folders lead, and the refusal to write into the player's.
#include "tools/data_builder/folder_places.h"

#include <algorithm>
#include <system_error>

#include "tools/data_builder/source_text.h"

namespace databuild {

namespace fs = std::filesystem;

namespace {

// More links than this on one path go round in a circle (the kernel's own bound).
constexpr int kMostLinks = 40;

// What the game builds and keeps a replacement of a folder under, beside it:
// while a save is put in place the player's game is there and not at the
// folder's own name.
const char* const kReplacementSuffixes[] = {"", ".new", ".ready", ".old"};

}  // namespace

fs::path PlaceOf(const std::string& path) {
  std::error_code error;
  const fs::path whole = fs::absolute(path, error);
  if (error) return {};
  // the parts still to walk, the next one last
  const fs::path walked = whole.relative_path();
  std::vector<fs::path> parts(walked.begin(), walked.end());
  std::reverse(parts.begin(), parts.end());
  fs::path place = whole.root_path();
  int links = 0;
  while (!parts.empty()) {
    const fs::path part = parts.back();
    parts.pop_back();
    if (part.empty() || part == ".") continue;
    // place never holds a link, so its parent is where ".." leads
    if (part == "..") {
      place = place.parent_path();
      continue;
    }
    const fs::path next = place / part;
    if (!fs::is_symlink(fs::symlink_status(next, error))) {
      place = next;
      continue;
    }
    const fs::path target = fs::read_symlink(next, error);
    if (error || ++links > kMostLinks) return {};
    if (target.is_absolute()) place = target.root_path();
    const fs::path relative = target.relative_path();
    for (auto it = relative.end(); it != relative.begin();) parts.push_back(*--it);
  }
  return place;
}

bool IsAtOrBelow(const fs::path& place, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), place.begin(), place.end()).first == folder.end();
}

void RefuseFoldersInPlayers(const std::vector<std::string>& writtenFolders,
                            const std::vector<std::string>& playersFolders) {
  for (const std::string& players : playersFolders) {
    const fs::path playersPlace = PlaceOf(players);
    if (playersPlace.empty()) continue;
    for (const char* suffix : kReplacementSuffixes) {
      const fs::path kept = PlaceOf(playersPlace.string() + suffix);
      if (kept.empty()) continue;
      for (const std::string& written : writtenFolders) {
        const fs::path writtenPlace = PlaceOf(written);
        if (writtenPlace.empty() || !IsAtOrBelow(writtenPlace, kept)) continue;
        throw SourceError(written + " leads into " + kept.string() + ", where the game keeps the player's " +
                          fs::path(players).filename().string() + ": nothing built");
      }
    }
  }
}

}  // namespace databuild
