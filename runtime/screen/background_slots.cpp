// Background slots: screen-sized pictures held as grids of up to 8 x 8 square
// texture tiles, and freeing them. Loading, grabbing and drawing them is
// background_drawing.cpp.
#include "runtime/screen/background_slots.h"

#include <GL/gl.h>

#include <cstring>

#include "runtime/screen/sprite_quad_batch.h"

void BackgroundSlots::Free(int slot) {
  FlushSpriteQuads();
  if (!IsBackgroundSlot(slot)) return;
  BackgroundSlot& background = slots[slot];
  // the counts are signed bytes: 0 or below frees nothing
  for (int r = 0; r < background.rows; ++r)
    for (int c = 0; c < background.columns; ++c) {
      GLuint& texture = background.texture[r * kBackgroundGridSide + c];
      if (texture != 0) glDeleteTextures(1, &texture);
    }
  std::memset(&background, 0, sizeof background);
}

void BackgroundSlots::FreeAll() {
  for (int slot = 0; slot < kBackgroundSlotCount; ++slot) Free(slot);
}
