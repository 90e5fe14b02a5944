// The sprite table: 65537 picture records with their GL textures, the collision
// mask of each slot, and what the binder last bound. Leans on the texture upload
// and the binder's knowledge of the texture units.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/screen/sprite_pages.h"

struct RgbaImage;

// A picture in the lower-left corner of its power-of-two texture; free while width is 0.
struct SpriteRecord {
  uint32_t texture;   // plain texture, 0 = none
  uint32_t texture2;  // mip-mapped copy, 0 = none
  float uExtent;      // width / texWidth
  float vExtent;      // height / texHeight
  int16_t texWidth;
  int16_t texHeight;
  int16_t width;
  int16_t height;
  int16_t frameWidth;
  int16_t frameHeight;

  // A picture of width x height in the corner of a texWidth x texHeight texture.
  void Describe(int pictureWidth, int pictureHeight, int textureWidth, int textureHeight) {
    texWidth = static_cast<int16_t>(textureWidth);
    texHeight = static_cast<int16_t>(textureHeight);
    width = static_cast<int16_t>(pictureWidth);
    height = static_cast<int16_t>(pictureHeight);
    uExtent = static_cast<float>(static_cast<double>(pictureWidth) / textureWidth);
    vExtent = static_cast<float>(static_cast<double>(pictureHeight) / textureHeight);
  }
};

constexpr int kSpriteRecordCount = 65537;  // slots 0-65535 and one spare record
constexpr int kSpriteSlotCount = 65536;
constexpr int kFontSlotBase = 0xFFE0;      // font n lives in sprite slot 65504 + n
constexpr uint32_t kDefaultColourKey = 0x8000FF;

// The one test the slot range is checked by.
constexpr bool IsSpriteSlot(int n) { return n >= 0 && n < kSpriteSlotCount; }

// Slot numbers outside 0-65535 are ignored: loads fail, queries give 0, binds
// unbind. Operations that reach GL need the context current.
class SpriteTable {
 public:
  SpriteTable();
  ~SpriteTable();
  SpriteTable(const SpriteTable&) = delete;
  SpriteTable& operator=(const SpriteTable&) = delete;

  SpriteRecord& operator[](int n) { return records_[n]; }
  const SpriteRecord& operator[](int n) const { return records_[n]; }

  // --- slots (sprite_table.cpp) ---
  // Deletes the slot's textures and mask; the record keeps its frame size.
  void Free(int n);
  void FreeAll();
  // The highest free ordinary slot (never a font slot), -1 when all are used.
  int32_t FindFree() const;
  // The picture size of slot n; 0, 0 for a free slot.
  void Size(int n, int32_t& spriteWidth, int32_t& spriteHeight) const;
  // Makes slot n from image: a plain texture and a mip-mapped copy, or for a font
  // slot one texture with nearest filtering. False leaves the slot free.
  bool FromImage(int n, const RgbaImage& image, bool normalMap);
  // Loads a BMP, PNG or JPEG file (name already resolved) into slot n; pixels of
  // colourKey (0xBBGGRR, -1 none) become transparent. False leaves the slot free.
  bool Load(int n, const char* fileName, int32_t colourKey, bool normalMap);

  // --- binding (sprite_table.cpp, on texture_bindings.h) ---
  // Binds the textures of sprite (and secondSprite on the second unit) for
  // drawing, from textureTable when given; sprite -1 unbinds.
  void Bind(int sprite, int secondSprite, int useSecond, const uint32_t* textureTable);

  // --- sprite pages (sprite_table.cpp, on sprite_pages.h) ---
  // Binds the page of slot n for a draw standing in for Bind(n, -1, 0, nullptr)
  // and returns its place; null, binding nothing, when n is on no page.
  const PagePlace* BindPaged(int n);
  // Sets filter on slot n's own texture as a draw of it would have (the page
  // stays bound).
  void MatchOwnFilter(int n, int filter) { pages_.MatchOwnFilter(n, records_[n].texture, filter); }
  SpritePages& Pages() { return pages_; }

  // --- collision masks and pixel-exact tests (collision_masks.cpp) ---
  // 1 when the pictures share a solid pixel: whole sprites, or animation frames
  // (frames count row by row over the slot's frame grid).
  uint8_t SpritesCollide(int id1, int id2, int x1, int y1, int x2, int y2);
  uint8_t FrameCollision(int id1, int frame1, int x1, int y1, int id2, int frame2, int x2, int y2);
  // The mask test of two sprites whose pictures have their top-left corners at
  // (x1, y1) and (x2, y2), over the screen rectangle [left, right) x [top, bottom).
  // 64-bit, as the callers compute: a picture's far edge may lie past 2^31.
  uint8_t PixelCollision(int id1, int64_t x1, int64_t y1, int id2, int64_t x2, int64_t y2, int64_t left,
                         int64_t top, int64_t right, int64_t bottom);
  // Reads the alpha of slot id's texture into its mask, once.
  void BuildMask(int id);
  // The slot's mask, null while none is built.
  const uint8_t* Mask(int id) const { return IsSpriteSlot(id) ? masks_[id] : nullptr; }
  // Forgets the mask and takes the slot off its page: the slot's pixels changed.
  void DropMask(int id);
  // Takes a mask made elsewhere (new[], the layout BuildMask makes) as the slot's,
  // for masks made without a GL context.
  void AdoptMask(int id, uint8_t* mask) {
    DropMask(id);
    if (IsSpriteSlot(id)) masks_[id] = mask;
    else delete[] mask;
  }

  // --- empty frames (empty_frames.cpp) ---
  // Whether every texel of animation frame `frame` of slot n, at the slot's frame
  // size, is transparent; withRing: and the ring of texels around it, wrapping
  // at the texture's edges as the sprite binder's repeat does. Read from the
  // texture once per frame size; false for frames outside the picture's grid.
  bool FrameIsEmpty(int n, int frame, bool withRing);
  // Forgets what FrameIsEmpty knows of slot n: its pixels changed.
  void DropEmptyFrames(int n);

  // The pair last given to Bind.
  int32_t currentSprite = -1;
  int32_t currentSecondSprite = -1;
  uint8_t currentUseSecond = 0;

 private:
  // Deletes slot n's textures and marks the record free; the unbind and the
  // mask are the caller's.
  void Release(int n);

  uint8_t** masks_;        // kSpriteRecordCount, each owned (new[]), null = none; owns the block
  SpriteRecord* records_;  // kSpriteRecordCount, after the masks in their block
  SpritePages pages_{kSpriteRecordCount};
  // The frames of one frame size: bit 0 set when a frame's texels are all
  // transparent, bit 1 when the ring around it is too; row by row over the grid.
  struct EmptyFrames {
    int16_t frameWidth;
    int16_t frameHeight;
    int32_t columns;
    int32_t rows;
    std::vector<uint8_t> flags;
  };
  std::unique_ptr<EmptyFrames> emptyFrames_[kSpriteRecordCount];  // null = not read yet
};
