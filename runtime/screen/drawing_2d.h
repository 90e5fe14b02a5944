// Low-level 2D draws shared by the sprite, polygon, text and billboard paths.
#pragma once
#include <cstdint>

#include "runtime/screen/bitmap_fonts.h"
#include "runtime/values/grow_array.h"

// A vertex of the polygon batch, handed to GL client arrays as it is: position
// at byte 0, texture coordinates at 8, colour at 16.
struct PolyVertex {
  float x, y;
  float u, v;
  uint8_t r, g, b, a;
};
static_assert(sizeof(PolyVertex) == 20, "the batch's stride is 20 bytes");

// Four {x, y, u, v} vertices drawn as a triangle fan with clamped texture
// coordinates (used only while a sprite is bound).
void DrawQuadArray(const float vertices[16]);
// A list of glyph or billboard vertices drawn with glDrawArrays in the GL mode
// given; an empty list draws nothing.
void DrawVertexArray(const GrowArray<TextVertex>& list, uint32_t mode);
