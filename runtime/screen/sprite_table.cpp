// The sprite table: its records and masks, freeing slots, finding a free one,
// sizes, making a slot from an image or an image file (and onto a sprite page),
// and choosing the textures a bind puts on the units (texture_bindings.cpp binds
// them). The masks' contents are collision_masks.cpp.
#include "runtime/screen/sprite_table.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/platform/memory.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/texture_upload.h"

// The records and the mask pointers share one block on large pages: fresh
// 4 KiB pages cost a fault each at their first touch, and the table's 2.4 MB
// would cost a program's first frame more than the frame's own work.
SpriteTable::SpriteTable() {
  constexpr size_t kMaskBytes = sizeof(uint8_t*) * kSpriteRecordCount;
  constexpr size_t kBytes = kMaskBytes + sizeof(SpriteRecord) * kSpriteRecordCount;
  static_assert(kMaskBytes % alignof(SpriteRecord) == 0, "the records follow the masks");
  void* block = platform::AllocateBlock(kBytes);
  if (!block) throw std::bad_alloc();
  std::memset(block, 0, kBytes);
  masks_ = static_cast<uint8_t**>(block);
  records_ = reinterpret_cast<SpriteRecord*>(static_cast<char*>(block) + kMaskBytes);
}

SpriteTable::~SpriteTable() {
  for (int n = 0; n < kSpriteRecordCount; ++n) delete[] masks_[n];
  std::free(masks_);
}

// --- slots ---

void SpriteTable::DropMask(int id) {
  if (!IsSpriteSlot(id)) return;
  delete[] masks_[id];
  masks_[id] = nullptr;
  DropEmptyFrames(id);
  pages_.Remove(id);
}

void SpriteTable::Free(int n) {
  FlushSpriteQuads();
  if (!IsSpriteSlot(n)) return;
  DropMask(n);
  Bind(-1, -1, 0, nullptr);
  Release(n);
}

void SpriteTable::Release(int n) {
  SpriteRecord& sprite = records_[n];
  if (sprite.texture != 0) glDeleteTextures(1, &sprite.texture);
  if (sprite.texture2 != 0) glDeleteTextures(1, &sprite.texture2);
  sprite.texture = 0;
  sprite.texture2 = 0;
  sprite.texWidth = -1;
  sprite.texHeight = -1;
  sprite.width = 0;
  sprite.height = 0;
  sprite.uExtent = 1.0f;
  sprite.vExtent = 1.0f;
}

// Every slot as Free leaves it, with the one unbind all of them would make:
// tens of thousands of unbinds cost a program's end milliseconds of GL calls.
void SpriteTable::FreeAll() {
  FlushSpriteQuads();
  Bind(-1, -1, 0, nullptr);
  for (int n = 0; n < kSpriteSlotCount; ++n) {
    DropMask(n);
    Release(n);
  }
}

int32_t SpriteTable::FindFree() const {
  for (int32_t n = kFontSlotBase - 1; n >= 0; --n)
    if (records_[n].width == 0) return n;
  return -1;
}

void SpriteTable::Size(int n, int32_t& spriteWidth, int32_t& spriteHeight) const {
  spriteWidth = IsSpriteSlot(n) ? records_[n].width : 0;
  spriteHeight = IsSpriteSlot(n) ? records_[n].height : 0;
}

bool SpriteTable::FromImage(int n, const RgbaImage& image, bool normalMap) {
  if (!IsSpriteSlot(n)) return false;
  Free(n);
  if (image.width <= 0 || image.height <= 0) return false;
  SpriteRecord& sprite = records_[n];
  const bool fontSlot = n >= kFontSlotBase;
  UploadedTexture made;
  bool uploaded = fontSlot ? UploadTextureSized(image, 0, 0, 0, 0, &sprite.texture, nullptr, false, true, &made)
                           : UploadTextureSized(image, 0, 0, 0, 0, &sprite.texture, &sprite.texture2,
                                                normalMap, false, &made);
  if (!uploaded) {
    Free(n);
    return false;
  }
  // The record describes the texture actually made: a picture cut to the GL's
  // size limit keeps the cut size, so draws and masks stay inside the texture.
  sprite.Describe(made.width, made.height, made.texWidth, made.texHeight);
  // font slots keep their own texture: text is drawn from it, glyph by glyph
  if (!fontSlot) pages_.Add(n, sprite.texture, sprite.texWidth, sprite.texHeight);
  return true;
}

bool SpriteTable::Load(int n, const char* fileName, int32_t colourKey, bool normalMap) {
  if (!IsSpriteSlot(n)) return false;
  Free(n);
  if (!fileName || !*fileName) return false;
  RgbaImage image;
  if (!LoadImageFile(image, fileName, colourKey)) return false;
  if (image.hasAlpha == 0) BleedTransparentColours(image);
  return FromImage(n, image, normalMap);
}

// --- binding ---

void SpriteTable::Bind(int sprite, int secondSprite, int useSecond, const uint32_t* textureTable) {
  if (!IsSpriteSlot(sprite)) sprite = -1;
  if (!IsSpriteSlot(secondSprite)) secondSprite = -1;
  CurrentSprite = sprite;
  currentSprite = sprite;
  currentSecondSprite = secondSprite;
  currentUseSecond = useSecond != 0 ? 1 : 0;

  if (sprite < 0) {
    UnbindDrawTextures();
    return;
  }
  pages_.ForgetOwnFilter(sprite);
  if (secondSprite >= 0) pages_.ForgetOwnFilter(secondSprite);
  auto nameOf = [&](int slot) -> uint32_t {
    if (textureTable) return textureTable[slot];
    return currentUseSecond ? records_[slot].texture2 : records_[slot].texture;
  };
  const bool withSecond = secondSprite >= 0;
  BindDrawTextures(nameOf(sprite), withSecond, withSecond ? nameOf(secondSprite) : 0);
}

// --- sprite pages ---

const PagePlace* SpriteTable::BindPaged(int n) {
  if (!IsSpriteSlot(n)) return nullptr;
  const PagePlace* place = pages_.PlaceOf(n);
  if (!place) return nullptr;
  // what Bind(n, -1, 0, nullptr) records, for code that binds the current sprite again
  CurrentSprite = n;
  currentSprite = n;
  currentSecondSprite = -1;
  currentUseSecond = 0;
  BindDrawTextures(place->page, false, 0);
  return place;
}
