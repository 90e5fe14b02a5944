// The quads a frame sends to GL, caught at glDrawArrays (the bench links with
// --wrap=glDrawArrays, so every call of the program passes through here) with
// the state they are drawn in; and the bare limit for them: the ones that put
// pixels on the screen, over one texture holding every texture they use, with
// one blend function for all, in one draw.
//
// One blend function serves every quad because the shared texture holds its
// texels premultiplied by their alpha and each quad's colour carries its
// blending: drawn with (GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
//   blending off        colour (r, g, b, 1)       gives texel              where its alpha is 1
//   (SRC_ALPHA, ONE)    colour (r a, g a, b a, 0)  gives dst + texel a     (added)
//   (SRC_ALPHA, 1 - SRC_ALPHA) colour (r a, g a, b a, a) gives the mix
// which is what the game's alpha test and blend modes give for texels of alpha
// 0 or 1, the texels the game's pictures are made of. An untextured quad takes
// a white texel of the shared texture.
#pragma once
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "bench/bare_gl_frames.h"

namespace barebench {

struct QuadCorner {
  float x, y, u, v;
};

// One quad as the frame sent it: corners in GL_QUADS order and its state.
struct SentQuad {
  GLuint texture = 0;  // on unit 0; 0 = untextured
  QuadCorner corner[4];
  float colour[4] = {1, 1, 1, 1};  // the current colour
  bool blend = false;
  GLint blendSource = GL_ONE, blendDestination = GL_ZERO;
  bool alphaTest = false;
  float alphaReference = 0;
};

// What a capture saw that it cannot replay: draws with a colour array, from a
// buffer object or of another primitive.
struct SentQuads {
  std::vector<SentQuad> quads;
  int draws = 0;
  int unreadDraws = 0;
};

// Set while a frame is caught; null otherwise.
inline SentQuads*& Capture() {
  static SentQuads* capture = nullptr;
  return capture;
}

inline bool ReadCorners(GLint first, GLsizei count, std::vector<QuadCorner>& corners) {
  GLint size = 0, type = 0, stride = 0, texSize = 0, texType = 0, texStride = 0, buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  if (buffer != 0 || !glIsEnabled(GL_VERTEX_ARRAY) || glIsEnabled(GL_COLOR_ARRAY)) return false;
  glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
  glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &type);
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
  GLvoid* positions = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &positions);
  const bool textured = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
  GLvoid* texcoords = nullptr;
  if (textured) {
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &texSize);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_TYPE, &texType);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &texStride);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &texcoords);
  }
  if (type != GL_FLOAT || size < 2 || !positions || (textured && (texType != GL_FLOAT || texSize < 2 || !texcoords)))
    return false;
  const size_t step = stride ? static_cast<size_t>(stride) : sizeof(float) * static_cast<size_t>(size);
  const size_t texStep = texStride ? static_cast<size_t>(texStride) : sizeof(float) * static_cast<size_t>(texSize);
  corners.clear();
  for (GLsizei i = first; i < first + count; ++i) {
    const float* p = reinterpret_cast<const float*>(static_cast<const char*>(positions) + step * i);
    QuadCorner c{p[0], p[1], 0, 0};
    if (textured) {
      const float* t = reinterpret_cast<const float*>(static_cast<const char*>(texcoords) + texStep * i);
      c.u = t[0];
      c.v = t[1];
    }
    corners.push_back(c);
  }
  return true;
}

// Called for every glDrawArrays while a capture is set, before the draw.
inline void CaptureDraw(GLenum mode, GLint first, GLsizei count) {
  SentQuads& capture = *Capture();
  ++capture.draws;
  static std::vector<QuadCorner> corners;
  if (!ReadCorners(first, count, corners)) {
    ++capture.unreadDraws;
    return;
  }
  SentQuad state;
  GLint texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  state.texture = glIsEnabled(GL_TEXTURE_2D) && glIsEnabled(GL_TEXTURE_COORD_ARRAY) ? static_cast<GLuint>(texture) : 0;
  glGetFloatv(GL_CURRENT_COLOR, state.colour);
  state.blend = glIsEnabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_SRC, &state.blendSource);
  glGetIntegerv(GL_BLEND_DST, &state.blendDestination);
  state.alphaTest = glIsEnabled(GL_ALPHA_TEST);
  glGetFloatv(GL_ALPHA_TEST_REF, &state.alphaReference);
  // each run of four corners is one quad: as GL_QUADS, as the fan of a
  // rectangle, or as a glyph of a text strip (left bottom, left top, right
  // bottom, right top; the triangles between glyphs have no area)
  const size_t quads = corners.size() / 4;
  if (mode == GL_TRIANGLE_STRIP && corners.size() % 4 != 0) {
    ++capture.unreadDraws;
    return;
  }
  if (mode != GL_QUADS && mode != GL_TRIANGLE_STRIP && !(mode == GL_TRIANGLE_FAN && corners.size() == 4)) {
    ++capture.unreadDraws;
    return;
  }
  for (size_t q = 0; q < quads; ++q) {
    SentQuad quad = state;
    const QuadCorner* c = &corners[q * 4];
    if (mode == GL_TRIANGLE_STRIP) {
      quad.corner[0] = c[0];
      quad.corner[1] = c[1];
      quad.corner[2] = c[3];
      quad.corner[3] = c[2];
    } else {
      std::copy(c, c + 4, quad.corner);
    }
    capture.quads.push_back(quad);
  }
}

// --- the bare limit ---

// A corner of the one-draw form: position and place in the shared texture as
// floats, its colour as bytes (20 bytes).
struct VisibleCorner {
  float x, y, u, v;
  uint8_t colour[4];
};

// The visible quads over one premultiplied texture.
struct VisibleFrame {
  GLuint texture = 0;
  std::vector<VisibleCorner> corners;
  int quads = 0;
  int unsupported = 0;  // sent with a blend function the one-draw form cannot give
};

// The colour a quad's corners carry in the one-draw form (see the top); false
// for a blend function it cannot stand for.
inline bool OneDrawColour(const SentQuad& quad, float out[4]) {
  const float* c = quad.colour;
  if (!quad.blend) {
    out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 1;
    return true;
  }
  if (quad.blendSource != GL_SRC_ALPHA) return false;
  out[0] = c[0] * c[3], out[1] = c[1] * c[3], out[2] = c[2] * c[3];
  if (quad.blendDestination == GL_ONE) {
    out[3] = 0;
    return true;
  }
  if (quad.blendDestination == GL_ONE_MINUS_SRC_ALPHA) {
    out[3] = c[3];
    return true;
  }
  return false;
}

// The quads of sent that put a pixel on a width x height screen, over one
// texture read back from every texture they use.
inline VisibleFrame VisibleFrameOf(const std::vector<SentQuad>& sent, int width, int height) {
  std::vector<GLuint> textures;
  for (const SentQuad& quad : sent) textures.push_back(quad.texture);
  const PackedTextures packed = PackTextures(textures, 1, true);
  const int side = packed.width, tall = packed.height;

  VisibleFrame frame;
  for (const SentQuad& quad : sent) {
    float colour[4];
    if (!OneDrawColour(quad, colour)) {
      ++frame.unsupported;
      continue;
    }
    const PackedPlace& place = packed.places.at(quad.texture);
    float left = quad.corner[0].x, right = left, top = quad.corner[0].y, bottom = top;
    float uLow = quad.corner[0].u, uHigh = uLow, vLow = quad.corner[0].v, vHigh = vLow;
    for (const QuadCorner& c : quad.corner) {
      left = std::min(left, c.x), right = std::max(right, c.x);
      top = std::min(top, c.y), bottom = std::max(bottom, c.y);
      uLow = std::min(uLow, c.u), uHigh = std::max(uHigh, c.u);
      vLow = std::min(vLow, c.v), vHigh = std::max(vHigh, c.v);
    }
    // off the screen, or too faint for the alpha test
    if (right <= 0 || bottom <= 0 || left >= width || top >= height) continue;
    const float quadAlpha = quad.blend ? quad.colour[3] : 1.0f;
    if (quad.alphaTest && quadAlpha <= quad.alphaReference) continue;
    // no texel of the quad's rectangle passes the alpha test
    if (quad.texture != 0) {
      const int c0 = std::max(0, static_cast<int>(std::floor(uLow * place.width)));
      const int c1 = std::min(place.width, static_cast<int>(std::ceil(uHigh * place.width)));
      const int r0 = std::max(0, static_cast<int>(std::floor(vLow * place.height)));
      const int r1 = std::min(place.height, static_cast<int>(std::ceil(vHigh * place.height)));
      const float reference = quad.alphaTest ? quad.alphaReference / quadAlpha : 0.0f;
      bool anyTexel = false;
      for (int r = r0; r < r1 && !anyTexel; ++r)
        for (int c = c0; c < c1 && !anyTexel; ++c)
          anyTexel = place.pixels[(static_cast<size_t>(r) * place.width + c) * 4 + 3] > reference * 255.0f;
      if (!anyTexel) continue;
    }
    for (const QuadCorner& c : quad.corner) {
      const float u = quad.texture != 0 ? c.u : 0.5f, v = quad.texture != 0 ? c.v : 0.5f;
      VisibleCorner corner{c.x, c.y, (place.x + u * place.width) / side, (place.y + v * place.height) / tall, {}};
      for (int k = 0; k < 4; ++k)
        corner.colour[k] = static_cast<uint8_t>(std::lround(std::clamp(colour[k], 0.0f, 1.0f) * 255.0f));
      frame.corners.push_back(corner);
    }
    ++frame.quads;
  }

  frame.texture = PackedTexture(packed, GL_LINEAR);
  return frame;
}

// The frame in one draw: the corners gathered into one array each time, as a
// program whose sprites move would, one bind, one blend function, one draw.
inline void DrawVisibleFrame(const VisibleFrame& frame) {
  static std::vector<VisibleCorner> corners;
  corners.assign(frame.corners.begin(), frame.corners.end());
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, frame.texture);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(VisibleCorner), &corners[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(VisibleCorner), &corners[0].u);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(VisibleCorner), corners[0].colour);
  glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(corners.size()));
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace barebench
