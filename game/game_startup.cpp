// The game's start-up (screen mode, character values, item file, images, first
// map).
#include "game/game_startup.h"

#include <cmath>
#include <string>

#include "game/folder_swap.h"
#include "game/game_files.h"
#include "game/globals.h"
#include "game/map_files.h"
#include "game/player.h"
#include "game/save_games.h"
#include "runtime/devices/commands.h"
#include "runtime/files/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

struct ImageEntry {
  const char* file;
  int id;
  int frameWidth;  // 0: a whole sprite
  int frameHeight;
};
const ImageEntry kImages[] = {
    {"MPointer.png", 1, 0, 0},      {"Character.png", 2, 26, 16}, {"Tiles.png", 3, 16, 16},
    {"Selector.png", 4, 0, 0},      {"Shot.png", 5, 0, 0},        {"Ghost.png", 6, 28, 32},
    {"Gem.png", 7, 0, 0},           {"GhostShot.png", 8, 0, 0},   {"Inventory.png", 9, 16, 16},
    {"Items.png", 10, 16, 16},      {"ItemSelektor.png", 11, 0, 0}, {"Icons.png", 12, 31, 31},
    {"YesNo.png", 13, 28, 34},      {"MenuIcons.png", 14, 33, 33}, {"NPC15.png", 15, 16, 16},
    {"NPC16.png", 16, 16, 25},      {"NPC17.png", 17, 23, 20},    {"NPC18.png", 18, 32, 32},
    {"NPC19.png", 19, 32, 13},      {"Spc0.png", 20, 20, 10},     {"Spc1.png", 21, 32, 43},
};

// The game cannot run without its data: say which file is wrong in the log and
// in a box, then end as a failed start.
void EndForDataFile(const std::string& file, const std::string& fault, const std::string& boxText) {
  AppendErrorLog((file + " " + fault + ": the game cannot start\n").c_str());
  ShowErrorBox(boxText.c_str());
  FatalError(kErrorNoSuchFile);
}

void EndForItemFile(const std::string& fault) {
  EndForDataFile("ItemAtt.txt", fault, "Die Datei \"ItemAtt.txt\" fehlt oder ist unvollst\xE4ndig.");
}

// Without a picture the game would draw nothing where it belongs (a black map,
// an invisible hero). The loader has logged why a damaged file failed.
void EndForPicture(const char* file) {
  const std::string path = std::string("Media/GFX/") + file;
  EndForDataFile(path, "is missing or damaged", "Das Bild \"" + path + "\" fehlt oder ist besch\xE4" "digt.");
}

// Without its initial maps the hero would start in a generated wilderness
// instead of the village.
void EndForMapsFolder() {
  const std::string path = std::string(StartDir.c_str()) + "Maps";
  EndForDataFile(path, "cannot take the initial maps",
                 "Die Karten k\xF6nnen nicht in den Ordner \"" + path + "\" kopiert werden.");
}

// Folders that lead to one place would have a new game replace the save (the
// game cannot run on them): the start ends before anything is written, moved
// or deleted.
void EndForOverlappingFolders(const std::string& overlap) {
  AppendErrorLog((overlap + ": the game cannot start\n").c_str());
  ShowErrorBox(("Die Ordner \"Savegame\", \"Maps\" und \"Initial Maps\" m\xFCssen drei getrennte Ordner sein: " +
                overlap + ".").c_str());
  FatalError(kErrorNoSuchFile);
}

void MakeFolderIfMissing(const char* name) {
  ExactNames exact;
  RtString path = StartDir + name;
  if (DirectoryExists(path) == 0 && CreateDir(path) == 0) {
    AppendErrorLog(("can't make the folder " + std::string(path.c_str()) + "\n").c_str());
  }
}

}  // namespace

void LoadGameImages() {
  SetCurrentDir(StartDir + "Media/GFX");
  // each load clears the error code and sets it when the file cannot be read
  LoadFont("smalfont.png", 0);
  if (ErrorState.errorCode != kErrorSuccess) {
    EndForPicture("smalfont.png");
    return;
  }
  GetFontSize(&FontWidth, &FontHeight);
  SetCurrentFont(0);
  for (const ImageEntry& image : kImages) {
    if (image.frameWidth == 0) {
      LoadSprite(image.file, image.id);
    } else {
      LoadAnimation(image.file, image.id, image.frameWidth, image.frameHeight);
    }
    if (ErrorState.errorCode != kErrorSuccess) {
      EndForPicture(image.file);
      return;
    }
  }
  MakeHeroBody();
}

bool MakeGameFolders() {
  const std::string overlap = OverlapOfGameFolders();
  if (!overlap.empty()) {
    EndForOverlappingFolders(overlap);
    return false;
  }
  RecoverGameFolders();
  for (const char* name : {"Maps", "Savegame"}) {
    // a save the recovery could not put in place waits beside F: an empty F
    // made there would pass for the newer save and have it removed
    if (!FolderSwapUnfinished(name)) MakeFolderIfMissing(name);
  }
  return true;
}

void StartFirstGame() {
  if (!StartNewGame()) {
    EndForMapsFolder();
    return;
  }
  subLoadMap();
}

void ReadItemAttributes() {
  ItemAtt.Redim(kItemKinds);
  if (OpenChannel(kGameChannel, "ItemAtt.txt", 1) == 0) {
    EndForItemFile("is missing");
    return;
  }
  RtString line;
  for (int i = 0; i < kItemKinds; ++i) {
    ItemAttribute& item = ItemAtt(i);
    bool whole = ReadGameLine(kGameChannel, item.name);
    whole = ReadGameLine(kGameChannel, line) && whole;
    item.takeable = StringToDouble(line);
    whole = ReadGameLine(kGameChannel, line) && whole;
    item.price = StringToDouble(line);
    if (!whole) {
      CloseChannel(kGameChannel);
      EndForItemFile("ends within item " + std::to_string(i));
      return;
    }
  }
  CloseChannel(kGameChannel);
}

double subINI() {
  ChangeScreenMode(640, 480, 1);
  SetFrameRateLimit(30);
  // the character values, shots and inventory get their start values from subNewGame below
  Inventory.Redim(100);
  ReadItemAttributes();
  StartDir = GetCurrentDir();
  if (!MakeGameFolders()) return 0;
  LoadGameImages();
  SetCurrentDir(StartDir + "Media/SFX");
  SetCurrentDir(StartDir + "Media/Music");
  StartFirstGame();
  SetCurrentDir(StartDir);
  return 0;
}
