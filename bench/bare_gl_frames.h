// The baselines of the frame benchmarks: a list of sprite draws turned into
// textured quads on the screen object's own textures, drawn by plain GL either
// one glBegin/glEnd per quad or one vertex array per run of one texture; or the
// same quads over one texture holding all of those textures, in one draw.
#pragma once
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <map>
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

// The quads over one texture that holds every texture they use side by side
// (read back from the GL, packed in rows), drawn with one bind and one draw.
struct OneDrawFrame {
  GLuint texture = 0;
  std::vector<TexturedQuad> quads;  // their texture rectangles in the shared texture
};

inline int PowerOfTwoAtLeast(int side) {
  int p = 1;
  while (p < side) p *= 2;
  return p;
}

// Textures read back from the GL and packed in rows, tallest first, into one
// picture whose sides are powers of two, at least leastWidth wide. Texture 0
// stands for a small white picture (for untextured quads); premultiplied: the
// colours are stored times their alpha.
struct PackedPlace {
  int width = 0, height = 0, x = 0, y = 0;
  std::vector<uint8_t> pixels;
};
struct PackedTextures {
  std::map<GLuint, PackedPlace> places;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline PackedTextures PackTextures(const std::vector<GLuint>& textures, int leastWidth, bool premultiplied) {
  PackedTextures packed;
  int widest = leastWidth;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (GLuint texture : textures) {
    PackedPlace& place = packed.places[texture];
    if (!place.pixels.empty()) continue;
    if (texture == 0) {
      place.width = place.height = 4;
      place.pixels.assign(4 * 4 * 4, 255);
    } else {
      glBindTexture(GL_TEXTURE_2D, texture);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &place.width);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &place.height);
      place.pixels.resize(static_cast<size_t>(place.width) * place.height * 4);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, place.pixels.data());
    }
    widest = std::max(widest, place.width);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::vector<PackedPlace*> order;
  for (auto& entry : packed.places) order.push_back(&entry.second);
  std::sort(order.begin(), order.end(),
            [](const PackedPlace* a, const PackedPlace* b) { return a->height > b->height; });
  packed.width = PowerOfTwoAtLeast(widest);
  int x = 0, y = 0, rowHeight = 0;
  for (PackedPlace* place : order) {
    if (x + place->width > packed.width) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
    }
    place->x = x;
    place->y = y;
    x += place->width;
    rowHeight = std::max(rowHeight, place->height);
  }
  packed.height = PowerOfTwoAtLeast(y + rowHeight);
  packed.pixels.resize(static_cast<size_t>(packed.width) * packed.height * 4);
  for (const PackedPlace* place : order)
    for (int row = 0; row < place->height; ++row) {
      const uint8_t* from = place->pixels.data() + static_cast<size_t>(row) * place->width * 4;
      uint8_t* to = packed.pixels.data() + (static_cast<size_t>(place->y + row) * packed.width + place->x) * 4;
      std::copy_n(from, place->width * 4, to);
      if (premultiplied)
        for (int column = 0; column < place->width; ++column, to += 4)
          for (int k = 0; k < 3; ++k) to[k] = static_cast<uint8_t>((to[k] * to[3] + 127) / 255);
    }
  return packed;
}

// Makes a texture of the packed picture, clamped at its edges.
inline GLuint PackedTexture(const PackedTextures& packed, GLint filter) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, packed.width, packed.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               packed.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return texture;
}

// filter: GL_NEAREST or GL_LINEAR, as the frame it stands for filters.
inline OneDrawFrame OneDrawFrameOf(const std::vector<TexturedQuad>& quads, GLint filter) {
  std::vector<GLuint> textures;
  for (const TexturedQuad& q : quads) textures.push_back(q.texture);
  PackedTextures packed = PackTextures(textures, 1024, false);
  const int width = packed.width, height = packed.height;
  OneDrawFrame frame;
  frame.texture = PackedTexture(packed, filter);
  for (TexturedQuad q : quads) {
    const PackedPlace& place = packed.places[q.texture];
    auto u = [&](float value) { return (place.x + value * place.width) / width; };
    auto v = [&](float value) { return (place.y + value * place.height) / height; };
    q.texture = frame.texture;
    q.uL = u(q.uL);
    q.uR = u(q.uR);
    q.vB = v(q.vB);
    q.vT = v(q.vT);
    frame.quads.push_back(q);
  }
  return frame;
}

// The corners gathered into one vertex array each frame, as a program whose
// sprites move would, then one glDrawArrays.
inline void DrawOneDraw(const OneDrawFrame& frame) { DrawBatched(frame.quads); }

}  // namespace barebench
