// Off-screen render targets over the EXT framebuffer-object entry points, loaded
// once per window creation without an extension-string test.
#pragma once
#include <GL/gl.h>

#include "runtime/screen/opengl_prismel.h"

struct FramebufferProcTable {
  PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT;
  PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT;
  PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT;
  PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT;
  PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT;
  PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT;
  PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT;
  PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC glGetFramebufferAttachmentParameterivEXT;
};
extern FramebufferProcTable FramebufferProcs;
// 1 exactly when glGenFramebuffersEXT was found.
extern uint32_t framebufferObjectsUsable;

void LoadFramebufferExtension();
// Rebinds the framebuffer found when the target was bound; false when not bound.
bool EndRenderTarget(RenderTarget& target);
