// The hero's step each frame: hit points regained, W A S D turned into one of
// eight directions and a walking frame, the step undone against obstacles and
// NPCs by one body (his figure's rectangle) whatever frame he shows, and the
// change to the neighbouring map at the screen edges.
#include "game/player.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/globals.h"
#include "game/map_drawing.h"
#include "game/map_files.h"
#include "runtime/devices/commands.h"
#include "runtime/files/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kCharacterSprite = 2;
// The last places a hero stands on one screen; past them the next map begins.
constexpr double kRightmostX = 623;
constexpr double kLowestY = 463;

struct Heading {
  int keyCode;  // A 1, D 10, W 100, S 1000, summed
  double direction;
  double walkBase;
};
const Heading kHeadings[] = {
    {1, 360, 0}, {10, 180, 5}, {100, 90, 10}, {1000, 270, 15},
    {101, 45, 0}, {110, 135, 5}, {1010, 225, 5}, {1001, 315, 0},
};

int HeldKeys() {
  int code = 0;
  // A wins over D and W over S
  if (KeyDown(scan::kA) != 0) {
    code += 1;
  } else if (KeyDown(scan::kD) != 0) {
    code += 10;
  }
  if (KeyDown(scan::kW) != 0) {
    code += 100;
  } else if (KeyDown(scan::kS) != 0) {
    code += 1000;
  }
  return code;
}

const Heading* HeadingOf(int keyCode) {
  for (const Heading& heading : kHeadings)
    if (heading.keyCode == keyCode) return &heading;
  return nullptr;
}

void SetPlayerCells() {
  PlayerCellX = TruncToInt((PlayerX + 13) * 0.0625);
  PlayerCellY = TruncToInt((PlayerY + 8) * 0.0625);
}

void StepBack() {
  PlayerX = PrevPlayerX;
  PlayerY = PrevPlayerY;
  SetPlayerCells();
}

// --- the hero's body ---
// Obstacles and NPCs stop one body whatever frame he shows: the rectangle that
// holds the standing and walking frames of all four facings, filled. Not the
// frame he shows: those differ by a pixel or two (a swinging arm, the broad
// back), so a hero stopped at a wall by a narrow frame overlapped it once he
// turned, and every step along the wall was undone. Not their outline either:
// its head is half as wide as its shoulders, and walking up into the market
// table it slipped between two legs, where every step aside caught a leg and
// only stepping back moved him. Nothing narrower than the rectangle can take
// it in. The casting frames' outstretched hand is left out of the body.
constexpr int kFrameWidth = 26, kFrameHeight = 16;
constexpr int kBodyFrames = 20;
bool heroBodyMade = false;

struct Outline {
  int sprite, frame;
};
Outline HeroOutline() {
  return heroBodyMade ? Outline{kSpriteHeroBody, 0} : Outline{kCharacterSprite, TruncToInt(PlayerFrame)};
}

// Whether the hero at (x, y) overlaps an obstacle in any cell his body covers.
bool HitsObstacleAt(double x, double y) {
  const Outline hero = HeroOutline();
  return FrameHitsObstacles(x, y, hero.sprite, hero.frame, kFrameWidth, kFrameHeight);
}

bool HitsNpcAt(double x, double y) {
  const Outline hero = HeroOutline();
  for (int i = 0; i <= TruncToInt(NpcCount) - 1; ++i) {
    const NpcRecord& npc = NPC(i);
    if (FrameCollision(hero.sprite, hero.frame, TruncToInt(x), TruncToInt(y), TruncToInt(npc.scriptNo),
                       TruncToInt(npc.frame), TruncToInt(npc.x), TruncToInt(npc.y)) != 0) {
      return true;
    }
  }
  return false;
}

// Walking into an obstacle or an NPC undoes the whole step, whatever the hero
// overlapped before it, so that nothing can carry him through a wall.
void BlockStep() {
  if (HitsObstacleAt(PlayerX, PlayerY)) StepBack();
  if (HitsNpcAt(PlayerX, PlayerY)) StepBack();
}

// --- arrival ---
// A hero put down by a map load (map change, respawn, loaded or new game) may
// stand in a wall or an NPC, and the strict step rule would hold him there for
// ever. Before his first step after such an arrival he is moved to the nearest
// clear place on the screen; a clear arrival is left alone.
// Far enough to leave a house wall or an NPC; no arrival lies deeper.
constexpr int kArrivalSearch = 48;

bool ClearForHeroAt(double x, double y) { return !HitsObstacleAt(x, y) && !HitsNpcAt(x, y); }

// Rings of growing distance around the arrival, each walked in a fixed order,
// so the same arrival always ends in the same place.
void MoveHeroClearOfArrival() {
  if (ClearForHeroAt(PlayerX, PlayerY)) return;
  for (int r = 1; r <= kArrivalSearch; ++r) {
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        if (dx != -r && dx != r && dy != -r && dy != r) continue;
        const double x = PlayerX + dx, y = PlayerY + dy;
        if (x < 0 || x > kRightmostX || y < 0 || y > kLowestY) continue;
        if (ClearForHeroAt(x, y)) {
          PlayerX = x;
          PlayerY = y;
          SetPlayerCells();
          return;
        }
      }
    }
  }
}

void ChangeMap(double dx, double dy) {
  if (SaveOnLeave != 0) subSaveMap(0);
  MapX += dx;
  MapY += dy;
  subLoadMap();
}

}  // namespace

void MakeHeroBody() {
  heroBodyMade = false;
  int width = 0, height = 0;
  GetSpriteSizeInt(kCharacterSprite, &width, &height);
  const int columns = width / kFrameWidth;
  RtArray<int> strip;
  if (columns < 1 || height < kFrameHeight * ((kBodyFrames - 1) / columns + 1) ||
      SpriteToIntArray(strip, kCharacterSprite) == 0 || strip.Extent(0) != width * height) {
    AppendErrorLog(("can't make the hero's body from Media/GFX/Character.png (" + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels, 20 frames of 26 x 16 needed): walls and NPCs stop the "
                    "frame he shows\n").c_str());
    return;
  }
  int left = kFrameWidth, right = -1, top = kFrameHeight, bottom = -1;
  for (int frame = 0; frame < kBodyFrames; ++frame) {
    const int frameLeft = frame % columns * kFrameWidth, frameTop = frame / columns * kFrameHeight;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        const uint32_t pixel = static_cast<uint32_t>(strip((frameTop + y) * width + frameLeft + x));
        if (pixel >> 24 == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  RtArray<int> body;
  body.DimExact(kFrameWidth * kFrameHeight);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) body(y * kFrameWidth + x) = -1;  // opaque white
  heroBodyMade = right >= 0 && SpriteFromIntArray(body, kSpriteHeroBody, kFrameWidth, kFrameHeight) != 0;
  if (!heroBodyMade) {
    AppendErrorLog("can't make the hero's body: walls and NPCs stop the frame he shows\n");
  }
}

double subMovePlayer() {
  MovePlayerByKeys(HeldKeys());
  return 0;
}

void MovePlayerByKeys(int keyCode) {
  if (TakeHeroArrival()) MoveHeroClearOfArrival();
  HP += HPRegen;
  if (HP > MaxHP) HP = MaxHP;

  const Heading* heading = HeadingOf(keyCode);
  if (heading) {
    WalkBase = heading->walkBase;
    PlayerFrame = WalkBase + WalkCycle(TruncToInt(WalkPhase));
  } else {
    WalkPhase = 0;
    PlayerFrame = WalkBase;
  }
  if (MouseButton1 != 0 && Combining == 0) PlayerFrame += 20;

  PrevPlayerX = PlayerX;
  PrevPlayerY = PlayerY;
  if (heading) {
    PlayerX += CosDegrees(heading->direction - 180) * Speed;
    PlayerY += SinDegrees(heading->direction - 180) * Speed;
  }
  SetPlayerCells();
  BlockStep();

  if (PlayerX < 0) {
    ChangeMap(-1, 0);
    PlayerX = kRightmostX;
  }
  if (PlayerX > kRightmostX) {
    ChangeMap(1, 0);
    PlayerX = 0;
  }
  if (PlayerY < 0) {
    ChangeMap(0, -1);
    PlayerY = kLowestY;
  }
  if (PlayerY > kLowestY) {
    ChangeMap(0, 1);
    PlayerY = 0;
  }

  if (WalkPhase + 0.4 > 7) {
    WalkPhase = 0;
  } else {
    WalkPhase += 0.4;
  }
}
