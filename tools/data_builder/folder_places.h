// Where the builder's folders lead on disk, links followed, and the rule that
// none of them lies in the folders the game keeps the player's game in.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace databuild {

// Where path leads: absolute, every link on the way followed (one that leads
// nowhere yet too, as a disk not mounted), each ".." taken from where the part
// before it led, and parts that do not exist yet as written. Empty when links
// go round in a circle or one cannot be read.
std::filesystem::path PlaceOf(const std::string& path);
// Whether place is folder or lies below it (both as PlaceOf gives them).
bool IsAtOrBelow(const std::filesystem::path& place, const std::filesystem::path& folder);
// Throws a SourceError naming both when one of the folders the builder writes
// into leads to or into one of the player's folders, or into one of the names
// a save waits under beside it while the game replaces it.
void RefuseFoldersInPlayers(const std::vector<std::string>& writtenFolders,
                            const std::vector<std::string>& playersFolders);

}  // namespace databuild
