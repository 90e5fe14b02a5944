// The sprite table: freeing a slot and binding a sprite's texture for drawing.
#include <GL/gl.h>

#include "runtime/screen/opengl_prismel.h"

void OpenGLPrismel::FreeSprite(int n) {
  if (n < 0 || n >= kSpriteSlotCount) return;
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

void OpenGLPrismel::BindSpriteTexture(int sprite, int secondSprite, int useSecond,
                                      const uint32_t* textureTable) {
  if (sprite < 0 || sprite >= kSpriteSlotCount) {
    glDisable(GL_TEXTURE_2D);
    return;
  }
  const SpriteRecord& record = sprites[sprite];
  uint32_t name = textureTable ? textureTable[sprite] : useSecond ? record.texture2 : record.texture;
  glBindTexture(GL_TEXTURE_2D, name);
  glEnable(GL_TEXTURE_2D);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}
