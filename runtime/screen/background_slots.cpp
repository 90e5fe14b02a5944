// Background slots: screen-sized pictures held as grids of texture tiles.
#include <GL/gl.h>

#include <cstring>

#include "runtime/screen/opengl_prismel.h"

void OpenGLPrismel::FreeBackgroundSlot(int slot) {
  if (slot < 0 || slot >= kBackgroundSlotCount) return;
  BackgroundSlot& background = backgrounds[slot];
  // the counts are signed bytes: 0 or below frees nothing
  for (int r = 0; r < background.rows; ++r)
    for (int c = 0; c < background.columns; ++c) {
      GLuint& texture = background.texture[r * 8 + c];
      if (texture != 0) glDeleteTextures(1, &texture);
    }
  std::memset(&background, 0, sizeof background);
}
