// Pictures of the game data drawn by the runtime, written to look at: contact
// sheets of every picture strip frame by frame, and each initial map with all
// its layers, items, NPCs and special tiles as the game draws them (the hero at
// the start position on the start map).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/platform/paths.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/tools/game_folder.h"

namespace {

using gamedata::GameFolder;

constexpr int kScale = 2;
constexpr int32_t kBackground = 0x503838;

std::string PictureFolder() {
  const std::string folder = VALDREMO_PICTURE_FOLDER;
  std::system(("mkdir -p '" + folder + "'").c_str());
  return folder;
}

class DataPictures : public gltest::GlScreenTest {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    for (const gamedata::ImageEntry& entry : gamedata::FrameTable()) {
      const std::string path = GameFolder() + "/Media/GFX/" + entry.file;
      ASSERT_TRUE(screen->LoadSprite(entry.sprite, path.c_str(), kNoColourKey, false)) << entry.file;
      if (entry.frameWidth) screen->SetAnimationFrameSize(entry.sprite, entry.frameWidth, entry.frameHeight);
    }
    ASSERT_TRUE(screen->LoadFont(0, (GameFolder() + "/Media/GFX/smalfont.png").c_str()));
  }

  void Clear() { screen->DrawRect(0, 0, 640, 480, kBackground); }

  // Draws the map as the game's frame does: lower layers cell by cell, items,
  // NPCs and special tiles by their scripts' frames, the hero, the overlay.
  void DrawMap(const gamedata::MapFile& map, bool withHero) {
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        for (int layer = 0; layer < 3; ++layer)
          screen->DrawSpriteFrame(3, static_cast<int>(map.cells[y][x][layer]), x * 16, y * 16);
    for (const MapRecordData& item : map.items)
      screen->DrawSpriteFrame(10, static_cast<int>(item.number), static_cast<int>(item.x), static_cast<int>(item.y));
    for (const MapRecordData& npc : map.npcs) {
      const int id = static_cast<int>(npc.number), x = static_cast<int>(npc.x), y = static_cast<int>(npc.y);
      const auto& v = npc.values;
      if (id == 15) {
        screen->DrawSpriteFrame(15, static_cast<int>(v[3]), x, y);
        if (v[0] != 0) screen->DrawSpriteFrame(15, static_cast<int>(v[0] + 2), x, y);
        if (v[1] != 0) screen->DrawSpriteFrame(15, static_cast<int>(v[3] + v[1]), x, y);
      } else {
        screen->DrawSpriteFrame(id, id == 16 ? static_cast<int>(v[1]) : 0, x, y);
      }
    }
    for (const MapRecordData& spc : map.spcs) {
      const int frame = spc.number == 0 ? (spc.values[0] == 1 ? 0 : 1) : static_cast<int>(spc.values[0]);
      screen->DrawSpriteFrame(20 + static_cast<int>(spc.number), frame, static_cast<int>(spc.x),
                              static_cast<int>(spc.y));
    }
    if (withHero) screen->DrawSpriteFrame(2, 15, 307, 430);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) screen->DrawSpriteFrame(3, static_cast<int>(map.cells[y][x][3]), x * 16, y * 16);
  }
};

TEST_F(DataPictures, ContactSheetsOfEveryStrip) {
  int page = 0, x = 4, y = 4, rowHeight = 0;
  const auto savePage = [&] {
    ASSERT_TRUE(gltest::SaveBackBuffer(PictureFolder() + "/contact_sheet_" + std::to_string(++page) + ".png"));
  };
  Clear();
  for (const gamedata::ImageEntry& entry : gamedata::FrameTable()) {
    int w = 0, h = 0;
    screen->GetSpriteSize(entry.sprite, w, h);
    const int fw = entry.frameWidth ? entry.frameWidth : w, fh = entry.frameHeight ? entry.frameHeight : h;
    const int frames = (w / fw) * (h / fh);
    // each strip starts on a line of its own, below its name
    if (y + 16 + fh * kScale > 476) {
      savePage();
      Clear();
      y = 4;
    }
    screen->PrintText(0, entry.file, 4, y, 0, false);
    x = 4;
    y += 18;
    rowHeight = fh * kScale;
    for (int n = 0; n < frames; ++n) {
      if (x + fw * kScale > 636) {
        x = 4;
        y += rowHeight + 3;
        if (y + rowHeight > 476) {
          savePage();
          Clear();
          y = 4;
        }
      }
      screen->DrawRect(x, y, fw * kScale, fh * kScale, n % 2 ? 0x6c6c6c : 0x8a8a8a);
      if (entry.frameWidth) screen->DrawSpriteFrameStretched(entry.sprite, n, x, y, fw * kScale, fh * kScale);
      else screen->DrawSpriteStretched(entry.sprite, x, y, fw * kScale, fh * kScale);
      x += fw * kScale + 3;
    }
    y += rowHeight + 6;
  }
  savePage();
  // the font sheet: every character cell of the Windows-1252 table
  Clear();
  for (int c = 32; c < 256; ++c) {
    const char text[2] = {static_cast<char>(c), 0};
    screen->PrintText(0, text, 20 + (c & 15) * 20, 20 + (c >> 4) * 18, 0, false);
  }
  screen->PrintText(0, "Gr\xFC\xDF" "e aus Valdremo: \xC4pfel, \xD6" "fen, \xDC" "ber, 5 Gems!", 20, 440, 0, false);
  ASSERT_TRUE(gltest::SaveBackBuffer(PictureFolder() + "/font_sheet.png"));
  EXPECT_GE(page, 2);
}

TEST_F(DataPictures, EveryInitialMapAsTheGameDrawsIt) {
  const char* names[] = {"100_100", "99_100", "101_100", "100_99", "100_101"};
  for (const char* name : names) {
    gamedata::MapFile map;
    std::string why;
    ASSERT_TRUE(gamedata::ReadMapFile(GameFolder() + "/Initial Maps/" + name + ".map", map, why)) << why;
    Clear();
    const bool start = std::string(name) == "100_100";
    DrawMap(map, start);
    ASSERT_TRUE(gltest::SaveBackBuffer(PictureFolder() + "/map_" + name + ".png"));
    // the map covers the screen: no background colour shows through anywhere
    for (int py = 8; py < 480; py += 16)
      for (int px = 8; px < 640; px += 16) ASSERT_NE(gltest::BackColour(px, py), static_cast<uint32_t>(kBackground)) << name;
    if (start) {
      EXPECT_NE(gltest::BackColour(307 + 13, 430 + 8), gltest::BackColour(307 + 13, 430 - 16));
    }
  }
}

}  // namespace
