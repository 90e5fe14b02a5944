// Start-up data and shared SUBs: the item file read whole or the program ended
// with a reason, the pictures loaded or the program ended naming the one that
// failed, the game folders made, the line reader at the end of a file, the
// geometry helpers and aligned text.
#include "game/game_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game_files.h"
#include "game/globals.h"
#include "game/shared_subs.h"
#include "runtime/files/file_channels.h"
#include "runtime/platform/fake/file_step_faults.h"
#include "runtime/platform/fake/message_box_recorder.h"
#include "runtime/screen/commands.h"
#include "runtime/screen/png_codec.h"
#include "tests/game/world_fixture.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using worldtest::GameFolderTest;

// Twenty items: "Item i", takeable when i is odd, price 10 i; item 3 in
// Windows-1252.
std::vector<std::string> ItemLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kItemKinds; ++i) {
    lines.push_back(i == 3 ? "B\xFCrgerbrief" : "Item " + std::to_string(i));
    lines.push_back(i % 2 ? "1" : "0");
    lines.push_back(std::to_string(10 * i));
  }
  return lines;
}

TEST_F(GameFolderTest, ItemFileFillsEveryAttribute) {
  WriteLines("ItemAtt.txt", ItemLines(), 60);
  ReadItemAttributes();
  ASSERT_EQ(ItemAtt.size0, 20);
  EXPECT_EQ(ItemAtt(0).name, "Item 0");
  EXPECT_EQ(ItemAtt(3).name, "B\xFCrgerbrief");
  EXPECT_EQ(ItemAtt(3).takeable, 1);
  EXPECT_EQ(ItemAtt(4).takeable, 0);
  EXPECT_EQ(ItemAtt(19).name, "Item 19");
  EXPECT_EQ(ItemAtt(19).price, 190);
  EXPECT_EQ(FileChannels.channels[1].InUse(), false);
}

TEST_F(GameFolderTest, MissingOrShortItemFileEndsTheProgramSayingWhy) {
  struct Case {
    const char* what;
    int lines;  // -1: no file
  } const cases[] = {{"missing", -1}, {"empty", 0}, {"one line short", 59}, {"one record", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(folder.At("ItemAtt.txt").c_str());
    if (c.lines >= 0) WriteLines("ItemAtt.txt", ItemLines(), static_cast<size_t>(c.lines));
    folder.Write("tmp/ErrorLog.txt", "");
    filetest::FatalEndRecorder ends;
    platform::MessageBoxRecorder boxes;
    ReadItemAttributes();
    EXPECT_EQ(filetest::FatalEndRecorder::ends, 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("ItemAtt.txt"), std::string::npos);
    EXPECT_NE(ErrorLog().find("ItemAtt.txt"), std::string::npos) << ErrorLog();
    EXPECT_EQ(FileChannels.channels[1].InUse(), false);
  }
}

// The built game's pictures in the scratch folder, on the drawing tests' screen.
class StartupPictures : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    ASSERT_NE(gltest::Screen(), nullptr) << gltest::NoScreenReason();
    folder.MakeDir("Media");
    std::filesystem::copy(std::filesystem::path(VALDREMO_GAME_DIR) / "Media" / "GFX", folder.At("Media/GFX"));
    ASSERT_TRUE(folder.Exists("Media/GFX/Tiles.png")) << "no game data in " << VALDREMO_GAME_DIR;
  }
  void TearDown() override { SetCurrentDir(StartDir); }
};

TEST_F(StartupPictures, EveryPictureLoadsWithoutEndingTheStart) {
  filetest::FatalEndRecorder ends;
  LoadGameImages();
  EXPECT_EQ(filetest::FatalEndRecorder::ends, 0) << ErrorLog();
  int width = 0, height = 0;
  for (int id : {1, 2, 3, 10, 21}) {
    GetSpriteSizeInt(id, &width, &height);
    EXPECT_GT(width, 0) << id;
  }
  EXPECT_EQ(ErrorLog().find("picture"), std::string::npos) << ErrorLog();
}

// A black map or an invisible hero is no game: a start-up picture that cannot
// be read ends the start as a failure, and the log says which file and why.
TEST_F(StartupPictures, MissingOrDamagedPictureEndsTheStartNamingTheFile) {
  enum class Damage { kMissing, kCut, kNoise };
  struct Case {
    const char* file;
    Damage damage;
    const char* readerLine;  // the loader's line after the name; null for a missing file
  } const cases[] = {
      {"Tiles.png", Damage::kMissing, nullptr},
      {"Tiles.png", Damage::kCut, "PNG: the file is cut short"},
      {"Character.png", Damage::kNoise, "not a BMP, PNG or JPEG picture: it starts with 0x47 0xed"},
      {"Items.png", Damage::kCut, "PNG: the file is cut short"},
      {"smalfont.png", Damage::kCut, "PNG: the file is cut short"},
      {"Spc1.png", Damage::kMissing, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = "Media/GFX/" + std::string(c.file);
    const std::string good = folder.Read(path);
    ASSERT_FALSE(good.empty());
    if (c.damage == Damage::kMissing) unlink(folder.At(path).c_str());
    if (c.damage == Damage::kCut) folder.Write(path, good.substr(0, good.size() / 2));
    if (c.damage == Damage::kNoise) {
      std::string noise(good.size(), '\0');
      for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);
      noise[0] = '\x47', noise[1] = '\xED';
      folder.Write(path, noise);
    }
    folder.Write("tmp/ErrorLog.txt", "");
    platform::MessageBoxRecorder boxes;
    {
      filetest::FatalEndRecorder ends;
      LoadGameImages();
      EXPECT_EQ(filetest::FatalEndRecorder::ends, 1);
      EXPECT_EQ(filetest::FatalEndRecorder::lastExitCode, 1);
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(path), std::string::npos) << boxes.boxes()[0].text;
    const std::string log = ErrorLog();
    EXPECT_NE(log.find(path + " is missing or damaged: the game cannot start\n"), std::string::npos) << log;
    if (c.readerLine) {
      EXPECT_NE(log.find("can't read the picture " + std::string(c.file) + ": " + c.readerLine), std::string::npos)
          << log;
    }
    EXPECT_EQ(log.find("JPEG: "), std::string::npos) << log;  // no other reader's complaint
    folder.Write(path, good);
  }
}

// A character strip too small for the hero's body still starts the game (the
// walls then stop the frame he shows), and the log says why.
TEST_F(StartupPictures, CharacterStripWithoutTheWalkingFramesIsLogged) {
  const std::vector<uint8_t> oneFrame(26 * 16 * 4, 0xFF);
  ASSERT_TRUE(WritePngFile(folder.At("Media/GFX/Character.png").c_str(), oneFrame.data(), 26, 16));
  folder.Write("tmp/ErrorLog.txt", "");
  filetest::FatalEndRecorder ends;
  LoadGameImages();
  EXPECT_EQ(filetest::FatalEndRecorder::ends, 0);
  EXPECT_NE(ErrorLog().find("can't make the hero's body from Media/GFX/Character.png (26 x 16 pixels, 20 frames of "
                            "26 x 16 needed): walls and NPCs stop the frame he shows\n"),
            std::string::npos)
      << ErrorLog();
}

TEST_F(GameFolderTest, GameFoldersAreMadeWhenMissing) {
  rmdir(folder.At("Maps").c_str());
  folder.Write("Savegame/Game.sav", "kept");
  MakeGameFolders();
  EXPECT_TRUE(DirectoryExists(StartDir + "Maps"));
  EXPECT_EQ(folder.Read("Savegame/Game.sav"), "kept");
}

// A first start that cannot copy its initial maps into "Maps" (a read-only
// game folder, a full disk: here the disk refuses every new folder) ends like
// one with a damaged picture, naming the folder; a later start whose "Maps"
// holds every initial map from before goes on with them.
TEST_F(GameFolderTest, StartThatCannotCopyTheInitialMapsEndsNamingTheFolder) {
  folder.Write("Initial Maps/100_100.map", "the village");
  folder.Write("Initial Maps/101_100.map", "the tower");
  platform::FileStepFaults faults({platform::FileStep::kMakeFolder}, folder.path());
  faults.Install();
  for (const bool played : {false, true}) {
    SCOPED_TRACE(played ? "Maps holds the initial maps from before" : "first start");
    if (played) {
      folder.Write("Maps/100_100.map", "the village as played");
      folder.Write("Maps/101_100.map", "the tower as played");
    }
    folder.Write("tmp/ErrorLog.txt", "");
    faults.Refuse(0, true);
    platform::MessageBoxRecorder boxes;
    filetest::FatalEndRecorder ends;
    StartFirstGame();
    EXPECT_EQ(filetest::FatalEndRecorder::ends, played ? 0 : 1);
    if (played) {
      EXPECT_EQ(boxes.boxes().size(), 0u);
      EXPECT_EQ(MapX, 100);
      continue;
    }
    EXPECT_EQ(filetest::FatalEndRecorder::lastExitCode, 1);
    const std::string maps = folder.At("Maps");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("\"" + maps + "\""), std::string::npos) << boxes.boxes()[0].text;
    EXPECT_NE(ErrorLog().find(maps + " cannot take the initial maps: the game cannot start\n"), std::string::npos)
        << ErrorLog();
  }
}

TEST_F(GameFolderTest, LineReaderReadsTheEndOfAFileAsEmptyLines) {
  folder.Write("two.txt", "first\r\nsecond");
  filetest::FatalEndRecorder ends;
  ASSERT_EQ(OpenChannel(1, "two.txt", 1), 1);
  RtString line;
  EXPECT_TRUE(ReadGameLine(1, line));
  EXPECT_EQ(line, "first");
  EXPECT_TRUE(ReadGameLine(1, line));
  EXPECT_EQ(line, "second");
  EXPECT_FALSE(ReadGameLine(1, line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(ReadGameLine(1, line));
  CloseChannel(1);
  EXPECT_EQ(filetest::FatalEndRecorder::ends, 0);
}

TEST(GameGeometry, DistancesDirectionsAndCirclePoints) {
  EXPECT_EQ(subDistance(0, 0, 3, 4), 5);
  EXPECT_EQ(subDistance(-1, 2, -1, 2), 0);
  struct Direction {
    double x, y;
    double degrees;
  } const directions[] = {{1, 0, 0}, {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {1, -1, 315}, {-1, -1, 225}};
  for (const Direction& d : directions) EXPECT_EQ(subDirection(d.x, d.y, 0, 0), d.degrees) << d.x << "," << d.y;
  // a step in a direction goes the other way: 180 is right, 90 up
  EXPECT_NEAR(subCircleX(180, 10, 5), 15, 1e-12);
  EXPECT_NEAR(subCircleX(360, 10, 5), 5, 1e-12);
  EXPECT_NEAR(subCircleY(90, 10, 5), 5, 1e-12);
  EXPECT_NEAR(subCircleY(270, 10, 5), 15, 1e-12);
}

class AlignedText : public gltest::GlScreenTest {
 protected:
  // The lit columns of rows 100..120, one bit string per column.
  std::vector<std::string> TextBand() {
    std::vector<std::string> columns;
    for (int x = 0; x < gltest::kScreenWidth; ++x) {
      std::string column;
      for (int y = 100; y < 120; ++y) column += gltest::BackColour(x, y) != 0 ? '#' : '.';
      columns.push_back(column);
    }
    return columns;
  }
  std::vector<std::string> Drawn(double x, double mode) {
    glClear(GL_COLOR_BUFFER_BIT);
    subPrintAligned("ABCDEFGHIJ", x, 100, mode, 0);
    return TextBand();
  }
};

TEST_F(AlignedText, ModeSetsWhichEndOfTheTextXNames) {
  LoadFont("no such font.png", 0);  // the built-in font takes the slot
  double width = 0, height = 0;
  GetFontSize(&width, &height);
  ASSERT_GT(width, 0);
  std::vector<std::string> left = Drawn(200, 2);
  EXPECT_EQ(Drawn(200 + 5 * width, 1), left) << "mode 1: x is the centre";
  EXPECT_EQ(Drawn(200 + 10 * width, 0), left) << "mode 0: x is the right end";
  bool lit = false;
  for (const std::string& column : left) lit = lit || column.find('#') != std::string::npos;
  EXPECT_TRUE(lit);
}

}  // namespace
