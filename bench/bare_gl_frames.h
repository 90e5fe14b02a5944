// The baselines of the frame benchmarks: a list of sprite draws turned into
// textured quads on the screen object's own textures, drawn by plain GL either
// one glBegin/glEnd per quad or one vertex array per run of one texture.
#pragma once
#include <GL/gl.h>

#include <vector>

#include "runtime/screen/opengl_prismel.h"

namespace barebench {

// One draw of a frame: slot, animation frame (-1: the whole sprite), top left.
struct Draw {
  int slot, frame, x, y;
};

struct TexturedQuad {
  GLuint texture;
  float left, top, right, bottom;
  float uL, vB, uR, vT;
};

// The quad the screen object would draw for d, with the same texture rectangle.
inline TexturedQuad QuadOf(const OpenGLPrismel& screen, const Draw& d) {
  const SpriteRecord& s = screen.sprites[d.slot];
  TexturedQuad q{s.texture, static_cast<float>(d.x), static_cast<float>(d.y), 0, 0, 0, 0, s.uExtent, s.vExtent};
  int w = s.width, h = s.height;
  if (d.frame >= 0 && s.frameWidth > 0 && s.frameHeight > 0) {
    const int cols = s.width / s.frameWidth;
    const int row = cols > 0 ? d.frame / cols : 0, col = cols > 0 ? d.frame % cols : d.frame;
    const float fu = static_cast<float>(s.frameWidth) / s.texWidth;
    q.uL = col * fu;
    q.uR = q.uL + fu;
    q.vB = static_cast<float>(s.height - s.frameHeight * (row + 1)) / s.texHeight;
    q.vT = q.vB + static_cast<float>(s.frameHeight) / s.texHeight;
    w = s.frameWidth;
    h = s.frameHeight;
  }
  q.right = q.left + w;
  q.bottom = q.top + h;
  return q;
}

inline std::vector<TexturedQuad> QuadsOf(const OpenGLPrismel& screen, const std::vector<Draw>& draws) {
  std::vector<TexturedQuad> quads;
  quads.reserve(draws.size());
  for (const Draw& d : draws) quads.push_back(QuadOf(screen, d));
  return quads;
}

// The 2D state both baselines draw in: textures, alpha test, no blending.
inline void BeginBareFrame() {
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
}

// One glBegin/glEnd per quad; a texture is bound when it changes.
inline void DrawImmediate(const std::vector<TexturedQuad>& quads) {
  GLuint bound = 0;
  for (const TexturedQuad& q : quads) {
    if (q.texture != bound) {
      glBindTexture(GL_TEXTURE_2D, q.texture);
      bound = q.texture;
    }
    glBegin(GL_QUADS);
    glTexCoord2f(q.uR, q.vT);
    glVertex2f(q.right, q.top);
    glTexCoord2f(q.uL, q.vT);
    glVertex2f(q.left, q.top);
    glTexCoord2f(q.uL, q.vB);
    glVertex2f(q.left, q.bottom);
    glTexCoord2f(q.uR, q.vB);
    glVertex2f(q.right, q.bottom);
    glEnd();
  }
}

// Each run of quads of one texture as one vertex array and one glDrawArrays.
inline void DrawBatched(const std::vector<TexturedQuad>& quads) {
  static std::vector<float> vertices;  // x, y, u, v per corner
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  size_t i = 0;
  while (i < quads.size()) {
    const GLuint texture = quads[i].texture;
    vertices.clear();
    for (; i < quads.size() && quads[i].texture == texture; ++i) {
      const TexturedQuad& q = quads[i];
      const float corners[16] = {q.right, q.top,    q.uR, q.vT, q.left,  q.top,    q.uL, q.vT,
                                 q.left,  q.bottom, q.uL, q.vB, q.right, q.bottom, q.uR, q.vB};
      vertices.insert(vertices.end(), corners, corners + 16);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data() + 2);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 4));
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace barebench
