// Render targets over the EXT framebuffer-object entry points: a framebuffer
// with a texture as colour attachment and a depth renderbuffer, bound and ended
// around the drawing that goes into it.
#include "runtime/screen/render_targets.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>

#include "runtime/files/error_log.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/window.h"
#include "runtime/screen/sprite_quad_batch.h"

// Lets drawing go into a texture instead of the window. The entry points are loaded into one
// shared table, and a usable flag, derived from that table and a switch-off, decides whether
// targets can be made or bound. A target is created, bound, ended and released, and its
// savedBinding holds the framebuffer to go back to, so each bind needs its end. Binding, ending,
// creating, releasing and the rectangle clear flush the sprite batch first, so that quads queued
// earlier land in the framebuffer they were meant for.
FramebufferProcTable FramebufferProcs{};
uint32_t framebufferObjectsUsable = 0;

namespace {

bool framebufferObjectsForcedOff = false;
template <typename Proc>
void Load(Proc& slot, const char* name) {
  slot = reinterpret_cast<Proc>(platform::GlProcAddress(name));
}

bool EntryPointsFound() { return FramebufferProcs.glGenFramebuffersEXT != nullptr; }

// Must run after a change to either input, the table or the switch-off; the flag is not recomputed
// when it is read.
void UpdateUsable() { framebufferObjectsUsable = EntryPointsFound() && !framebufferObjectsForcedOff; }

// The reset state of a target: no objects, not bound, no sprite.
void ResetTarget(RenderTarget& target) {
  target.framebuffer = 0;
  target.depthRenderbuffer = 0;
  // -1 and not 0 means unbound, because 0 is a real binding: the window's own framebuffer.
  target.savedBinding = -1;
  target.width = 0;
  target.height = 0;
  target.spriteId = -1;
}

// Formats with a single placeholder may leave b at its default, as printf ignores surplus
// arguments; text beyond 95 characters is cut.
void LogLine(const char* format, int a, int b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  AppendErrorLog(line);
}

}  // namespace

void ClearSurfaceRect(int x, int y, int w, int h, float r, float g, float b, float a) {
  FlushSpriteQuads();
  // These two groups cover the clear colour, the colour mask, the scissor box and the scissor
  // switch, which is all that changes below. Since the pop restores them, the direct glEnable does
  // not leave the state cache out of step.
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
  // The variable can only switch off: when it is unset, empty or "0", an earlier
  // ForceNoFramebufferObjects(true) stays in force across a reload.
  if (!switchedOff.empty() && switchedOff != "0") framebufferObjectsForcedOff = true;
  UpdateUsable();
  if (!framebufferObjectsUsable) AppendErrorLog("can't use framebuffer object\n");
}

// Passing false also lifts a switch-off that came from the environment variable, since both share
// one flag.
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
  // Asking GL for the binding allows nesting. With the window (0) bound, binding framebuffer 3
  // saves 0, and binding framebuffer 5 inside it saves 3; ending 5 and then 3 goes back to 3 and
  // then 0. Ending them in another order would restore the wrong one.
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
  // Ending comes before deleting: GL falls back to framebuffer 0 when the bound one is deleted,
  // which would lose an outer target's binding. For a target that is not bound this does nothing
  // but flush.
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
  // The old objects go before any check, so a failed call leaves the target empty, not as it was.
  // The release also sets spriteId to -1 and success does not fill it in, so a caller that needs
  // it sets it afterwards.
  ReleaseRenderTarget(target);
  if (width < 1 || height < 1) {
    LogLine("can't create FBO for neg dims %dx%d\n", width, height);
    return false;
  }
  const FramebufferProcTable& p = FramebufferProcs;
  // The usable flag proves only that glGenFramebuffersEXT was found, so the other entry points
  // called below are tested here.
  if (!framebufferObjectsUsable || !p.glGenRenderbuffersEXT || !p.glBindRenderbufferEXT ||
      !p.glRenderbufferStorageEXT || !p.glCheckFramebufferStatusEXT || !p.glBindFramebufferEXT ||
      !p.glFramebufferTexture2DEXT || !p.glFramebufferRenderbufferEXT)
    return false;
  p.glGenFramebuffersEXT(1, &target.framebuffer);
  if (target.framebuffer == 0) {
    AppendErrorLog("glGenFramebuffersExt failed\n");
    return false;
  }
  // This cannot be refused: the entry point was just checked, the release set savedBinding to -1
  // and the framebuffer is not 0. The attachments below go to whichever framebuffer is bound.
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
    // Only running out of memory leads to the next depth format. Reading the error also clears it,
    // so the second test sees the 32-bit attempt alone. The 16-bit attempt is not tested here; the
    // completeness check below decides.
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
    // The target is still bound here; the release rebinds the earlier framebuffer before deleting
    // the new one.
    ReleaseRenderTarget(target);
    return false;
  }
  EndRenderTarget(target);
  // The size is recorded on success only, so a target whose creation failed keeps 0 x 0.
  target.width = width;
  target.height = height;
  return true;
}

GLint GetFramebufferBinding() {
  // Without the extension GL would not know this query and would raise an error, so the window is
  // assumed.
  if (!FramebufferProcs.glBindFramebufferEXT) return 0;
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  return binding;
}

GLuint GetAttachedColourTexture() {
  // the window's own framebuffer has no attachments to ask about
  if (!FramebufferProcs.glGetFramebufferAttachmentParameterivEXT || GetFramebufferBinding() == 0) return 0;
  // Starts at 0 so that a query which fails and writes nothing reads as no texture.
  GLint name = 0;
  FramebufferProcs.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
  return static_cast<GLuint>(name);
}

void ScreenBuffers::ReleaseAll() {
  // ScreenBuffers::current is left alone: a chosen buffer stays chosen, but Offscreen() turns
  // false because its savedBinding is -1 again.
  for (RenderTarget& target : targets) ReleaseRenderTarget(target);
}
