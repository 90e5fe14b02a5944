// The game's globals, their construction and release, the start values of the
// main program and the SUB table that call by name searches.
#include "game/globals.h"

#include <initializer_list>

#include "game/editor.h"
#include "game/game_startup.h"
#include "game/npc_scripts.h"
#include "game/spot_scripts.h"

RtArray<SpecialTile> Spc;
RtArray<NpcRecord> NPC;
RtArray<RtString> MessageLines;
RtArray<ItemAttribute> ItemAtt;
RtArray<MapItem> MapItems;
RtArray<Ghost> Ghosts;
RtArray<Shot> Shots;
RtArray<MapCell> Map;
RtArray<RtString> FileList;
RtArray<double> Inventory;
RtArray<double> WalkCycle;

double PlayerX, PlayerY;
double PrevPlayerX, PrevPlayerY;
double PlayerCellX, PlayerCellY;
double PlayerFrame;
double WalkBase = 15;  // facing down until the first step
double WalkPhase;
double Speed;
double MagicDamage;
double MagicInterval;
double MagicCooldown;
double MagicSpeed;
double MagicCount;
double NextShot;
double Gems;
double MaxHP, HP;
double HPRegen;
double XP;
double MapX, MapY;
double NpcCount, SpcCount, ItemCount, GhostCount;
double CurrentNpc, CurrentSpc;
double SaveOnLeave;
RtString HoverText;
double HoverKind;
double HoverIndex;
double MessageMode;
RtString MessageText;
double MessageFileNo;
double ConversationNo;
double ShopItem;
double Combining;
double CombineSlot;
double KeyCooldown;
double DeathFrame;
RtString StartDir;
double MouseX, MouseY;
double MouseAxisX, MouseAxisY;
double MouseButton1, MouseButton2, MouseButton3;
double MouseWheel;
double FontWidth, FontHeight;
RtString MsgTooFar, MsgCannotTake, MsgDoesNotWork, MsgCannotTalk, MsgCannotUse;

const SubNameEntry SubTable[] = {
    {sub15, "sub15"},
    {sub16, "sub16"},
    {sub17, "sub17"},
    {sub18, "sub18"},
    {sub19, "sub19"},
    {subINI, "subINI"},
    {subReadMouse, "subReadMouse"},
    {subSpc0, "subSpc0"},
    {subSpc1, "subSpc1"},
    {subSpcTemplate, "subSpcTemplate"},
    {subTemplate, "subTemplate"},
    {nullptr, nullptr},
};

namespace {

void ReleaseGameGlobals() {
  // records first (each frees its inner array or text with its block), then texts
  Spc = RtArray<SpecialTile>();
  NPC = RtArray<NpcRecord>();
  MessageLines = RtArray<RtString>();
  ItemAtt = RtArray<ItemAttribute>();
  MapItems = RtArray<MapItem>();
  Ghosts = RtArray<Ghost>();
  Shots = RtArray<Shot>();
  Map = RtArray<MapCell>();
  FileList = RtArray<RtString>();
  Inventory = RtArray<double>();
  WalkCycle = RtArray<double>();
  for (RtString* text : {&HoverText, &MessageText, &StartDir, &MsgTooFar, &MsgCannotTake, &MsgDoesNotWork,
                         &MsgCannotTalk, &MsgCannotUse})
    text->Release();
}

void ZeroGameNumbers() {
  for (double* number :
       {&PlayerX, &PlayerY, &PrevPlayerX, &PrevPlayerY, &PlayerCellX, &PlayerCellY, &PlayerFrame, &WalkPhase,
        &Speed, &MagicDamage, &MagicInterval, &MagicCooldown, &MagicSpeed, &MagicCount, &NextShot, &Gems,
        &MaxHP, &HP, &HPRegen, &XP, &MapX, &MapY, &NpcCount, &SpcCount, &ItemCount, &GhostCount, &CurrentNpc,
        &CurrentSpc, &SaveOnLeave, &HoverKind, &HoverIndex, &MessageMode, &MessageFileNo, &ConversationNo,
        &ShopItem, &Combining, &CombineSlot, &KeyCooldown, &DeathFrame, &MouseX, &MouseY, &MouseAxisX,
        &MouseAxisY, &MouseButton1, &MouseButton2, &MouseButton3, &MouseWheel, &FontWidth, &FontHeight})
    *number = 0;
  WalkBase = 15;
}

// The program's static constructor and destructor entries.
struct GameGlobalsLifetime {
  GameGlobalsLifetime() { ConstructGameGlobals(); }
  ~GameGlobalsLifetime() { DestroyGameGlobals(); }
} gameGlobalsLifetime;

}  // namespace

void InitGameGlobals(int construct, int priority) {
  if (priority != 65535) return;
  if (construct) {
    ReleaseGameGlobals();
    ZeroGameNumbers();
    WalkCycle.Dim(8);
  } else {
    ReleaseGameGlobals();
  }
}

void ConstructGameGlobals() { InitGameGlobals(1, 65535); }
void DestroyGameGlobals() { InitGameGlobals(0, 65535); }

void InitGlobalValues() {
  MapX = 100;
  MapY = 100;
  Combining = 0;
  EditorNpc = -1;
  MessageMode = -1;
  ShopItem = -1;
  MsgTooFar = "Das ist zu weit entfernt";
  MsgCannotTake = "Das kannst du nicht aufnehmen";
  MsgDoesNotWork = "Das funktioniert nicht";
  MsgCannotTalk = "Damit kannst du nicht reden";
  MsgCannotUse = "Das kannst du nicht benutzen";
}

double subReturnZero() { return 0; }
