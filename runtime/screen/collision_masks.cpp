// Pixel-exact collision of sprites and animation frames: the bounding rectangles
// first, then the alpha of both pictures over their overlap, read from a mask per
// sprite slot that is built from the texture once and kept until the slot changes.
#include <algorithm>
#include <cstdint>

#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/sprite_table.h"
#include "runtime/screen/texture_upload.h"

namespace {

constexpr int kMinimumMaskBytes = 64;

// A sprite's mask placed on the screen with its picture's top-left corner at (x, y).
struct PlacedMask {
  const uint8_t* texels;
  int64_t x;
  int64_t y;
  int64_t width;    // columns that exist in both picture and mask
  int64_t height;   // the picture's height: its top row is mask row height - 1
  int64_t lowestRow;  // the first picture row (from the top) that the mask holds
  int64_t stride;

  // Solid when the texel under screen pixel (px, py) has a non-zero alpha; any
  // pixel outside the picture (or the mask) is not.
  bool Solid(int64_t px, int64_t py) const {
    const int64_t column = px - x;
    const int64_t row = py - y;
    if (column < 0 || column >= width || row < lowestRow || row >= height) return false;
    return texels[(height - 1 - row) * stride + column] != 0;
  }
};

PlacedMask Place(const SpriteRecord& sprite, const uint8_t* mask, int64_t x, int64_t y) {
  PlacedMask placed{};
  placed.texels = mask;
  placed.x = x;
  placed.y = y;
  placed.stride = std::max<int64_t>(sprite.texWidth, 0);
  placed.width = std::min<int64_t>(sprite.width, placed.stride);
  placed.height = sprite.height;
  // a picture taller than its texture has its upper rows cut off
  placed.lowestRow = std::max<int64_t>(0, static_cast<int64_t>(sprite.height) - std::max<int16_t>(sprite.texHeight, 0));
  return placed;
}

// The mask test over [left, right) x [top, bottom): the centre first, then a
// coarse lattice of every second pixel, then the three lattices between, so that
// overlaps of large solid areas are found after few samples.
uint8_t MasksOverlap(const PlacedMask& a, const PlacedMask& b, int64_t left, int64_t top, int64_t right,
                     int64_t bottom) {
  if (left >= right || top >= bottom) return 0;
  const int64_t centreX = left + (right - left) / 2;
  const int64_t centreY = top + (bottom - top) / 2;
  if (a.Solid(centreX, centreY) && b.Solid(centreX, centreY)) return 1;
  constexpr int kPasses[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& pass : kPasses)
    for (int64_t py = top + pass[1]; py < bottom; py += 2)
      for (int64_t px = left + pass[0]; px < right; px += 2)
        if (a.Solid(px, py) && b.Solid(px, py)) return 1;
  return 0;
}


}  // namespace

void SpriteTable::BuildMask(int id) {
  FlushSpriteQuads();
  if (!IsSpriteSlot(id) || masks_[id]) return;
  const SpriteRecord& sprite = records_[id];
  // a free slot has no picture to read: it never collides
  if (sprite.width <= 0 || sprite.height <= 0 || sprite.texture == 0 || sprite.texWidth <= 0 ||
      sprite.texHeight <= 0)
    return;
  const int64_t bytes = std::max<int64_t>(int64_t{sprite.texWidth} * sprite.texHeight, kMinimumMaskBytes);
  uint8_t* mask = new uint8_t[bytes]();
  // the mask keeps the record's layout, which every test indexes by
  ReadTextureAlpha(sprite.texture, sprite.texWidth, sprite.texHeight, mask);
  masks_[id] = mask;
}

uint8_t SpriteTable::SpritesCollide(int id1, int id2, int x1, int y1, int x2, int y2) {
  if (!IsSpriteSlot(id1) || !IsSpriteSlot(id2)) return 0;
  const SpriteRecord& a = records_[id1];
  const SpriteRecord& b = records_[id2];
  const int64_t left = std::max<int64_t>(x1, x2);
  const int64_t right = std::min<int64_t>(int64_t{x1} + a.width, int64_t{x2} + b.width);
  const int64_t top = std::max<int64_t>(y1, y2);
  const int64_t bottom = std::min<int64_t>(int64_t{y1} + a.height, int64_t{y2} + b.height);
  // rectangles that only touch have no pixel in common
  if (left >= right || top >= bottom) return 0;
  return PixelCollision(id1, x1, y1, id2, x2, y2, left, top, right, bottom);
}

uint8_t SpriteTable::FrameCollision(int id1, int frame1, int x1, int y1, int id2, int frame2, int x2, int y2) {
  if (!IsSpriteSlot(id1) || !IsSpriteSlot(id2)) return 0;
  // the frame's rectangle inside its picture: frames count row by row over the
  // grid; a frame wider than the picture makes a grid of one column
  struct FrameRect {
    int64_t width, height, offsetX, offsetY;
  };
  auto frameRect = [](const SpriteRecord& sprite, int frame) {
    if (sprite.frameWidth == 0) return FrameRect{sprite.width, sprite.height, 0, 0};
    const int64_t fw = sprite.frameWidth;
    const int64_t fh = sprite.frameHeight;
    int64_t columns = sprite.width / fw;
    if (columns == 0) columns = 1;
    return FrameRect{fw, fh, (frame % columns) * fw, (frame / columns) * fh};
  };
  const FrameRect a = frameRect(records_[id1], frame1);
  const FrameRect b = frameRect(records_[id2], frame2);
  const int64_t left = std::max<int64_t>(x1, x2);
  const int64_t right = std::min(x1 + a.width, x2 + b.width);
  const int64_t top = std::max<int64_t>(y1, y2);
  const int64_t bottom = std::min(y1 + a.height, y2 + b.height);
  if (left >= right || top >= bottom) return 0;
  // each picture is placed so that its frame lies at the given position
  return PixelCollision(id1, x1 - a.offsetX, y1 - a.offsetY, id2, x2 - b.offsetX, y2 - b.offsetY, left, top, right,
                        bottom);
}

uint8_t SpriteTable::PixelCollision(int id1, int64_t x1, int64_t y1, int id2, int64_t x2, int64_t y2,
                                    int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (!IsSpriteSlot(id1) || !IsSpriteSlot(id2) || left >= right || top >= bottom) return 0;
  BuildMask(id1);
  BuildMask(id2);
  const uint8_t* mask1 = masks_[id1];
  const uint8_t* mask2 = masks_[id2];
  if (!mask1 || !mask2) return 0;
  return MasksOverlap(Place(records_[id1], mask1, x1, y1), Place(records_[id2], mask2, x2, y2), left, top, right,
                      bottom);
}
