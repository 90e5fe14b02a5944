// Shared by the NPC and special-tile script tests: stand-in strips for the
// selector, the figures and the tiles on the GL test screen, the game's SUB
// table, the globals as a running game has them, and the answer a script left.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/globals.h"
#include "game/npc_scripts.h"
#include "game/sub_table.h"
#include "tests/game/game_sprites.h"

namespace scripttest {

constexpr int kSpriteTemplate = 0;
constexpr int kSpriteSelector = 11;
constexpr uint32_t kFigureColour = 0x40C0E0;

// {sprite, frame width, frame height, frames}
struct Strip {
  int sprite, width, height, frames;
};
constexpr Strip kStrips[] = {{kSpriteTemplate, 16, 16, 1}, {kSpriteSelector, 32, 32, 1}, {15, 16, 16, 6},
                             {16, 16, 25, 3},              {17, 23, 20, 2},              {18, 32, 32, 2},
                             {19, 32, 13, 2},              {20, 20, 10, 2},              {21, 32, 43, 8}};

class ScriptTest : public gametest::GameSpritesTest {
 protected:
  void SetUp() override {
    GameSpritesTest::SetUp();
    if (!screen) return;
    for (const Strip& strip : kStrips)
      LoadStrip(strip.sprite, strip.width, strip.height, strip.frames, [](int, int, int) { return kFigureColour; });
    SubNameTable = SubTable;
    InitGlobalValues();
    Inventory.Dim(100);
    for (int i = 0; i < 100; ++i) Inventory(i) = -1;
    NpcCount = SpcCount = ItemCount = 0;
    MapItems.Dim(0);
    ConversationNo = 0;
    MessageFileNo = 0;
    MessageText = "";
    CombineSlot = 0;
    MouseX = MouseY = 1000;  // over nothing
    HoverText = "";
    HoverKind = HoverIndex = -1;
    PrevPlayerX = PlayerX;
    PrevPlayerY = PlayerY;
    Sub17Countdown = 1000;
  }
  void TearDown() override {
    GameSpritesTest::TearDown();
    if (!screen) return;
    for (const Strip& strip : kStrips) screen->FreeSprite(strip.sprite);
    SubNameTable = nullptr;
  }

  // The one figure of its array, running the script at (x, y), with value 0.
  template <typename Figure>
  static Figure& OneFigure(RtArray<Figure>& figures, double& count, double script, double x, double y,
                           double value0) {
    count = 1;
    figures.Dim(1);
    Figure& figure = figures(0);
    figure.scriptNo = script;
    figure.x = x;
    figure.y = y;
    figure.values(0) = value0;
    return figure;
  }
  // What the script asked the main loop for: "talk N", "file N", "text T" or "none".
  static std::string Answer() {
    if (ConversationNo != 0) return "talk " + std::to_string(static_cast<int>(ConversationNo));
    if (MessageMode == 1) return "file " + std::to_string(static_cast<int>(MessageFileNo));
    if (MessageMode != -1) return std::string("text ") + MessageText.c_str();
    return "none";
  }
  // The player placed so that his point (PlayerX + px, PlayerY + 8) lies
  // distance pixels right of the point (x, y); where his frame began too.
  static void PlayerRightOf(double x, double y, double px, double distance) {
    PlayerX = PrevPlayerX = x + distance - px;
    PlayerY = PrevPlayerY = y - 8;
  }
  // Combining with item in inventory slot 4.
  static void Hold(double item) {
    CombineSlot = 4;
    Inventory(4) = item;
    Combining = 1;
  }
};

}  // namespace scripttest
