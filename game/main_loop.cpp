// The game's entry side: the start-up settings, the build texts of the
// platform-information query, the shutdown hook and the main program with its
// frame loop.
#include "game/main_loop.h"

#include "game/action_menu.h"
#include "game/character_screen.h"
#include "game/conversations.h"
#include "game/editor.h"
#include "game/game_menu.h"
#include "game/game_startup.h"
#include "game/globals.h"
#include "game/inventory.h"
#include "game/items.h"
#include "game/map_drawing.h"
#include "game/map_files.h"
#include "game/message_box.h"
#include "game/npc_scripts.h"
#include "game/player.h"
#include "game/shared_subs.h"
#include "game/shop.h"
#include "game/shots_and_ghosts.h"
#include "game/spot_scripts.h"
#include "game/sub_table.h"
#include "runtime/devices/commands.h"
#include "runtime/engine3d/commands.h"
#include "runtime/files/commands.h"
#include "runtime/net/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"
#include "runtime/values/hook_index.h"

namespace {

// Connects the game to the runtime through hook slots and runs it one frame at a time.
// ConnectGameToRuntime has to come before the runtime starts, as it puts the settings function and
// GameMain into programHooks. GameMain sets the globals up once and repeats RunGameFrame, which
// reads the mouse, draws the world while its parts leave hover data and requests in globals, then
// serves those requests and shows the picture. The hover globals hold for one frame, while
// KeyCooldown runs on across frames.
constexpr int kFirstDeathFrame = 40;
constexpr double kLastDeathStep = 11;

void DrawDeadPlayer() {
  DrawSpriteFrame(kSpriteCharacter, kFirstDeathFrame + static_cast<int>(DeathFrame), static_cast<int>(PlayerX),
                  static_cast<int>(PlayerY));
  // The step reaches 11 after 37 frames and stays there, so the figure rests on sprite frame 51.
  DeathFrame += 0.3;
  if (DeathFrame > kLastDeathStep) DeathFrame = kLastDeathStep;
  PrintText("ENTER", 285, 233, 0);
  if (KeyDown(scan::kReturn)) {
    // the player keeps XP, character values and inventory; the map of death is not saved
    HP = 1;
    PlayerX = kStartX;
    PlayerY = kStartY;
    MapX = kStartMap;
    MapY = kStartMap;
    Gems = 0;
    DeathFrame = 0;
    // The map's file name is made from MapX and MapY, so both have to be set before this.
    subLoadMap();
  }
}

// Rises from y 471 by one pixel per hit point, whatever MaxHP is.
void DrawHitPointBar() {
  SetAlphaMode(0.5);
  // The negative height makes the bar grow upwards: 50 hit points fill the 50 pixels above y 471.
  DrawRect(623, 471, 8, -static_cast<int>(HP), 0xff);
  SetAlphaMode(0);
}

void DrawHoverText() {
  double width, height;
  GetFontSize(&width, &height);
  SetAlphaMode(0);
  // Starting half the text's width to the left centres it: ten characters 8 pixels wide begin 40
  // pixels left of the pointer.
  PrintText(HoverText, MouseX - HoverText.length * width * 0.5, MouseY - 24, 0);
}

// Conversation, shop, message: the order the requests of one frame are served in.
void ServeRequests() {
  if (ConversationNo != 0) {
    RtString number(ConversationNo);
    subConversation(number);
  }
  if (ShopItem != -1) subShop(ShopItem);
  if (MessageMode != -1) {
    subShowMessage(MessageMode, MessageText, MessageFileNo);
    // Cleared only after the message was shown, so a request made while it is open is dropped.
    MessageMode = -1;
  }
}

void OpenScreensOnKeys() {
  if (KeyDown(scan::kC)) subCharacterScreen();
  if (KeyDown(scan::kSpace)) subInventory();
  if (ScreenKeyPressed(scan::kF12) && KeyCooldown == 0) subGameMenu();
}

void DrawPointerAndCombinedItem() {
  DrawSprite(kSpritePointer, static_cast<int>(MouseX) - 15, static_cast<int>(MouseY) - 15);
  if (Combining == 1) {
    DrawSpriteFrame(kSpriteItems, static_cast<int>(Inventory(static_cast<int>(CombineSlot))),
                    static_cast<int>(MouseX - 8), static_cast<int>(MouseY - 24));
    subPrintAligned("Kombinieren mit ...", MouseX, MouseY + 8, 1, -0.75);
  }
}

}  // namespace

void InitProjectSettings() {
  ProjectSettings = ProjectSettingsRecord{};
  ProjectSettings.screenWidth = 640;
  ProjectSettings.screenHeight = 480;
  ProjectSettings.fullscreen = 0;
  ProjectSettings.exclusiveInput = 1;
  ProjectSettings.framesPerSecond = 60;
  ProjectSettings.debug = 0;
  ProjectSettings.multisampleSamples = 0;
  WindowTitleString() = "Valdremo";
}

// The time this source was last compiled, which may be older than the program; a one-digit day is
// padded with a space.
RtString GetBuildTime() { return RtString(__DATE__ "-" __TIME__); }
RtString GetBuildHash() { return RtString("655aecfb"); }
RtString GetBuildVersion() { return RtString("000.001"); }

void GameShutdown() {}

void FillGameHooks() {
  programHooks.initProjectSettings = InitProjectSettings;
  programHooks.gameMain = GameMain;
  platformInfoHooks.buildTime = GetBuildTime;
  platformInfoHooks.buildHash = GetBuildHash;
  platformInfoHooks.buildVersion = GetBuildVersion;
  GameShutdownHook = GameShutdown;
}

void ConnectGameToRuntime() {
  SubNameTable = SubTable;
  FillDeviceHooks();
  FillEngine3DHooks();
  FillNetHooks();
  FillGameHooks();
}

void StartGameRuntimeIn(const RtString& folder) {
  ConnectGameToRuntime();
  // Comes before the start-up because RuntimeStartup is given the title set here.
  InitProjectSettings();
  RuntimeStartup(kShowDefault, WindowTitleString().c_str());
  SetCurrentDir(folder);
  ClearErrorCode();
}

void SetUpGame() {
  InitGlobalValues();
  // Each half ends on 0, so the cycle repeats without a jump.
  static const double kWalkCycle[8] = {1, 2, 1, 0, 3, 4, 3, 0};
  WalkCycle.DimAndFill(8, kWalkCycle);
  Map.Redim(kMapColumns, kMapRows);
  subINI();
}

void RunGameFrame() {
  subReadMouse();
  // Cleared before the drawing, as subObjectAction sets the hover only when an item is under the
  // pointer.
  HoverText = "";
  HoverKind = -1;
  HoverIndex = -1;
  if (ScreenKeyPressed(scan::kTab) && KeyCooldown == 0) subEditor();

  subDrawMap();
  subObjectAction();
  // Death stops only the player's movement: the scripts, shots and ghosts below go on.
  if (HP <= 0) {
    DrawDeadPlayer();
  } else {
    subMovePlayer();
    DrawSpriteFrame(kSpriteCharacter, static_cast<int>(PlayerFrame), static_cast<int>(PlayerX),
                    static_cast<int>(PlayerY));
  }
  subRunNpcScripts();
  subRunSpcScripts();
  subUpdateShots();
  subUpdateGhosts();
  // Comes after the figures so that the overlay layer is drawn over them.
  subPlayerTiles();
  if (HP > 0) DrawHitPointBar();

  // The items have set the hover target by now; a right click on nothing ends combining and opens
  // no menu.
  if (MouseButton2 != 0 && KeyCooldown == 0) {
    Combining = 0;
    if (HoverIndex != -1) subActionMenu();
  }
  DrawHoverText();
  ServeRequests();
  OpenScreensOnKeys();
  KeyCooldown -= 1;
  if (KeyCooldown < 0) KeyCooldown = 0;
  DrawPointerAndCombinedItem();
  ShowScreen();
}

int GameMain() {
  SetUpGame();
  for (;;) RunGameFrame();
}
