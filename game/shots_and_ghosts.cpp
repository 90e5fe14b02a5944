// Combat: the player's magic shots, the ghosts of generated maps with their
// own shots and gems, and the spawning of ghosts.
#include "game/shots_and_ghosts.h"

#include "game/globals.h"
#include "game/map_drawing.h"
#include "game/shared_subs.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr double kParked = 10000;  // a ghost's shot off the screen
constexpr double kWanderRange = 250;

// Whole degrees 0..359 of the way from (targetX, targetY) to the mover; a step
// in that direction (see StepX, StepY) goes towards the target.
double DirectionTo(double moverX, double moverY, double targetX, double targetY) {
  return IntModulo(static_cast<int>(Atan2Degrees(moverY - targetY, moverX - targetX) + 360), 360);
}
double StepX(double direction, double length) { return CosDegrees(direction - 180) * length; }
double StepY(double direction, double length) { return SinDegrees(direction - 180) * length; }

double PlayerCentreX() { return PlayerX + 13; }
double PlayerCentreY() { return PlayerY + 8; }

int Int(double v) { return static_cast<int>(v); }

bool TouchesPlayer(int spriteId, int frame, double x, double y) {
  return FrameCollision(spriteId, frame, Int(x), Int(y), kSpriteCharacter, Int(PlayerFrame), Int(PlayerX),
                        Int(PlayerY)) != 0;
}

void FireShot() {
  NextShot += 1;
  // a count lowered since the last shot (a loaded game) must not index past Shots
  if (NextShot >= MagicCount) NextShot = 0;
  Shot& shot = Shots(Int(NextShot));
  shot.x = PlayerX - 3;
  shot.y = PlayerY - 8;
  shot.direction = DirectionTo(shot.x + 16, shot.y + 16, MouseX, MouseY);
  MagicCooldown = MagicInterval;
}

bool ShotLeftScreen(const Shot& shot) { return shot.x < -16 || shot.x > 656 || shot.y < -16 || shot.y > 496; }

// A dead ghost: its gem until the player walks over it.
void UpdateGem(Ghost& ghost) {
  if (ghost.hitPoints != 0) return;
  SetAlphaMode(0);
  DrawSprite(kSpriteGem, Int(ghost.x - 16), Int(ghost.y - 16));
  if (TouchesPlayer(kSpriteGem, 0, ghost.x - 16, ghost.y - 16)) {
    ghost.hitPoints = -1;
    Gems += 1;
  }
}

void Decide(Ghost& ghost) {
  if (ghost.decisionCountdown == 0) {
    if (subDistance(ghost.x, ghost.y, PlayerCentreX(), PlayerCentreY()) <= kWanderRange) {
      ghost.mode = 1;
      double targetX = RandomInt(639);
      double targetY = RandomInt(479);
      ghost.wanderDirection = DirectionTo(ghost.x, ghost.y, targetX, targetY);
    } else {
      ghost.mode = 0;
    }
    ghost.decisionCountdown = RandomInt(15) + 15;
  }
  ghost.decisionCountdown -= 1;
  ghost.animCountdown -= 1;
  if (ghost.animCountdown == 0) {
    ghost.animFrame = 1 - ghost.animFrame;
    ghost.animCountdown = 15;
  }
}

void Move(Ghost& ghost) {
  double direction =
      ghost.mode != 0 ? ghost.wanderDirection : DirectionTo(ghost.x, ghost.y, PlayerCentreX(), PlayerCentreY());
  ghost.x += StepX(direction, 3);
  ghost.y += StepY(direction, 3);
}

// The ghost's own shot: fired every 90 frames, fading as it ages, weaker the older it hits.
void UpdateGhostShot(Ghost& ghost) {
  ghost.shotCountdown -= 1;
  if (ghost.shotCountdown == 0) {
    ghost.shotX = ghost.x;
    ghost.shotY = ghost.y;
    ghost.shotDirection = DirectionTo(ghost.x, ghost.y, PlayerCentreX(), PlayerCentreY());
    ghost.shotCountdown = 90;
  }
  ghost.shotX += StepX(ghost.shotDirection, 5);
  ghost.shotY += StepY(ghost.shotDirection, 5);
  SetAlphaMode((ghost.shotCountdown + 10) / 100);
  DrawSprite(kSpriteGhostShot, Int(ghost.shotX - 16), Int(ghost.shotY - 16));
  if (TouchesPlayer(kSpriteGhostShot, 0, ghost.shotX - 16, ghost.shotY - 16)) {
    HP -= ghost.shotCountdown / 10;
    ghost.shotX = kParked;
    ghost.shotY = kParked;
  }
}

void TakePlayerShots(Ghost& ghost) {
  for (int j = 0; j <= Int(MagicCount) - 1; ++j) {
    Shot& shot = Shots(j);
    if (shot.direction == -1) continue;
    if (FrameCollision(kSpriteGhost, 0, Int(ghost.x - 14), Int(ghost.y - 16), kSpriteShot, 0, Int(shot.x),
                       Int(shot.y))) {
      ghost.hitPoints -= MagicDamage;
      shot.direction = -1;
      // a flash of the hit ghost in its shot's blending
      DrawSpriteFrame(kSpriteGhost, Int(ghost.animFrame), Int(ghost.x - 14), Int(ghost.y - 16));
    }
  }
  if (ghost.hitPoints <= 0) {
    XP += 10;
    ghost.hitPoints = 0;
  }
}

void UpdateLivingGhost(Ghost& ghost) {
  Decide(ghost);
  Move(ghost);
  UpdateGhostShot(ghost);
  TakePlayerShots(ghost);
  if (TouchesPlayer(kSpriteGhost, 0, ghost.x - 14, ghost.y - 16)) HP -= 1;
  SetAlphaMode(0);
  DrawSpriteFrame(kSpriteGhost, Int(ghost.animFrame), Int(ghost.x - 14), Int(ghost.y - 16));
}

}  // namespace

double subUpdateShots() {
  if (MouseButton1 != 0 && MagicCooldown == 0 && Combining == 0) FireShot();
  SetAlphaMode(0.75);
  for (int i = 0; i <= Int(MagicCount) - 1; ++i) {
    Shot& shot = Shots(i);
    if (shot.direction == -1) continue;
    shot.x += StepX(shot.direction, MagicSpeed);
    shot.y += StepY(shot.direction, MagicSpeed);
    DrawSprite(kSpriteShot, Int(shot.x), Int(shot.y));
    if (ShotLeftScreen(shot) || subHitsObstacle(shot.x, shot.y, kSpriteShot, 0) != 0) shot.direction = -1;
  }
  SetAlphaMode(0);
  MagicCooldown = MagicCooldown >= 1 ? MagicCooldown - 1 : 0;
  return 0;
}

double subUpdateGhosts() {
  for (int i = 0; i <= Int(GhostCount) - 1; ++i) {
    Ghost& ghost = Ghosts(i);
    if (ghost.hitPoints <= 0)
      UpdateGem(ghost);
    else
      UpdateLivingGhost(ghost);
  }
  SetAlphaMode(0);
  return 0;
}

double subSpawnGhosts() {
  GhostCount = RandomInt(10);
  Ghosts.Redim(Int(GhostCount));
  for (int i = 0; i <= Int(GhostCount) - 1; ++i) {
    // the draws in this order: x, y, animation frame and countdown, shot countdown
    Ghost& ghost = Ghosts(i);
    ghost.x = RandomInt(639);
    ghost.y = RandomInt(479);
    ghost.hitPoints = 5;
    ghost.decisionCountdown = 1;
    ghost.animFrame = RandomInt(1);
    ghost.animCountdown = RandomInt(14) + 1;
    ghost.shotX = kParked;
    ghost.shotY = kParked;
    ghost.shotCountdown = RandomInt(89) + 1;
  }
  return 0;
}
