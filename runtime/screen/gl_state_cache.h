// The one process-wide cache of GL capability switches. Every glEnable/glDisable
// of these capabilities by the screen code and the 3D engine goes through
// SwitchGlCapability, so a capability already in the wanted state costs no GL
// call. The frame's render-state reset marks every slot unknown. Texturing is
// not here: the sprite texture binder switches it itself.
#pragma once
#include <GL/gl.h>

#include <cstdint>

#include "runtime/screen/sprite_quad_batch.h"

// Cache slots; the numbers are fixed (2-5 and 16 have no capability).
enum class GlSlot : uint8_t {
  kBlend = 0,
  kAlphaTest = 1,
  kColorMaterial = 6,
  kCullFace = 7,
  kLighting = 8,
  kStencilTest = 9,
  kDepthTest = 10,
  kFog = 11,
  kDither = 12,
  kLineSmooth = 13,
  kPointSmooth = 14,
  kNormalize = 15,
  kPolygonSmooth = 17,
  kPolygonOffsetPoint = 18,
  kAutoNormal = 19,
  kTextureGenS = 20,  // sphere mapping of the 3D engine
  kTextureGenT = 21,
};

struct GlStateCache {
  static constexpr int kSlotCount = 22;
  // The next switch of an unknown slot always reaches GL.
  static constexpr uint32_t kUnknown = 0x7F7F7F7F;

  uint32_t entries[kSlotCount] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                  kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                  kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                  kUnknown, kUnknown, kUnknown, kUnknown};

  void Invalidate() {
    for (uint32_t& entry : entries) entry = kUnknown;
  }
};

// Belongs to the one GL context; main thread only, no lock.
extern GlStateCache glStateCache;

// The GL capability of each slot; 0 for the slots without one.
inline constexpr GLenum kGlSlotCapabilities[GlStateCache::kSlotCount] = {
    GL_BLEND,        GL_ALPHA_TEST,      0,                       0,
    0,               0,                  GL_COLOR_MATERIAL,       GL_CULL_FACE,
    GL_LIGHTING,     GL_STENCIL_TEST,    GL_DEPTH_TEST,           GL_FOG,
    GL_DITHER,       GL_LINE_SMOOTH,     GL_POINT_SMOOTH,         GL_NORMALIZE,
    0,               GL_POLYGON_SMOOTH,  GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL,
    GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T};

// The GL capability of a slot number; 0 for a slot without one or out of range.
constexpr GLenum GlSlotCapability(int slot) {
  return slot >= 0 && slot < GlStateCache::kSlotCount ? kGlSlotCapabilities[slot] : 0;
}

// The cached switch: calls glEnable or glDisable only when the slot's cached
// state differs from the one asked for. Code that wants to restore a state it
// found asks glIsEnabled itself, then switches through here.
inline void SwitchGlCapability(GlSlot slot, bool enabled) {
  const int index = static_cast<int>(slot);
  const uint32_t wanted = enabled ? 1u : 0u;
  if (glStateCache.entries[index] == wanted) return;
  FlushSpriteQuads();
  const GLenum capability = GlSlotCapability(index);
  if (enabled)
    glEnable(capability);
  else
    glDisable(capability);
  glStateCache.entries[index] = wanted;
}
