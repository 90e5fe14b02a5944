// The game's records, its global arrays and numbers, the SUB table the runtime
// calls by name, and their construction and start values. Every number is a
// double; indices and pixel positions are truncated toward zero where used.
#pragma once
#include "game/map_format.h"  // the map size, kMapColumns x kMapRows
#include "runtime/values/hook_index.h"
#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

// --- records ---

// A non-player character; scriptNo names its SUB ("sub" + n) and its sprite strip.
struct NpcRecord {
  double scriptNo = 0;
  double frame = 0;
  double x = 0, y = 0;  // top left of the frame, pixels
  double state = 0;     // pending action: 0 none, 1 take, 2 combine, 3 talk, 4 use
  RtArray<double> values;  // 10 script values

  NpcRecord() { values.Dim(10); }
};

// A scripted spot of the map; its SUB is "subSpc" + scriptNo.
struct SpecialTile : NpcRecord {};

struct ItemAttribute {
  RtString name;
  double takeable = 0;  // 0 = cannot be taken
  double price = 0;     // gems
};

struct MapItem {
  double itemNo = 0;  // index into ItemAtt and frame of the Items strip
  double x = 0, y = 0;
  double state = 0;   // pending action, as NpcRecord.state
  double value = 0;   // not 0 = for sale
};

struct MapCell {
  RtArray<double> tiles;  // the two ground layers
  double obstacle = 0;
  double overlay = 0;     // drawn over the character

  MapCell() { tiles.Dim(2); }
};

struct Ghost {
  double x = 0, y = 0;
  double hitPoints = 0;  // 0 = dead, its gem lies there; -1 = gem taken
  double mode = 0;       // 1 = heads for a random point, 0 = heads for the player
  double decisionCountdown = 0;
  double animFrame = 0;
  double animCountdown = 0;
  double wanderDirection = 0;  // degrees
  double shotX = 0, shotY = 0;  // 10000 = parked off the screen
  double shotCountdown = 0;
  double shotDirection = 0;
};

struct Shot {
  double x = 0, y = 0;
  double direction = 0;  // degrees; -1 = inactive
};

// --- global arrays ---

extern RtArray<SpecialTile> Spc;
extern RtArray<NpcRecord> NPC;
extern RtArray<RtString> MessageLines;
extern RtArray<ItemAttribute> ItemAtt;
extern RtArray<MapItem> MapItems;
extern RtArray<Ghost> Ghosts;
extern RtArray<Shot> Shots;
extern RtArray<MapCell> Map;  // [x 0..39][y 0..29]
extern RtArray<RtString> FileList;
extern RtArray<double> Inventory;  // 100 slots of item numbers, -1 = empty
extern RtArray<double> WalkCycle;  // frame offsets of the walking animation

// --- global numbers and texts ---

extern double PlayerX, PlayerY;  // top left of the 26 x 16 character frame
extern double PrevPlayerX, PrevPlayerY;
extern double PlayerCellX, PlayerCellY;
extern double PlayerFrame;
extern double WalkBase;
extern double WalkPhase;
extern double Speed;
extern double MagicDamage;
extern double MagicInterval;
extern double MagicCooldown;
extern double MagicSpeed;
extern double MagicCount;
extern double NextShot;
extern double Gems;
extern double MaxHP, HP;
extern double HPRegen;
extern double XP;
extern double MapX, MapY;
// The game's sprite numbers, as start-up loads its pictures into them.
constexpr int kSpritePointer = 1;
constexpr int kSpriteCharacter = 2;
constexpr int kSpriteTiles = 3;
constexpr int kSpriteSelector = 4;
constexpr int kSpriteShot = 5;
constexpr int kSpriteGhost = 6;
constexpr int kSpriteGem = 7;
constexpr int kSpriteGhostShot = 8;
constexpr int kSpriteInventory = 9;
constexpr int kSpriteItems = 10;
constexpr int kSpriteItemSelector = 11;
constexpr int kSpriteIcons = 12;
constexpr int kSpriteYesNo = 13;
constexpr int kSpriteMenuIcons = 14;
constexpr int kSpritePig = 20;
constexpr int kSpriteIncinerator = 21;
// Made at start-up from the character strip: the outline obstacles and NPCs stop.
constexpr int kSpriteHeroBody = 22;

// Where a new game and a respawn put the hero: position in pixels and map.
constexpr double kStartX = 307, kStartY = 430, kStartMap = 100;

// How near (centre to centre, in pixels) the hero must be to take, use or
// hand over something; exactly this far is too far.
constexpr double kTouchReach = 32;

// Item kinds in "ItemAtt.txt", the size of ItemAtt.
constexpr int kItemKinds = 20;
// The item numbers the game's rules test; the other kinds are only data.
constexpr double kItemDiary = 0;
constexpr double kItemKnife = 2;
constexpr double kItemPouch = 5;
constexpr double kItemPotion = 6;
constexpr double kItemHerbWine = 7;
constexpr double kItemOldMap = 8;
constexpr double kItemScroll = 9;
constexpr double kItemBristles = 11;
constexpr double kItemBristleAsh = 12;
constexpr double kItemSleepingDraught = 15;
constexpr double kItemGateKey = 19;
extern double NpcCount, SpcCount, ItemCount, GhostCount;
extern double CurrentNpc, CurrentSpc;
extern double SaveOnLeave;
extern RtString HoverText;
extern double HoverKind;   // -1 none, 0 map item, 1 NPC, 2 special tile
extern double HoverIndex;  // -1 none
extern double MessageMode;  // -1 none, 1 message file MessageFileNo, else MessageText
extern RtString MessageText;
extern double MessageFileNo;
extern double ConversationNo;  // 0 none
extern double ShopItem;        // -1 none, else index in MapItems
extern double Combining;
extern double CombineSlot;
extern double KeyCooldown;
extern double DeathFrame;
extern RtString StartDir;  // ends with '/'
extern double MouseX, MouseY;
extern double MouseAxisX, MouseAxisY;  // relative pointer movement of the frame
extern double MouseButton1, MouseButton2, MouseButton3;  // left, right, middle
extern double MouseWheel;
extern double FontWidth, FontHeight;
extern RtString MsgTooFar, MsgCannotTake, MsgDoesNotWork, MsgCannotTalk, MsgCannotUse;

// --- every number by name ---
// Each scalar number of the game once, with its value before the first frame.
// globals.cpp defines the numbers from these lists, so a number declared and
// not listed does not link; what must walk them all (the reset at construction,
// the play-through's dumps) walks the lists.
// Set to their values at every construction of the globals:
#define VALDREMO_GAME_NUMBERS(X) \
  X(PlayerX, 0) X(PlayerY, 0) X(PrevPlayerX, 0) X(PrevPlayerY, 0) X(PlayerCellX, 0) X(PlayerCellY, 0) \
  X(PlayerFrame, 0) X(WalkBase, 15) X(WalkPhase, 0) X(Speed, 0) X(MagicDamage, 0) X(MagicInterval, 0) \
  X(MagicCooldown, 0) X(MagicSpeed, 0) X(MagicCount, 0) X(NextShot, 0) X(Gems, 0) X(MaxHP, 0) X(HP, 0) \
  X(HPRegen, 0) X(XP, 0) X(MapX, 0) X(MapY, 0) X(NpcCount, 0) X(SpcCount, 0) X(ItemCount, 0) X(GhostCount, 0) \
  X(CurrentNpc, 0) X(CurrentSpc, 0) X(SaveOnLeave, 0) X(HoverKind, 0) X(HoverIndex, 0) X(MessageMode, 0) \
  X(MessageFileNo, 0) X(ConversationNo, 0) X(ShopItem, 0) X(Combining, 0) X(CombineSlot, 0) X(KeyCooldown, 0) \
  X(DeathFrame, 0) X(MouseX, 0) X(MouseY, 0) X(MouseAxisX, 0) X(MouseAxisY, 0) X(MouseButton1, 0) \
  X(MouseButton2, 0) X(MouseButton3, 0) X(MouseWheel, 0) X(FontWidth, 0) X(FontHeight, 0)
// Kept by their screens between uses, declared beside them (items.h,
// npc_scripts.h, editor_pickers.h):
#define VALDREMO_SCREEN_NUMBERS(X) \
  X(ItemLoopIndex, 0) X(Sub17Countdown, 30) X(EditorMode, 0) X(EditorTile, 0) X(EditorItem, -1) \
  X(EditorNpc, -1) X(EditorSpc, 0) X(ShowGround, 1) X(ShowObstacle, 1) X(ShowOverlay, 1)

// --- construction, start values ---

// construct 1 builds every global in its empty state, 0 releases them; only at
// priority 65535 (the program's own static constructor and destructor).
void InitGameGlobals(int construct, int priority);
void ConstructGameGlobals();
void DestroyGameGlobals();
// The first step of the main program: start map, request globals, refusal texts.
void InitGlobalValues();
double subReturnZero();
