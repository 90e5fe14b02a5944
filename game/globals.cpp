// The game's globals, their construction and release, and the start values of
// the main program.
#include "game/globals.h"

#include <initializer_list>


// Defines the game's shared arrays, numbers and texts and sets them in two stages. A static object
// constructs and releases them through InitGameGlobals, which empties arrays and texts and, on
// construction, resets the numbers from the list in globals.h. InitGlobalValues must run after
// that, since a later construction would undo its values.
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

#define VALDREMO_DEFINE_NUMBER(name, start) double name = start;
VALDREMO_GAME_NUMBERS(VALDREMO_DEFINE_NUMBER)
VALDREMO_SCREEN_NUMBERS(VALDREMO_DEFINE_NUMBER)
#undef VALDREMO_DEFINE_NUMBER

RtString HoverText;
RtString MessageText;
RtString StartDir;
RtString MsgTooFar, MsgCannotTake, MsgDoesNotWork, MsgCannotTalk, MsgCannotUse;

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

void ResetGameNumbers() {
#define VALDREMO_RESET_NUMBER(name, start) name = start;
  // The screen numbers are not in this list: constructing again keeps EditorTile, say, as it was.
  VALDREMO_GAME_NUMBERS(VALDREMO_RESET_NUMBER)
#undef VALDREMO_RESET_NUMBER
}

// The program's static constructor and destructor entries.
struct GameGlobalsLifetime {
  // Must stay below the arrays and texts: within one source file, statics are built in order and
  // destroyed in reverse, so both calls find them alive.
  GameGlobalsLifetime() { ConstructGameGlobals(); }
  ~GameGlobalsLifetime() { DestroyGameGlobals(); }
} gameGlobalsLifetime;

}  // namespace

void InitGameGlobals(int construct, int priority) {
  if (priority != 65535) return;
  if (construct) {
    // Releasing first lets a repeated construction start from empty arrays too.
    ReleaseGameGlobals();
    ResetGameNumbers();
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
  // Construction left 0 here, which would request MessageText; likewise 0 in ShopItem would mean
  // the first entry of MapItems. -1 stands for none.
  MessageMode = -1;
  ShopItem = -1;
  MsgTooFar = "Das ist zu weit entfernt";
  MsgCannotTake = "Das kannst du nicht aufnehmen";
  MsgDoesNotWork = "Das funktioniert nicht";
  MsgCannotTalk = "Damit kannst du nicht reden";
  MsgCannotUse = "Das kannst du nicht benutzen";
}

double subReturnZero() { return 0; }
