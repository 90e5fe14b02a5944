// Render targets over the EXT framebuffer-object entry points, and the screen
// buffers built on them: drawing into a sprite's texture, or, without usable
// framebuffer objects, into the back buffer's top-left corner that is copied into
// the sprite afterwards while the covered screen is saved and put back.
#include "runtime/screen/render_targets.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "runtime/files/error_log.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/window.h"
#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/texture_upload.h"

FramebufferProcTable FramebufferProcs{};
uint32_t framebufferObjectsUsable = 0;

namespace {

bool framebufferObjectsForcedOff = false;
// The orientation of the real screen while a buffer is drawn through the copy,
// which always draws upright.
int32_t savedOrientation = 0;
// The screen corner that a buffer drawn through the copy covers, kept outside
// the sprite table so that no sprite of the program is lost to it.
SpriteRecord savedCorner{};

template <typename Proc>
void Load(Proc& slot, const char* name) {
  slot = reinterpret_cast<Proc>(platform::GlProcAddress(name));
}

bool EntryPointsFound() { return FramebufferProcs.glGenFramebuffersEXT != nullptr; }

void UpdateUsable() { framebufferObjectsUsable = EntryPointsFound() && !framebufferObjectsForcedOff; }

// The reset state of a target: no objects, not bound, no sprite.
void ResetTarget(RenderTarget& target) {
  target.framebuffer = 0;
  target.depthRenderbuffer = 0;
  target.savedBinding = -1;
  target.width = 0;
  target.height = 0;
  target.spriteId = -1;
}

void LogLine(const char* format, int a, int b = 0) {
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

void ClearSurfaceRect(int x, int y, int w, int h, float r, float g, float b, float a) {
  FlushSpriteQuads();
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
}

// --- render targets ---

void LoadFramebufferExtension() {
  FramebufferProcTable& p = FramebufferProcs;
  Load(p.glBindRenderbufferEXT, "glBindRenderbufferEXT");
  Load(p.glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
  Load(p.glGenRenderbuffersEXT, "glGenRenderbuffersEXT");
  Load(p.glRenderbufferStorageEXT, "glRenderbufferStorageEXT");
  Load(p.glBindFramebufferEXT, "glBindFramebufferEXT");
  Load(p.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
  Load(p.glGenFramebuffersEXT, "glGenFramebuffersEXT");
  Load(p.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
  Load(p.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
  Load(p.glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
  Load(p.glGetFramebufferAttachmentParameterivEXT, "glGetFramebufferAttachmentParameterivEXT");
  const std::string switchedOff = platform::EnvironmentValue(kNoFramebufferObjectsVariable);
  if (!switchedOff.empty() && switchedOff != "0") framebufferObjectsForcedOff = true;
  UpdateUsable();
  if (!framebufferObjectsUsable) AppendErrorLog("can't use framebuffer object\n");
}

void ForceNoFramebufferObjects(bool forced) {
  framebufferObjectsForcedOff = forced;
  UpdateUsable();
}

bool BindRenderTarget(RenderTarget& target) {
  FlushSpriteQuads();
  // a target without a framebuffer would bind the window's: drawing meant for the
  // sprite would land on the screen
  if (!framebufferObjectsUsable || target.framebuffer == 0 || !FramebufferProcs.glBindFramebufferEXT)
    return false;
  if (target.savedBinding != -1) {
    AppendErrorLog("Trying to rebind the same FBO again. Need to end first\n");
    return false;
  }
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  target.savedBinding = binding;
  FramebufferProcs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
  return true;
}

bool EndRenderTarget(RenderTarget& target) {
  FlushSpriteQuads();
  // ending works even after framebuffer objects were switched off, so that a
  // target bound before never stays bound
  if (target.savedBinding == -1 || !FramebufferProcs.glBindFramebufferEXT) return false;
  FramebufferProcs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(target.savedBinding));
  target.savedBinding = -1;
  return true;
}

void ReleaseRenderTarget(RenderTarget& target) {
  FlushSpriteQuads();
  // a target that never made GL objects (the usual case) needs no GL call
  if (target.framebuffer == 0 && target.depthRenderbuffer == 0 && target.savedBinding == -1) {
    ResetTarget(target);
    return;
  }
  EndRenderTarget(target);
  if (target.framebuffer != 0 && FramebufferProcs.glDeleteFramebuffersEXT) {
    FramebufferProcs.glDeleteFramebuffersEXT(1, &target.framebuffer);
    if (target.depthRenderbuffer != 0 && FramebufferProcs.glDeleteRenderbuffersEXT)
      FramebufferProcs.glDeleteRenderbuffersEXT(1, &target.depthRenderbuffer);
  }
  ResetTarget(target);
}

bool CreateRenderTarget(RenderTarget& target, int width, int height, uint32_t texture, bool withDepth) {
  FlushSpriteQuads();
  ReleaseRenderTarget(target);
  if (width < 1 || height < 1) {
    LogLine("can't create FBO for neg dims %dx%d\n", width, height);
    return false;
  }
  const FramebufferProcTable& p = FramebufferProcs;
  if (!framebufferObjectsUsable || !p.glGenRenderbuffersEXT || !p.glBindRenderbufferEXT ||
      !p.glRenderbufferStorageEXT || !p.glCheckFramebufferStatusEXT || !p.glBindFramebufferEXT ||
      !p.glFramebufferTexture2DEXT || !p.glFramebufferRenderbufferEXT)
    return false;
  p.glGenFramebuffersEXT(1, &target.framebuffer);
  if (target.framebuffer == 0) {
    AppendErrorLog("glGenFramebuffersExt failed\n");
    return false;
  }
  BindRenderTarget(target);
  if (withDepth) {
    p.glGenRenderbuffersEXT(1, &target.depthRenderbuffer);
    if (target.depthRenderbuffer == 0) {
      AppendErrorLog("glGenRenderbuffersExt failed\n");
      ReleaseRenderTarget(target);
      return false;
    }
    p.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, target.depthRenderbuffer);
    while (glGetError() != GL_NO_ERROR) {
    }  // errors of earlier calls must not count as this storage's
    p.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
    if (glGetError() == GL_OUT_OF_MEMORY) {
      AppendErrorLog("depth 24 failed, try 32\n");
      p.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT32, width, height);
      if (glGetError() == GL_OUT_OF_MEMORY) {
        AppendErrorLog("depth 32 failed, try 16\n");
        p.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
      }
    }
    p.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   target.depthRenderbuffer);
  }
  p.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  const GLenum status = p.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    LogLine("glBindRenderbufferExt failed %x\n", static_cast<int>(status));
    ReleaseRenderTarget(target);
    return false;
  }
  EndRenderTarget(target);
  target.width = width;
  target.height = height;
  return true;
}

GLint GetFramebufferBinding() {
  if (!FramebufferProcs.glBindFramebufferEXT) return 0;
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  return binding;
}

// --- screen buffers ---

bool OpenGLPrismel::DrawingOffscreen() const {
  return DrawingToScreenBuffer() && renderTargets[currentRenderTarget].savedBinding != -1;
}

void OpenGLPrismel::CreateScreenBuffer(int n, int spriteId, int bufferWidth, int bufferHeight) {
  if (!IsRenderTargetNumber(n) || !IsSpriteSlot(spriteId)) return;
  // remaking the buffer being drawn into: the drawing so far goes where it belongs
  if (n == currentRenderTarget) EndScreenBuffer();
  RenderTarget& target = renderTargets[n];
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
    RenderTarget& target = renderTargets[currentRenderTarget];
    if (!EndRenderTarget(target) && IsSpriteSlot(target.spriteId)) {
      // the copy: the corner becomes the buffer's picture, the saved screen returns
      const SpriteRecord& buffer = sprites[target.spriteId];
      GrabSprite(target.spriteId, 0, 0, buffer.width, buffer.height);
      FillCorner(buffer.width, buffer.height, 0, 1.0f);
      CopySpriteToCorner(savedCorner);
      // a texture name kept past this point could outlive its context
      if (savedCorner.texture != 0) glDeleteTextures(1, &savedCorner.texture);
      savedCorner = SpriteRecord{};
      orientation = savedOrientation;
    }
  }
  currentRenderTarget = -1;
  SetViewport(0, 0, 0, 0);
}

void OpenGLPrismel::UseScreenBuffer(int n) {
  FlushSpriteQuads();
  EndScreenBuffer();
  if (!IsRenderTargetNumber(n)) return;
  RenderTarget& target = renderTargets[n];
  // a buffer never made (or whose sprite was freed since) has nothing to draw into
  if (!IsSpriteSlot(target.spriteId) || sprites[target.spriteId].width <= 0) return;
  const SpriteRecord& buffer = sprites[target.spriteId];
  const int w = buffer.width;
  const int h = buffer.height;
  currentRenderTarget = n;
  if (BindRenderTarget(target)) {
    SetViewport(0, 0, w, h);
    glViewport(0, 0, w, h);
  } else {
    // The copy draws into the back buffer's lower-left corner, upright: there
    // the buffer's rows lie as they do in its own texture, so the viewport and
    // pixel reads of a buffer find the same pixels either way.
    savedOrientation = orientation;
    currentRenderTarget = -1;
    orientation = 0;
    const uint32_t key = colourKey;
    colourKey = static_cast<uint32_t>(kNoColourKey);
    if (!GrabIntoRecord(savedCorner, 0, height - h, w, h)) savedCorner.width = savedCorner.height = 0;
    colourKey = key;
    // the key colour marks what nothing has been drawn on yet: it turns
    // transparent when the corner is copied back into the sprite
    FillCorner(w, h, colourKey, 0.0f);
    CopySpriteToCorner(buffer);
    currentRenderTarget = n;
    SetViewport(0, 0, w, h);
  }
  delete[] collisionMasks[target.spriteId];
  collisionMasks[target.spriteId] = nullptr;
}

DrawingSurface SelectDrawingSurface(const OpenGLPrismel& screen) {
  FlushSpriteQuads();
  DrawingSurface surface{screen.width, screen.height, screen.orientation};
  if (surface.orientation < 0 || surface.orientation > 3) surface.orientation = 0;
  if (screen.DrawingToScreenBuffer()) {
    const int spriteId = screen.renderTargets[screen.currentRenderTarget].spriteId;
    if (IsSpriteSlot(spriteId))
      surface = DrawingSurface{screen.sprites[spriteId].width, screen.sprites[spriteId].height, 0};
  }
  glReadBuffer(GetFramebufferBinding() == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0_EXT);
  return surface;
}
