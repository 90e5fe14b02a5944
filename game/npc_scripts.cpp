// The NPC scripts called by name each frame and their dispatcher: each animates
// and draws its figure, names it under the pointer and carries out the action
// the player chose for it.
#include "game/npc_scripts.h"

#include <initializer_list>

#include "game/globals.h"
#include "game/shared_subs.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr double kHoverNpc = 1;
constexpr double kTalkReach = 60;

// What tells the members apart besides their animation and answers.
struct NpcLook {
  int sprite;
  const char* name;
  double nx, ny;  // the figure's point for distances, from its top left
  double px;      // the player's point, from his left edge (always 8 down)
  bool takesCombining;
};

const NpcLook kTemplate = {0, "", 0, 0, 13, false};
const NpcLook kBuerger = {15, "B\xFCrger", 8, 8, 13, true};
const NpcLook kWache = {16, "Wache", 8, 12, 13, false};
const NpcLook kMagier = {17, "Magier", 11, 10, 13, false};
const NpcLook kRitter = {18, "Ritter", 16, 16, 13, true};
const NpcLook kDozingRitter = {19, "Ritter im Halbschlaf", 16, 6, 6, false};

NpcRecord& RunningNpc() { return NPC(TruncToInt(CurrentNpc)); }

void DrawFigure(const NpcRecord& npc, int sprite, double frame) {
  DrawSpriteFrame(sprite, TruncToInt(frame), TruncToInt(npc.x), TruncToInt(npc.y));
}

void Talk(const NpcRecord& npc, double distance) {
  if (distance < kTalkReach) {
    ConversationNo = npc.scriptNo;
  } else {
    AnswerText(MsgTooFar);
  }
}

// The answers of an NPC that can only be talked to.
void StandardAnswer(const NpcRecord& npc, ScriptAction action, double distance) {
  switch (action) {
    case kActionTake: AnswerText(MsgCannotTake); break;
    case kActionCombine: AnswerText(MsgDoesNotWork); break;
    case kActionTalk: Talk(npc, distance); break;
    case kActionUse: AnswerText(MsgCannotUse); break;
    case kActionNone: break;
  }
}

// The Buerger takes the healing potion and nothing else.
void GiveBuerger(double distance) {
  if (distance >= kTouchReach) {
    AnswerText(MsgTooFar);
    return;
  }
  if (HeldItem() == kItemPotion) {
    HeldItem() = -1;
    XP += 5;
    AnswerMessageFile(9);
  } else {
    AnswerText(MsgDoesNotWork);
  }
  Combining = 0;
}

// The sleeping draught puts the knight to sleep, and the key he guarded drops
// beside him.
void PutRitterToSleep(NpcRecord& npc) {
  npc.scriptNo = 19;
  npc.y = 247;
  npc.values(0) = 30;
  HeldItem() = -1;
  DropMapItem(kItemGateKey, 337, 258);
}

void GiveRitter(NpcRecord& npc, double distance) {
  if (distance >= kTouchReach) {
    AnswerText(MsgTooFar);
    return;
  }
  double held = HeldItem();
  if (held == kItemBristles) {
    AnswerMessageFile(11);
  } else if (held == kItemBristleAsh) {
    HeldItem() = -1;
    AnswerMessageFile(12);
  } else if (held == kItemSleepingDraught) {
    PutRitterToSleep(npc);
    AnswerMessageFile(13);
  } else {
    AnswerText(MsgDoesNotWork);
  }
  Combining = 0;
}

// A member's own answers; false leaves the action to the standard ones.
using OwnAnswer = bool (*)(NpcRecord& npc, ScriptAction action, double distance);

bool BuergerAnswer(NpcRecord&, ScriptAction action, double distance) {
  if (action == kActionTake) {
    AnswerNearOrFar(distance, kTouchReach, 6);
  } else if (action == kActionCombine) {
    GiveBuerger(distance);
  } else if (action == kActionUse) {
    AnswerNearOrFar(distance, kTouchReach, 8);
  } else {
    return false;
  }
  return true;
}

bool WacheAnswer(NpcRecord&, ScriptAction action, double distance) {
  if (action != kActionTake) return false;
  AnswerNearOrFar(distance, kTouchReach, 7);
  return true;
}

bool RitterAnswer(NpcRecord& npc, ScriptAction action, double distance) {
  if (action != kActionCombine) return false;
  GiveRitter(npc, distance);
  return true;
}

// What follows the drawing in every script: the hover test, the distance to
// the player, the pending action carried out and cleared.
void FinishScript(NpcRecord& npc, const NpcLook& look, double hoverFrame, OwnAnswer own) {
  HoverFigure(npc, look.sprite, TruncToInt(hoverFrame), look.name, kHoverNpc, CurrentNpc, look.takesCombining);
  const double d = subDistance(npc.x + look.nx, npc.y + look.ny, PlayerX + look.px, PlayerY + 8);
  const ScriptAction action = ActionOf(npc.state);
  if (own == nullptr || !own(npc, action, d)) StandardAnswer(npc, action, d);
  npc.state = 0;
}

}  // namespace

ScriptAction ActionOf(double state) {
  for (ScriptAction action : {kActionTake, kActionCombine, kActionTalk, kActionUse})
    if (state == action) return action;
  return kActionNone;
}

void HoverFigure(NpcRecord& figure, int sprite, int frame, const RtString& name, double kind, double index,
                 bool takesCombining) {
  if (FrameCollision(kSpriteItemSelector, 0, TruncToInt(MouseX - 16), TruncToInt(MouseY - 16), sprite, frame,
                     TruncToInt(figure.x), TruncToInt(figure.y)) == 0) {
    return;
  }
  HoverText = name;
  HoverKind = kind;
  HoverIndex = index;
  if (takesCombining && Combining != 0 && MouseButton1 != 0) figure.state = kActionCombine;
}

void AnswerText(const RtString& text) {
  MessageMode = 0;
  MessageText = text;
}

void AnswerMessageFile(double fileNo) {
  MessageMode = 1;
  MessageFileNo = fileNo;
}

void AnswerNearOrFar(double distance, double limit, double fileNo) {
  if (distance < limit) {
    AnswerMessageFile(fileNo);
  } else {
    AnswerText(MsgTooFar);
  }
}

double& HeldItem() { return Inventory(TruncToInt(CombineSlot)); }

void DropMapItem(double itemNo, double x, double y) {
  ItemCount += 1;
  MapItems.Redim(TruncToInt(ItemCount));
  MapItem& item = MapItems(TruncToInt(ItemCount) - 1);
  item = MapItem{};
  item.itemNo = itemNo;
  item.x = x;
  item.y = y;
}

double subRunNpcScripts() {
  RunFigureScripts("sub", NPC, NpcCount, CurrentNpc);
  return 0;
}

double subTemplate() {
  NpcRecord& npc = RunningNpc();
  DrawFigure(npc, kTemplate.sprite, npc.frame);
  FinishScript(npc, kTemplate, 0, nullptr);
  return 0;
}

double sub15() {
  NpcRecord& npc = RunningNpc();
  npc.values(2) -= 1;
  if (npc.values(2) == -1) {
    npc.values(3) = RandomInt(2);
    npc.values(2) = RandomInt(30) + 30;
  }
  // body, then the hat and the basket worn over it
  DrawFigure(npc, kBuerger.sprite, npc.values(3));
  if (npc.values(0) != 0) DrawFigure(npc, kBuerger.sprite, npc.values(0) + 2);
  if (npc.values(1) != 0) DrawFigure(npc, kBuerger.sprite, npc.values(3) + npc.values(1));
  FinishScript(npc, kBuerger, npc.values(3), BuergerAnswer);
  return 0;
}

double sub16() {
  NpcRecord& npc = RunningNpc();
  npc.values(0) -= 1;
  if (npc.values(0) < 0) {
    npc.values(0) = RandomInt(30) + 30;
    npc.values(1) = RandomInt(2);
  }
  DrawFigure(npc, kWache.sprite, npc.values(1));
  FinishScript(npc, kWache, 0, WacheAnswer);
  return 0;
}

double sub17() {
  NpcRecord& npc = RunningNpc();
  Sub17Countdown -= 1;
  if (Sub17Countdown == 0) {
    Sub17Countdown = RandomInt(30) + 30;
    npc.frame = RandomInt(1);
  }
  DrawFigure(npc, kMagier.sprite, npc.frame);
  FinishScript(npc, kMagier, 0, nullptr);
  return 0;
}

double sub18() {
  NpcRecord& npc = RunningNpc();
  DrawFigure(npc, kRitter.sprite, RandomInt(1));
  FinishScript(npc, kRitter, 0, RitterAnswer);
  return 0;
}

double sub19() {
  NpcRecord& npc = RunningNpc();
  npc.values(0) -= 1;
  if (npc.values(0) == 0) {
    npc.values(0) = 30;
    npc.frame = 1 - npc.frame;
  }
  DrawFigure(npc, kDozingRitter.sprite, npc.frame);
  FinishScript(npc, kDozingRitter, 0, nullptr);
  return 0;
}
