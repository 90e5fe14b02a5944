// The built game folder against what the game's code expects of it: names,
// picture sizes and frame counts, alpha, tile roles, the font's coverage of
// every text, the item, message and conversation files, and the initial maps
// (line counts, a free start position, free edge strips, the quest's pieces).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/game_folder.h"

namespace {

using gamedata::GameFolder;
using gamedata::ReadLines;

// stat follows symbolic links, so a link to a regular file counts too; a missing path or a folder
// gives false.
bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Ends each line with a newline, which the glyph check below skips because it lies under the space
// character.
std::string Text(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

std::vector<std::string> InitialMapNames() {
  return {"100_100", "99_100", "101_100", "100_99", "100_101"};
}

// ASSERT macros need a function that returns void, so a failed read is reported with EXPECT and
// the caller goes on with whatever the map then holds.
gamedata::MapFile LoadMap(const std::string& name) {
  gamedata::MapFile map;
  std::string why;
  EXPECT_TRUE(gamedata::ReadMapFile(GameFolder() + "/Initial Maps/" + name + ".map", map, why)) << name << ": " << why;
  return map;
}

TEST(GameData, EveryFileIsThereUnderItsExactName) {
  std::vector<std::string> files = {"ItemAtt.txt", "Media/smalfont.png", "Media/GFX/smalfont.png"};
  for (const gamedata::ImageEntry& entry : gamedata::FrameTable()) files.push_back(std::string("Media/GFX/") + entry.file);
  for (int n = 0; n < 18; ++n) files.push_back("Messages/" + std::to_string(n) + ".txt");
  for (int n = 15; n <= 19; ++n) files.push_back("Communication/C" + std::to_string(n) + ".txt");
  for (const std::string& name : InitialMapNames()) files.push_back("Initial Maps/" + name + ".map");
  for (const std::string& file : files) EXPECT_TRUE(IsFile(GameFolder() + "/" + file)) << file;
  for (const char* folder : {"Media/SFX", "Media/Music"})
    EXPECT_TRUE(IsFolder(GameFolder() + "/" + folder)) << folder;
}

TEST(GameData, PicturesHaveTheGameFrameSizesAndAlphaZeroOrFull) {
  for (const gamedata::ImageEntry& entry : gamedata::FrameTable()) {
    SCOPED_TRACE(entry.file);
    gamedata::Strip strip;
    ASSERT_TRUE(gamedata::LoadStrip(entry, strip));
    EXPECT_TRUE(strip.image.hasAlpha);
    // A frame width of 0 marks a picture that is not cut into frames, so its exact size is
    // compared. A strip must instead divide evenly into frames and may hold more than the table
    // asks for: with frames 26 wide, a width of 260 passes and 250 fails with 16 left over.
    if (entry.frameWidth == 0) {
      EXPECT_EQ(strip.image.width, entry.width);
      EXPECT_EQ(strip.image.height, entry.height);
    } else {
      EXPECT_EQ(strip.image.width % entry.frameWidth, 0);
      EXPECT_EQ(strip.image.height % entry.frameHeight, 0);
      EXPECT_GE(strip.Frames(), entry.frames);
    }
    const size_t pixels = static_cast<size_t>(strip.image.width) * strip.image.height;
    // Counted over the whole picture and checked once, so a soft-edged picture gives one failure
    // instead of one per pixel.
    size_t halfAlpha = 0;
    for (size_t i = 0; i < pixels; ++i) {
      // Pixels are four bytes each with alpha last: pixel 2 has its alpha at byte 11.
      const uint8_t a = strip.image.pixels[i * 4 + 3];
      halfAlpha += a != 0 && a != 255;
    }
    EXPECT_EQ(halfAlpha, 0u);
    // every frame the game draws shows something (tile 0 is empty on purpose)
    for (int n = entry.sprite == 3 ? 1 : 0; n < entry.frames; ++n) {
      int opaque = 0;
      for (int y = 0; y < strip.frameHeight; ++y)
        for (int x = 0; x < strip.frameWidth; ++x) opaque += strip.Alpha(n, x, y) != 0;
      EXPECT_GT(opaque, 0) << "frame " << n;
    }
  }
}

TEST(GameData, TileFramesKeepTheirRoles) {
  gamedata::Strip tiles;
  // The index is a place in the frame table, not a sprite number, so reordering the table would
  // make this test look at another picture.
  ASSERT_TRUE(gamedata::LoadStrip(gamedata::FrameTable()[2], tiles));
  // Counts the pixels of frame n that are not fully transparent, from 0 for an empty tile to 16 x
  // 16 = 256 for one that fills its cell.
  const auto count = [&](int n) {
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) opaque += tiles.Alpha(n, x, y) != 0;
    return opaque;
  };
  EXPECT_EQ(count(0), 0) << "frame 0 is the empty tile";
  for (int n = 2; n <= 8; ++n) EXPECT_EQ(count(n), 256) << "grass and earth cover their cell: frame " << n;
  for (int n = 10; n <= 29; ++n)
    if (n != 22) {
      // Below 200 of 256 means that at least 57 pixels stay clear and let the lower layer show.
      EXPECT_LT(count(n), 200) << "decorations lie on the grass below: frame " << n;
    }
  for (int n = 67; n <= 71; ++n) EXPECT_GT(count(n), 20) << "obstacles block with their opaque pixels: frame " << n;
}

TEST(GameData, ItemFileHoldsTwentyItemsOfThreeLines) {
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadLines(GameFolder() + "/ItemAtt.txt", lines));
  // Must stop the test on a mismatch, since the loop indexes lines up to 19 * 3 + 2 = 59 without
  // further checks.
  ASSERT_EQ(lines.size(), 60u);
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_FALSE(lines[i * 3].empty()) << "item " << i;
    EXPECT_TRUE(lines[i * 3 + 1] == "0" || lines[i * 3 + 1] == "1") << "item " << i;
    EXPECT_GE(std::atof(lines[i * 3 + 2].c_str()), 0) << "item " << i;
  }
  // the quest items and the potion must be takeable
  for (int item : {2, 6, 7, 11, 12, 15, 19}) EXPECT_EQ(lines[static_cast<size_t>(item) * 3 + 1], "1") << item;
}

TEST(GameData, MessagesFitTheMessageBox) {
  for (int n = 0; n < 18; ++n) {
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(GameFolder() + "/Messages/" + std::to_string(n) + ".txt", lines)) << n;
    EXPECT_GE(lines.size(), 1u) << n;
    EXPECT_LE(lines.size(), 12u) << n;
    // The length is in bytes, which equals characters here because the texts use one byte per
    // character, as the font check does.
    for (const std::string& line : lines) EXPECT_LE(line.size(), 70u) << n << ": " << line;
  }
}

TEST(GameData, ConversationsHaveChoicesAndOneClosedAnswerEach) {
  for (int n = 15; n <= 19; ++n) {
    SCOPED_TRACE("C" + std::to_string(n));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(GameFolder() + "/Communication/C" + std::to_string(n) + ".txt", lines));
    // The file is walked with one index: the choices, an empty line, then one answer per choice,
    // each closed by a "." line. For the lines a, b, empty, x, ".", y, "." there are 2 choices,
    // the answers start at index 3, and the index ends at 7, the line count.
    size_t at = 0, choices = 0;
    while (at < lines.size() && !lines[at].empty()) ++choices, ++at;
    EXPECT_GE(choices, 2u);
    // Without the empty separator the walk would already be at the end, with no answers left to
    // read.
    ASSERT_LT(at, lines.size());
    ++at;
    for (size_t block = 0; block < choices; ++block) {
      // An answer may be empty: a "." right away closes it.
      while (at < lines.size() && lines[at] != ".") {
        EXPECT_LE(lines[at].size(), 70u) << lines[at];
        ++at;
      }
      ASSERT_LT(at, lines.size()) << "answer " << block << " has no \".\" line";
      ++at;
    }
    EXPECT_EQ(at, lines.size()) << "nothing may follow the last answer";
    for (size_t i = 0; i < choices; ++i) EXPECT_LE(lines[i].size(), 70u);
  }
}

TEST(GameData, FontHoldsEveryCharacterTheGameShows) {
  RgbaImage font;
  ASSERT_TRUE(LoadPngImage(font, (GameFolder() + "/Media/GFX/smalfont.png").c_str(), kNoColourKey));
  // The pixel arithmetic below has these sizes built in: 16 x 16 cells, each 8 wide and 16 high.
  ASSERT_EQ(font.width, 128);
  ASSERT_EQ(font.height, 256);
  // the game's own texts, then every data text
  std::string all =
      "Das ist zu weit entfernt Das kannst du nicht aufnehmen Das funktioniert nicht Damit kannst du nicht "
      "reden Das kannst du nicht benutzen Der Gegenstand schweigt dich an Der Gegenstand ist nicht in "
      "Reichweite Nur im Inventar ! Du findest ein wenig Luft im Beutel Der Trunk st\xE4rkt dich ein wenig "
      "Du weisst nicht was du damit anstellen sollst Du hast nicht genug Gems Gegenstand kaufen ? "
      "Kombinieren mit ... Gems: B\xFCrger Wache Magier Ritter im Halbschlaf Schwein Totes Schwein "
      "M\xFCllverbrennungsofen Das brauchst du vielleicht noch Neues Spiel ? Spiel Laden ? Spiel Speichern ? "
      "Du kannst hier nicht speichern XP: Geschwindigkeit = max HP = Magie: Schaden = Intervall = Anzahl = "
      "Kosten:0123456789./+- ENTER Ground Mode Obstacle Mode Overlay Mode Item Mode NPC Mode Special Mode Spc";
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadLines(GameFolder() + "/ItemAtt.txt", lines));
  all += Text(lines);
  for (int n = 0; n < 18; ++n)
    if (ReadLines(GameFolder() + "/Messages/" + std::to_string(n) + ".txt", lines)) all += Text(lines);
  for (int n = 15; n <= 19; ++n)
    if (ReadLines(GameFolder() + "/Communication/C" + std::to_string(n) + ".txt", lines)) all += Text(lines);
  std::set<uint8_t> missing;
  for (char ch : all) {
    // Where char is signed, a letter such as \xE4 is negative; without the cast it would pass for
    // a control character and be skipped.
    const uint8_t c = static_cast<uint8_t>(ch);
    // The space and the control characters need no visible glyph.
    if (c <= ' ') continue;
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        opaque += font.pixels[((static_cast<size_t>(c >> 4) * 16 + y) * 128 + (c & 15) * 8 + x) * 4 + 3] != 0;
    if (opaque == 0) missing.insert(c);
  }
  // Codes are listed as numbers, since a character the font lacks may not be readable in the test
  // log either.
  std::string shown;
  for (uint8_t c : missing) shown += std::to_string(c) + " ";
  EXPECT_TRUE(missing.empty()) << "characters without a glyph: " << shown;
}

// --- maps ---

// What blocks a figure on a map: obstacle tiles, NPCs and special tiles, as a
// 640 x 480 mask of their opaque pixels (every frame of a strip counts).
class BlockingMask {
 public:
  explicit BlockingMask(const gamedata::MapFile& map) : solid_(640 * 480, false) {
    // Keyed by sprite number, so records can look up their strip directly. References into a
    // std::map stay valid when another key is added, which the lookups below can do.
    std::map<int, gamedata::Strip> strips;
    for (const gamedata::ImageEntry& entry : gamedata::FrameTable())
      if (entry.sprite == 3 || entry.sprite >= 15) {
        EXPECT_TRUE(gamedata::LoadStrip(entry, strips[entry.sprite]));
      }
    const gamedata::Strip& tiles = strips[3];
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        // Layer 2 is the one that blocks; the other layers of the cell are left out of the mask.
        const int frame = static_cast<int>(map.cells[y][x][2]);
        // A tile stamps just its own frame, unlike the figures below, which stamp their whole
        // strip. Frame 0 is the empty tile and has nothing to stamp.
        if (frame != 0) Stamp(tiles, frame, frame + 1, x * 16, y * 16);
      }
    for (const MapRecordData& npc : map.npcs) {
      const gamedata::Strip& strip = strips[static_cast<int>(npc.number)];
      Stamp(strip, 0, strip.Frames(), static_cast<int>(npc.x), static_cast<int>(npc.y));
    }
    for (const MapRecordData& spc : map.spcs) {
      // Special tiles number from 0 while their strips start at sprite 20, so number 1 uses strip
      // 21. NPC numbers are sprite numbers already.
      const gamedata::Strip& strip = strips[20 + static_cast<int>(spc.number)];
      Stamp(strip, 0, strip.Frames(), static_cast<int>(spc.x), static_cast<int>(spc.y));
    }
  }

  // True when the hero's shape at (x, y) touches it.
  bool BlocksHeroAt(const std::vector<bool>& hero, int x, int y) const {
    // The shape is stored row by row, 26 pixels wide, with (x, y) as its top left corner; one
    // shared opaque pixel is enough to block.
    for (int fy = 0; fy < 16; ++fy)
      for (int fx = 0; fx < 26; ++fx)
        if (hero[static_cast<size_t>(fy) * 26 + fx] && Solid(x + fx, y + fy)) return true;
    return false;
  }

 private:
  // Marks the opaque pixels of frames first up to, but not including, end. Pixels off the map are
  // dropped: column 640 of row 10 would otherwise land on column 0 of row 11.
  void Stamp(const gamedata::Strip& strip, int first, int end, int left, int top) {
    for (int n = first; n < end; ++n)
      for (int y = 0; y < strip.frameHeight; ++y)
        for (int x = 0; x < strip.frameWidth; ++x)
          if (strip.Alpha(n, x, y) && left + x >= 0 && left + x < 640 && top + y >= 0 && top + y < 480)
            solid_[static_cast<size_t>(top + y) * 640 + left + x] = true;
  }
  // Pixels outside the map count as free. The edge check relies on this: at x 623 the hero's shape
  // reaches to column 648, past the last column 639.
  bool Solid(int x, int y) const {
    return x >= 0 && y >= 0 && x < 640 && y < 480 && solid_[static_cast<size_t>(y) * 640 + x];
  }
  std::vector<bool> solid_;
};

// The pixels of any standing, walking or casting frame of the hero (26 x 16).
std::vector<bool> HeroShape() {
  gamedata::Strip hero;
  EXPECT_TRUE(gamedata::LoadStrip(gamedata::FrameTable()[1], hero));
  // The union of the first 40 frames, so a position found free is free in whichever of these poses
  // the hero stands there.
  std::vector<bool> shape(26 * 16, false);
  for (int n = 0; n < 40; ++n)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 26; ++x)
        if (hero.Alpha(n, x, y)) shape[static_cast<size_t>(y) * 26 + x] = true;
  return shape;
}

TEST(GameData, MapFilesHaveTheLineCountOfTheirRecords) {
  for (const std::string& name : InitialMapNames()) {
    const gamedata::MapFile map = LoadMap(name);
    // Two items, one NPC and one special tile, for example, make 4803 + 8 + 26 = 4837 lines.
    EXPECT_EQ(map.lineCount, 4803 + 4 * map.items.size() + 13 * (map.npcs.size() + map.spcs.size())) << name;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        for (double value : map.cells[y][x]) EXPECT_TRUE(value >= 0 && value < 76) << name << " " << x << "," << y;
    for (const MapRecordData& item : map.items) EXPECT_TRUE(item.number >= 0 && item.number < 20) << name;
    // These numbers serve as sprite numbers in BlockingMask, which loads strips from 15 up.
    for (const MapRecordData& npc : map.npcs) EXPECT_TRUE(npc.number >= 15 && npc.number <= 18) << name;
    for (const MapRecordData& spc : map.spcs) EXPECT_TRUE(spc.number == 0 || spc.number == 1) << name;
  }
}

TEST(GameData, StartAndRespawnPositionIsFree) {
  const std::vector<bool> hero = HeroShape();
  // The shape covers columns 307 to 332 and rows 430 to 445 here. The picture test draws the hero
  // at the same position.
  EXPECT_FALSE(BlockingMask(LoadMap("100_100")).BlocksHeroAt(hero, 307, 430));
}

TEST(GameData, FiguresEnteringAMapNeverArriveInsideAnything) {
  const std::vector<bool> hero = HeroShape();
  for (const std::string& name : InitialMapNames()) {
    // Built once per map, because stamping all strips is far more work than one position check.
    const BlockingMask mask(LoadMap(name));
    // Tries each pixel position along the edges, so together the two loops also cover the corners.
    // At y 463 the 16 rows of the shape end at row 478.
    for (int y = 0; y <= 463; ++y) {
      EXPECT_FALSE(mask.BlocksHeroAt(hero, 0, y)) << name << " left edge at y " << y;
      EXPECT_FALSE(mask.BlocksHeroAt(hero, 623, y)) << name << " right edge at y " << y;
    }
    for (int x = 0; x <= 623; ++x) {
      EXPECT_FALSE(mask.BlocksHeroAt(hero, x, 0)) << name << " top edge at x " << x;
      EXPECT_FALSE(mask.BlocksHeroAt(hero, x, 463)) << name << " bottom edge at x " << x;
    }
  }
}

// Falling asleep moves the knight to y 247 and his script to 19. A player who
// stood beside him must not find himself inside the new figure, where every
// step would be undone: each pixel of both sleeping frames lies on a pixel of
// the standing frame 0 (the frame the collision uses).
TEST(GameData, TheSleepingKnightFitsInsideTheStandingOne) {
  gamedata::Strip standing, sleeping;
  ASSERT_TRUE(gamedata::LoadStrip(gamedata::FrameTable()[17], standing));
  ASSERT_TRUE(gamedata::LoadStrip(gamedata::FrameTable()[18], sleeping));
  int knights = 0;
  for (const std::string& name : InitialMapNames())
    for (const MapRecordData& npc : LoadMap(name).npcs) {
      if (npc.number != 18) continue;
      ++knights;
      // Turns a row of the sleeping picture into the row of the standing one at the same height on
      // the map. For a knight at y 240, dy is 7: sleeping row 0 lies on map row 247, which is
      // standing row 7. Columns need no shift, as the x position is taken to stay the same.
      const int dy = 247 - static_cast<int>(npc.y);
      for (int frame = 0; frame < 2; ++frame)
        for (int y = 0; y < 13; ++y)
          for (int x = 0; x < 32; ++x)
            if (sleeping.Alpha(frame, x, y)) {
              EXPECT_TRUE(standing.Alpha(0, x, y + dy)) << name << " " << x << "," << y;
            }
    }
  // Without this count, a world with no knight would pass with nothing compared.
  EXPECT_EQ(knights, 1);
}

TEST(GameData, TheWorldHoldsEveryPieceOfTheQuest) {
  // Multisets keep duplicates, so the shop check at the end counts pieces on offer, not different
  // kinds.
  std::multiset<int> npcs, free, forSale;
  int livePigs = 0, incinerators = 0;
  for (const std::string& name : InitialMapNames()) {
    const gamedata::MapFile map = LoadMap(name);
    for (const MapRecordData& npc : map.npcs) npcs.insert(static_cast<int>(npc.number));
    // A first value of 0 puts the item among the free ones, anything else among those for sale.
    for (const MapRecordData& item : map.items)
      (item.values[0] == 0 ? free : forSale).insert(static_cast<int>(item.number));
    for (const MapRecordData& spc : map.spcs) {
      // The comparison adds 1 or 0. A special tile 0 whose first value is not 1 is left out; the
      // picture test draws it with its other frame.
      livePigs += spc.number == 0 && spc.values[0] == 1;
      incinerators += spc.number == 1;
    }
  }
  for (int script : {15, 16, 17, 18}) EXPECT_EQ(npcs.count(script) > 0, true) << "NPC " << script;
  EXPECT_GE(livePigs, 1);
  EXPECT_GE(incinerators, 1);
  // Either way of getting the item will do, lying free or for sale, on whichever of the maps.
  EXPECT_TRUE(free.count(2) || forSale.count(2)) << "the tool for the pig";
  EXPECT_TRUE(free.count(7) || forSale.count(7)) << "the item the ash is stirred into";
  EXPECT_GE(forSale.size(), 3u) << "some goods for the shop";
}

}  // namespace
