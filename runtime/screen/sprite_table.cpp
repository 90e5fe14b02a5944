// The sprite table: freeing slots, finding a free one, sizes, making a slot from
// an image or an image file. Binding sprites for drawing is texture_bindings.cpp.
#include <GL/gl.h>

#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/texture_upload.h"

// --- slots ---

void OpenGLPrismel::FreeSprite(int n) {
  FlushSpriteQuads();
  if (!IsSpriteSlot(n)) return;
  delete[] collisionMasks[n];
  collisionMasks[n] = nullptr;
  BindSpriteTexture(-1, -1, 0, nullptr);
  SpriteRecord& sprite = sprites[n];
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

void OpenGLPrismel::FreeAllSprites() {
  for (int n = 0; n < kSpriteSlotCount; ++n) FreeSprite(n);
  for (int slot = 0; slot < kBackgroundSlotCount; ++slot) FreeBackgroundSlot(slot);
}

int32_t OpenGLPrismel::FindFreeSprite() const {
  for (int32_t n = kFontSlotBase - 1; n >= 0; --n)
    if (sprites[n].width == 0) return n;
  return -1;
}

void OpenGLPrismel::GetSpriteSize(int n, int32_t& spriteWidth, int32_t& spriteHeight) const {
  spriteWidth = IsSpriteSlot(n) ? sprites[n].width : 0;
  spriteHeight = IsSpriteSlot(n) ? sprites[n].height : 0;
}

bool OpenGLPrismel::SpriteFromImage(int n, const RgbaImage& image, bool normalMap) {
  if (!IsSpriteSlot(n)) return false;
  FreeSprite(n);
  if (image.width <= 0 || image.height <= 0) return false;
  SpriteRecord& sprite = sprites[n];
  const bool fontSlot = n >= kFontSlotBase;
  UploadedTexture made;
  bool uploaded = fontSlot ? UploadTextureSized(image, 0, 0, 0, 0, &sprite.texture, nullptr, false, true, &made)
                           : UploadTextureSized(image, 0, 0, 0, 0, &sprite.texture, &sprite.texture2,
                                                normalMap, false, &made);
  if (!uploaded) {
    FreeSprite(n);
    return false;
  }
  // The record describes the texture actually made: a picture cut to the GL's
  // size limit keeps the cut size, so draws and masks stay inside the texture.
  sprite.Describe(made.width, made.height, made.texWidth, made.texHeight);
  return true;
}

bool OpenGLPrismel::LoadSprite(int n, const char* fileName, int32_t colourKey, bool normalMap) {
  if (!IsSpriteSlot(n)) return false;
  FreeSprite(n);
  if (!fileName || !*fileName) return false;
  RgbaImage image;
  if (!LoadImageFile(image, fileName, colourKey)) return false;
  if (image.hasAlpha == 0) BleedTransparentColours(image);
  return SpriteFromImage(n, image, normalMap);
}
