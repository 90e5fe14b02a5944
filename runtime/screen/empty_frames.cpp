// Which animation frames of a sprite are fully transparent, so that drawing them
// can be left out (drawing_2d.cpp says when). Read from the texture's alpha once
// per slot and frame size; a change of the slot's pixels drops it.
#include <cstdint>
#include <vector>

#include "runtime/screen/sprite_table.h"
#include "runtime/screen/texture_upload.h"

namespace {

constexpr uint8_t kTexelsEmpty = 1;
constexpr uint8_t kRingEmpty = 2;

// Whether every texel of columns x0..x1, rows y0..y1 (inclusive, each taken
// modulo the texture's size as a repeating texture samples them) is transparent.
bool Transparent(const std::vector<uint8_t>& alpha, int texWidth, int texHeight, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y) {
    const int row = (y % texHeight + texHeight) % texHeight;
    for (int x = x0; x <= x1; ++x)
      if (alpha[static_cast<size_t>(row) * texWidth + (x % texWidth + texWidth) % texWidth] != 0) return false;
  }
  return true;
}

}  // namespace

void SpriteTable::DropEmptyFrames(int n) {
  if (IsSpriteSlot(n)) emptyFrames_[n].reset();
}

bool SpriteTable::FrameIsEmpty(int n, int frame, bool withRing) {
  if (!IsSpriteSlot(n) || frame < 0) return false;
  const SpriteRecord& sprite = records_[n];
  if (sprite.texture == 0 || sprite.frameWidth <= 0 || sprite.frameHeight <= 0 || sprite.texWidth <= 0 ||
      sprite.texHeight <= 0 || sprite.width > sprite.texWidth || sprite.height > sprite.texHeight)
    return false;
  std::unique_ptr<EmptyFrames>& known = emptyFrames_[n];
  if (!known || known->frameWidth != sprite.frameWidth || known->frameHeight != sprite.frameHeight) {
    known = std::make_unique<EmptyFrames>();
    known->frameWidth = sprite.frameWidth;
    known->frameHeight = sprite.frameHeight;
    known->columns = sprite.width / sprite.frameWidth;
    known->rows = sprite.height / sprite.frameHeight;
    std::vector<uint8_t> alpha(static_cast<size_t>(sprite.texWidth) * sprite.texHeight);
    // a texture GL holds at another size than the record's has no frame known empty
    if (!ReadTextureAlpha(sprite.texture, sprite.texWidth, sprite.texHeight, alpha.data()))
      known->columns = known->rows = 0;
    known->flags.assign(static_cast<size_t>(known->columns) * known->rows, 0);
    const int fw = sprite.frameWidth, fh = sprite.frameHeight;
    for (int row = 0; row < known->rows; ++row)
      for (int column = 0; column < known->columns; ++column) {
        // frame rows count from the picture's top, texture rows from its bottom
        const int x0 = column * fw, y0 = sprite.height - fh * (row + 1);
        uint8_t flags = 0;
        if (Transparent(alpha, sprite.texWidth, sprite.texHeight, x0, y0, x0 + fw - 1, y0 + fh - 1)) {
          flags = kTexelsEmpty;
          if (Transparent(alpha, sprite.texWidth, sprite.texHeight, x0 - 1, y0 - 1, x0 + fw, y0 - 1) &&
              Transparent(alpha, sprite.texWidth, sprite.texHeight, x0 - 1, y0 + fh, x0 + fw, y0 + fh) &&
              Transparent(alpha, sprite.texWidth, sprite.texHeight, x0 - 1, y0, x0 - 1, y0 + fh - 1) &&
              Transparent(alpha, sprite.texWidth, sprite.texHeight, x0 + fw, y0, x0 + fw, y0 + fh - 1))
            flags |= kRingEmpty;
        }
        known->flags[static_cast<size_t>(row) * known->columns + column] = flags;
      }
  }
  if (frame >= known->columns * known->rows) return false;
  return (known->flags[static_cast<size_t>(frame)] & (withRing ? kRingEmpty : kTexelsEmpty)) != 0;
}
