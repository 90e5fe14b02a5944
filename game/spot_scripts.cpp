// The special-tile scripts (the pig, the incinerator) called by name each
// frame, and their dispatcher. A special tile is solid: the player who walks
// into it goes back to where his frame began.
#include "game/spot_scripts.h"

#include "game/globals.h"
#include "game/npc_scripts.h"
#include "game/shared_subs.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

// Runs the scripts of the special tiles, each of which works on the tile CurrentSpc selects. A
// script draws its tile, stops the player at it, handles hovering, then answers the action waiting
// in the tile's state and clears that state so it is answered once. What values(0) means is up to
// the script: the pig keeps its life there, the incinerator its animation position.
constexpr double kHoverSpc = 2;
constexpr double kPigReach = 32;
constexpr double kIncineratorReach = 64;

SpecialTile& RunningSpc() { return Spc(TruncToInt(CurrentSpc)); }

void DrawTile(const SpecialTile& tile, int sprite, double frame) {
  DrawSpriteFrame(sprite, TruncToInt(frame), TruncToInt(tile.x), TruncToInt(tile.y));
}

void Hover(SpecialTile& tile, int sprite, double frame, const RtString& name, bool takesCombining) {
  HoverFigure(tile, sprite, TruncToInt(frame), name, kHoverSpc, CurrentSpc, takesCombining);
}

// (nx, ny) leads from the tile's corner to the point measured from. A pig at (200, 100) measures
// from (210, 105); a player at (180, 90) counts as (193, 98), about 18 away and within kPigReach.
double DistanceToPlayer(const SpecialTile& tile, double nx, double ny) {
  return subDistance(tile.x + nx, tile.y + ny, PlayerX + 13, PlayerY + 8);
}

// The answers of a tile that does nothing.
void StandardAnswer(ScriptAction action) {
  switch (action) {
    case kActionTake: AnswerText(MsgCannotTake); break;
    case kActionCombine: AnswerText(MsgDoesNotWork); break;
    case kActionTalk: AnswerText(MsgCannotTalk); break;
    case kActionUse: AnswerText(MsgCannotUse); break;
    // Silent, so scripts may come here every frame with no action waiting.
    case kActionNone: break;
  }
}

// A shot of the player that meets the living pig kills it and is spent.
void ShootPig(SpecialTile& pig) {
  for (int j = 0; j <= MagicCount - 1; ++j) {
    Shot& shot = Shots(j);
    if (shot.direction == -1) continue;
    if (FrameCollision(kSpritePig, 0, TruncToInt(pig.x), TruncToInt(pig.y), kSpriteShot, 0, TruncToInt(shot.x),
                       TruncToInt(shot.y)) == 0) {
      continue;
    }
    // subSpc0 reads this on its next call, so LivingPig still finishes the current frame. The loop
    // goes on, and any other shot touching the pig now is spent too.
    pig.values(0) = 0;
    AnswerMessageFile(17);
    shot.direction = -1;
  }
}

// The knife cut into the dead pig gives bristles.
void CombineWithPig(const SpecialTile& pig, bool alive, double distance) {
  // Distance is tested first, then the item, then whether the pig lives, so only the first
  // obstacle is reported.
  if (distance >= kPigReach) {
    AnswerText(MsgTooFar);
  } else if (HeldItem() != kItemKnife) {
    AnswerText(MsgDoesNotWork);
  } else if (alive) {
    AnswerMessageFile(15);
  } else {
    MessageMode = 1;
    // Neither the knife nor the pig is changed here, so every further cut drops bristles again.
    DropMapItem(kItemBristles, pig.x - 16, pig.y);
    MessageFileNo = 16;
  }
  Combining = 0;
}

void LivingPig(SpecialTile& pig) {
  DrawTile(pig, kSpritePig, 0);
  Hover(pig, kSpritePig, 0, "Schwein", true);
  subSpcBlocksPlayer(kSpritePig, 0, 1);
  ShootPig(pig);
  double d = DistanceToPlayer(pig, 10, 5);
  if (pig.state == 0) return;
  // subUpdateShots fires only at cooldown 0, so acting on the pig holds back new shots for 15 of
  // its updates.
  MagicCooldown = 15;
  ScriptAction action = ActionOf(pig.state);
  if (action == kActionTake) {
    AnswerNearOrFar(d, kPigReach, 2);
  } else if (action == kActionCombine) {
    CombineWithPig(pig, true, d);
  } else {
    StandardAnswer(action);
  }
  pig.state = 0;
}

void DeadPig(SpecialTile& pig) {
  DrawTile(pig, kSpritePig, 1);
  Hover(pig, kSpritePig, 1, "Totes Schwein", true);
  // The collision uses frame 0 although frame 1 is drawn: the dead pig blocks with the living
  // one's shape.
  subSpcBlocksPlayer(kSpritePig, 0, 1);
  double d = DistanceToPlayer(pig, 10, 5);
  ScriptAction action = ActionOf(pig.state);
  if (action == kActionTake) {
    AnswerNearOrFar(d, kPigReach, 3);
  } else if (action == kActionCombine) {
    CombineWithPig(pig, false, d);
  } else if (action == kActionUse) {
    AnswerNearOrFar(d, kPigReach, 4);
  } else {
    StandardAnswer(action);
  }
  pig.state = 0;
}

// Bristles burn to ash; anything else is kept.
void Burn(double distance) {
  if (distance >= kIncineratorReach) {
    AnswerText(MsgTooFar);
    // Leaves Combining set, unlike the two outcomes below, which end it.
    return;
  }
  if (HeldItem() == kItemBristles) {
    // HeldItem gives a reference, so the ash takes the place of the bristles in the same slot.
    HeldItem() = kItemBristleAsh;
    AnswerMessageFile(14);
  } else {
    AnswerText("Das brauchst du vielleicht noch");
  }
  Combining = 0;
}

}  // namespace

double subRunSpcScripts() {
  // The scripts are found by name through SubTable, so a new one needs a row there as well.
  RunFigureScripts("subSpc", Spc, SpcCount, CurrentSpc);
  return 0;
}

double subSpcBlocksPlayer(double sprite, double frame, double pushBack) {
  const SpecialTile& tile = RunningSpc();
  if (FrameCollision(kSpriteCharacter, TruncToInt(PlayerFrame), TruncToInt(PlayerX), TruncToInt(PlayerY),
                     TruncToInt(sprite), TruncToInt(frame), TruncToInt(tile.x), TruncToInt(tile.y)) == 0) {
    return 0;
  }
  // With pushBack 0 this is a pure overlap test and the player stays put.
  if (pushBack != 0) {
    PlayerX = PrevPlayerX;
    PlayerY = PrevPlayerY;
    // The cell has to follow the restored position. Cells are 16 pixels wide, hence 0.0625:
    // PrevPlayerX 100 gives 113 / 16, cell 7.
    PlayerCellX = TruncToInt((PrevPlayerX + 13) * 0.0625);
    PlayerCellY = TruncToInt((PrevPlayerY + 8) * 0.0625);
  }
  return 1;
}

double subSpcTemplate() {
  SpecialTile& tile = RunningSpc();
  DrawTile(tile, 0, 0);
  subSpcBlocksPlayer(0, 0, 1);
  Hover(tile, 0, 0, "", false);
  StandardAnswer(ActionOf(tile.state));
  tile.state = 0;
  return 0;
}

double subSpc0() {
  SpecialTile& pig = RunningSpc();
  // Exactly 1 means alive; any other value is treated as dead.
  if (pig.values(0) == 1) {
    LivingPig(pig);
  } else {
    DeadPig(pig);
  }
  return 0;
}

double subSpc1() {
  SpecialTile& oven = RunningSpc();
  DrawTile(oven, kSpriteIncinerator, oven.values(0));
  // DrawTile truncates the position, so a step of 0.2 shows each picture for about five calls
  // before the wrap past 7. The collision stays on frame 0, so the solid shape does not change
  // with the animation.
  oven.values(0) += 0.2;
  if (oven.values(0) > 7) oven.values(0) = 0;
  subSpcBlocksPlayer(kSpriteIncinerator, 0, 1);
  Hover(oven, kSpriteIncinerator, oven.values(0), "M\xFCllverbrennungsofen", true);
  double d = DistanceToPlayer(oven, 16, 21);
  ScriptAction action = ActionOf(oven.state);
  if (action == kActionCombine) {
    Burn(d);
  } else {
    StandardAnswer(action);
  }
  oven.state = 0;
  return 0;
}
