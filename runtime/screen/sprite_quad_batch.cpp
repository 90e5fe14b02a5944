// The sprite quad batch: corners gathered in the order a single GL_QUADS draw
// would send them, drawn from a client array with the caller's client state kept.
#include "runtime/screen/sprite_quad_batch.h"

#include <GL/gl.h>

#include "runtime/values/grow_array.h"

namespace {

struct QuadCorner {
  float x, y, u, v;
};

// A flush every few thousand quads keeps the block small; a frame of the game
// draws about 5,000 quads, mostly of one texture.
constexpr int kMostQueuedQuads = 4096;

GrowArray<QuadCorner> queued{1024, 4096};

}  // namespace

void QueueSpriteQuad(int x, int y, int w, int h, float uL, float uR, float vB, float vT) {
  if (queued.count >= kMostQueuedQuads * 4) FlushSpriteQuads();
  const float left = static_cast<float>(x), top = static_cast<float>(y);
  const float right = static_cast<float>(x + w), bottom = static_cast<float>(y + h);
  const QuadCorner corners[4] = {{right, top, uR, vT}, {left, top, uL, vT}, {left, bottom, uL, vB}, {right, bottom, uR, vB}};
  if (!queued.Reserve(int64_t{queued.count} + 4)) {
    // no memory for the batch: this quad goes alone, after the ones gathered
    FlushSpriteQuads();
    glBegin(GL_QUADS);
    for (const QuadCorner& corner : corners) {
      glTexCoord2f(corner.u, corner.v);
      glVertex2f(corner.x, corner.y);
    }
    glEnd();
    return;
  }
  for (const QuadCorner& corner : corners) queued.data[queued.count++] = corner;
}

void FlushSpriteQuads() {
  if (queued.count == 0) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(QuadCorner), &queued.data[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(QuadCorner), &queued.data[0].u);
  glDrawArrays(GL_QUADS, 0, queued.count);
  glPopClientAttrib();
  queued.count = 0;
}

void ForgetSpriteQuads() { queued.count = 0; }
