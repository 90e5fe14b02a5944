// Background slots: screen-sized pictures held as grids of up to 8 x 8 texture
// tiles. The slots own their tiles' texture names (which belong to the context).
#pragma once
#include <cstdint>

// A screen-sized picture as a grid of up to 8 x 8 texture tiles; empty while rows is 0.
struct BackgroundSlot {
  uint32_t texture[64];  // tile [r * 8 + c]
  int16_t texWidth[64];
  int16_t texHeight[64];
  int16_t width[64];
  int16_t height[64];
  int8_t rows;     // tiles along x
  int8_t columns;  // tiles along y
};

constexpr int kBackgroundSlotCount = 8;
constexpr int kBackgroundGridSide = 8;  // tiles along each direction
constexpr bool IsBackgroundSlot(int n) { return n >= 0 && n < kBackgroundSlotCount; }

struct BackgroundSlots {
  BackgroundSlot slots[kBackgroundSlotCount] = {};

  BackgroundSlot& operator[](int n) { return slots[n]; }
  const BackgroundSlot& operator[](int n) const { return slots[n]; }
  // Deletes the slot's tiles and empties it; numbers outside 0-7 are ignored.
  void Free(int slot);
  void FreeAll();
};
