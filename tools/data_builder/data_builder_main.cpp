// valdremo-data: builds the game folder (pictures, font, texts and initial
// maps) from the sources in data/.
//   valdremo-data <data folder> <game folder> <console font> [<output list>]
// With an output list it does nothing while every file the list names is
// there and no older than the sources (data/, the font and the builder
// itself), and the sources are the files they were; otherwise it builds,
// removes what it made last time and makes no more (files right inside the
// folders it makes alone, never in Maps or Savegame, never a source), and
// writes the list anew. Maps and Savegame are the game's: it makes them at its
// start, and the builder refuses to run while a folder it writes into leads
// into one of them, wherever links lead.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/screen/png_codec.h"
#include "tools/data_builder/build_outputs.h"
#include "tools/data_builder/console_font.h"
#include "tools/data_builder/folder_places.h"
#include "tools/data_builder/game_texts.h"
#include "tools/data_builder/map_sources.h"
#include "tools/data_builder/pixel_art.h"
#include "tools/data_builder/source_text.h"

namespace {

using namespace databuild;

std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& ending) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name[0] != '.' && EndsWith(name, ending)) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
  NoteOutput(path);
  if (!WritePngFile(path.c_str(), rgba.data(), width, height)) throw SourceError(path + ": cannot write");
}

void BuildPictures(const std::string& data, const std::string& gfx) {
  const Palette palette = ReadPalette(data + "/palette.txt");
  for (const std::string& name : FilesEndingIn(data + "/images", ".txt"))
    for (const PixelImage& image : ReadImageSources(data + "/images/" + name, palette))
      WritePng(gfx + "/" + image.fileName, ToRgba(image, palette), image.Width(), image.Height());
}

void BuildTexts(const std::string& data, const std::string& game) {
  BuildItemFile(data + "/texts/items.txt", game + "/ItemAtt.txt");
  BuildMessageFiles(data + "/texts/messages.txt", game + "/Messages");
  for (const std::string& name : FilesEndingIn(data + "/texts", ".txt"))
    if (name[0] == 'C') BuildConversation(data + "/texts/" + name, game + "/Communication/" + name);
}

void BuildMaps(const std::string& data, const std::string& game) {
  for (const std::string& name : FilesEndingIn(data + "/maps", ".txt")) {
    if (name == "legend.txt") continue;
    const MapSource map = ReadMapSource(data + "/maps/legend.txt", data + "/maps/" + name);
    WriteText(game + "/Initial Maps/" + map.name + ".map", MapFileText(map));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: valdremo-data <data folder> <game folder> <console font> [<output list>]\n");
    return 2;
  }
  const std::string data = argv[1], game = argv[2], font = argv[3], outputList = argc == 5 ? argv[4] : "";
  const std::vector<std::string> sources = {data, font, "/proc/self/exe"};
  try {
    std::vector<std::string> ownFolders, playersFolders;
    for (const char* folder : {"Media/GFX", "Media/SFX", "Media/Music", "Messages", "Communication", "Initial Maps"})
      ownFolders.push_back(game + "/" + folder);
    for (const char* folder : {"Maps", "Savegame"}) playersFolders.push_back(game + "/" + folder);
    // Maps and Savegame hold the player's game, a save waiting beside one of
    // them too: never written into, never made here (an empty Savegame made
    // while a save waits would pass for the newer one)
    std::vector<std::string> writtenFolders = {game, game + "/Media"};
    writtenFolders.insert(writtenFolders.end(), ownFolders.begin(), ownFolders.end());
    RefuseFoldersInPlayers(writtenFolders, playersFolders);
    if (!outputList.empty() && OutputsUpToDate(outputList, sources)) return 0;
    // a build cut short must not pass for a whole one, nor forget what the last one made
    const std::vector<std::string> earlier = ListedOutputs(outputList);
    if (!outputList.empty()) BeginOutputList(outputList, earlier);
    for (const std::string& folder : ownFolders) MakeFolder(folder);
    BuildPictures(data, game + "/Media/GFX");
    const std::vector<uint8_t> fontImage = BuildFontImage(font);
    WritePng(game + "/Media/GFX/smalfont.png", fontImage, 128, 256);
    WritePng(game + "/Media/smalfont.png", fontImage, 128, 256);
    BuildTexts(data, game);
    BuildMaps(data, game);
    if (!outputList.empty()) {
      RemoveStaleOutputs(earlier, ownFolders, playersFolders, sources);
      WriteOutputList(outputList, NotedOutputs(), sources);
    }
  } catch (const SourceError& error) {
    std::fprintf(stderr, "valdremo-data: %s\n", error.what());
    return 1;
  }
  return 0;
}
