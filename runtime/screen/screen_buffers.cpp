// Screen buffers: drawing into a sprite through its render target, or, without
// usable framebuffer objects, into the back buffer's lower-left corner, which is
// copied into the sprite afterwards while the covered screen is saved and put
// back. Leans on the render targets, the sprite table, grabs and the viewport.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <initializer_list>

#include "runtime/files/error_log.h"
#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/texture_upload.h"

namespace {

// The orientation of the real screen while a buffer is drawn through the copy,
// which always draws upright.
int32_t savedOrientation = 0;
// The screen corner that a buffer drawn through the copy covers, kept outside
// the sprite table so that no sprite of the program is lost to it.
SpriteRecord savedCorner{};

void LogLine(const char* format, int a, int b) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  AppendErrorLog(line);
}

// Fills the back buffer's lower-left w x h corner with the colour 0xBBGGRR.
void FillCorner(int w, int h, uint32_t colour, float alphaValue) {
  ClearSurfaceRect(0, 0, w, h, (colour & 0xFF) / 255.0f, (colour >> 8 & 0xFF) / 255.0f,
                   (colour >> 16 & 0xFF) / 255.0f, alphaValue);
}

// Puts a sprite's picture into the back buffer's lower-left corner texel for
// texel, skipping fully transparent texels; the GL state is left as it was.
void CopySpriteToCorner(const SpriteRecord& sprite) {
  FlushSpriteQuads();
  if (sprite.texture == 0 || sprite.width <= 0 || sprite.height <= 0) return;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT |
               GL_TRANSFORM_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_LIGHTING, GL_FOG, GL_CULL_FACE,
                            GL_COLOR_MATERIAL, GL_SCISSOR_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
    glDisable(capability);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, sprite.width, sprite.height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, sprite.width, 0, sprite.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (GlExtensionProcs.glActiveTextureARB) {
    // a second texture left on by the drawing would tint the copy
    GlExtensionProcs.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    GlExtensionProcs.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, sprite.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  const float u = static_cast<float>(sprite.width) / sprite.texWidth;
  const float v = static_cast<float>(sprite.height) / sprite.texHeight;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2i(0, 0);
  glTexCoord2f(u, 0);
  glVertex2i(sprite.width, 0);
  glTexCoord2f(u, v);
  glVertex2i(sprite.width, sprite.height);
  glTexCoord2f(0, v);
  glVertex2i(0, sprite.height);
  glEnd();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  ForgetTextureBindings();
}

}  // namespace

// --- screen buffers ---

bool OpenGLPrismel::DrawingOffscreen() const {
  return DrawingToScreenBuffer() && buffers.targets[buffers.current].savedBinding != -1;
}

void OpenGLPrismel::CreateScreenBuffer(int n, int spriteId, int bufferWidth, int bufferHeight) {
  if (!IsRenderTargetNumber(n) || !IsSpriteSlot(spriteId)) return;
  // remaking the buffer being drawn into: the drawing so far goes where it belongs
  if (n == buffers.current) EndScreenBuffer();
  RenderTarget& target = buffers.targets[n];
  ReleaseRenderTarget(target);
  FreeSprite(spriteId);
  const int limit = MaxTextureSize();
  if (bufferWidth < 1 || bufferHeight < 1 || bufferWidth > limit || bufferHeight > limit) {
    LogLine("can't create FBO for neg dims %dx%d\n", bufferWidth, bufferHeight);
    return;
  }
  // the rule of every sprite texture, so that the record describes the texture made
  const int texWidth = TextureSideFor(bufferWidth);
  const int texHeight = TextureSideFor(bufferHeight);
  RgbaImage transparent;
  SpriteRecord& sprite = sprites[spriteId];
  if (!transparent.Resize(texWidth, texHeight) ||
      !UploadTexture(transparent, 0, 0, texWidth, texHeight, &sprite.texture, nullptr, false, false)) {
    FreeSprite(spriteId);
    return;
  }
  sprite.Describe(bufferWidth, bufferHeight, texWidth, texHeight);
  // without framebuffer objects the buffer still works, through the copy, on a
  // viewport of the same size
  CreateRenderTarget(target, texWidth, texHeight, sprite.texture, true);
  target.width = texWidth;
  target.height = texHeight;
  target.spriteId = spriteId;
}

void OpenGLPrismel::EndScreenBuffer() {
  FlushSpriteQuads();
  if (DrawingToScreenBuffer()) {
    RenderTarget& target = buffers.targets[buffers.current];
    sprites.DropEmptyFrames(target.spriteId);
    if (!EndRenderTarget(target) && IsSpriteSlot(target.spriteId)) {
      // the copy: the corner becomes the buffer's picture, the saved screen returns
      const SpriteRecord& buffer = sprites[target.spriteId];
      GrabSprite(target.spriteId, 0, 0, buffer.width, buffer.height);
      FillCorner(buffer.width, buffer.height, 0, 1.0f);
      CopySpriteToCorner(savedCorner);
      // a texture name kept past this point could outlive its context
      if (savedCorner.texture != 0) glDeleteTextures(1, &savedCorner.texture);
      savedCorner = SpriteRecord{};
      display.orientation = savedOrientation;
    }
  }
  buffers.current = -1;
  SetViewport(0, 0, 0, 0);
}

void OpenGLPrismel::UseScreenBuffer(int n) {
  FlushSpriteQuads();
  EndScreenBuffer();
  if (!IsRenderTargetNumber(n)) return;
  RenderTarget& target = buffers.targets[n];
  // a buffer never made (or whose sprite was freed since) has nothing to draw into
  if (!IsSpriteSlot(target.spriteId) || sprites[target.spriteId].width <= 0) return;
  const SpriteRecord& buffer = sprites[target.spriteId];
  const int w = buffer.width;
  const int h = buffer.height;
  buffers.current = n;
  if (BindRenderTarget(target)) {
    SetViewport(0, 0, w, h);
    glViewport(0, 0, w, h);
  } else {
    // The copy draws into the back buffer's lower-left corner, upright: there
    // the buffer's rows lie as they do in its own texture, so the viewport and
    // pixel reads of a buffer find the same pixels either way.
    savedOrientation = display.orientation;
    buffers.current = -1;
    display.orientation = 0;
    const uint32_t key = colourKey;
    colourKey = static_cast<uint32_t>(kNoColourKey);
    if (!GrabIntoRecord(savedCorner, 0, display.height - h, w, h)) savedCorner.width = savedCorner.height = 0;
    colourKey = key;
    // the key colour marks what nothing has been drawn on yet: it turns
    // transparent when the corner is copied back into the sprite
    FillCorner(w, h, colourKey, 0.0f);
    CopySpriteToCorner(buffer);
    buffers.current = n;
    SetViewport(0, 0, w, h);
  }
  sprites.DropMask(target.spriteId);
}
