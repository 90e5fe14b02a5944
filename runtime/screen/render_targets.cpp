// Framebuffer-object entry points and the release of render targets.
#include "runtime/screen/render_targets.h"

#include "runtime/files/error_log.h"
#include "runtime/platform/window.h"

FramebufferProcTable FramebufferProcs{};
uint32_t framebufferObjectsUsable = 0;

namespace {

template <typename Proc>
void Load(Proc& slot, const char* name) {
  slot = reinterpret_cast<Proc>(platform::GlProcAddress(name));
}

// The reset state of a target: no objects, not bound, no sprite.
void ResetTarget(RenderTarget& target) {
  target.framebuffer = 0;
  target.depthRenderbuffer = 0;
  target.savedBinding = -1;
  target.width = 0;
  target.height = 0;
  target.spriteId = -1;
}

}  // namespace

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
  framebufferObjectsUsable = p.glGenFramebuffersEXT != nullptr;
  if (!framebufferObjectsUsable) AppendErrorLog("can't use framebuffer object\n");
}

bool EndRenderTarget(RenderTarget& target) {
  if (!framebufferObjectsUsable || target.savedBinding == -1) return false;
  FramebufferProcs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(target.savedBinding));
  target.savedBinding = -1;
  return true;
}

void ReleaseRenderTarget(RenderTarget& target) {
  // a target that never made GL objects (the usual case) needs no GL call
  if (target.framebuffer == 0 && target.depthRenderbuffer == 0 && target.savedBinding == -1) {
    ResetTarget(target);
    return;
  }
  if (framebufferObjectsUsable && target.savedBinding != -1) EndRenderTarget(target);
  if (target.framebuffer != 0 && FramebufferProcs.glDeleteFramebuffersEXT) {
    FramebufferProcs.glDeleteFramebuffersEXT(1, &target.framebuffer);
    if (target.depthRenderbuffer != 0 && FramebufferProcs.glDeleteRenderbuffersEXT)
      FramebufferProcs.glDeleteRenderbuffersEXT(1, &target.depthRenderbuffer);
  }
  ResetTarget(target);
}

void OpenGLPrismel::EndScreenBuffer() {
  if (currentRenderTarget >= 0 && currentRenderTarget < kRenderTargetCount) {
    RenderTarget& target = renderTargets[currentRenderTarget];
    if (framebufferObjectsUsable && target.savedBinding != -1) EndRenderTarget(target);
  }
  currentRenderTarget = -1;
  SetViewport(0, 0, 0, 0);
}
