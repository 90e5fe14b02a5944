// Off-screen render targets over the EXT framebuffer-object entry points, loaded
// once per window creation without an extension-string test. Screen buffers and
// the sprite read-back draw and read through them.
#pragma once
#include <GL/gl.h>

#include <cstdint>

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
// 1 exactly when glGenFramebuffersEXT was found and framebuffer objects are not
// switched off.
extern uint32_t framebufferObjectsUsable;

// Setting this environment variable to anything but "" or "0" makes the runtime
// draw screen buffers through the back-buffer copy, for drivers whose framebuffer
// objects misbehave (some resolve every entry point whether they work or not).
constexpr const char kNoFramebufferObjectsVariable[] = "VALDREMO_NO_FBO";

// Loads the entry points; logs "can't use framebuffer object\n" when they cannot
// be used.
void LoadFramebufferExtension();
// Switches framebuffer objects off (true) or back to what the driver offers.
// A target bound at that moment stays bound until it is ended.
void ForceNoFramebufferObjects(bool forced);

// Makes a framebuffer with texture as colour attachment (and a depth buffer when
// asked); false, with the reason in the error log, when it cannot be completed.
bool CreateRenderTarget(RenderTarget& target, int width, int height, uint32_t texture, bool withDepth);
// Draws into the target from now on; false when framebuffer objects are not
// usable, the target has no framebuffer, or it is bound already.
bool BindRenderTarget(RenderTarget& target);
// Rebinds the framebuffer found when the target was bound; false when not bound.
bool EndRenderTarget(RenderTarget& target);
// The framebuffer bound now; 0 (the window) without framebuffer objects.
GLint GetFramebufferBinding();

// Clears the w x h rectangle at (x, y), counted from the lower-left corner of
// the framebuffer bound now, to the colour r, g, b, a (0-1): a clear, not a
// draw, so no drawing state (alpha, blending, tests, colour mask) keeps it from
// landing. The GL state is left as it was.
void ClearSurfaceRect(int x, int y, int w, int h, float r, float g, float b, float a);

// The surface that drawing goes to now, as the grabs read it: a screen buffer
// (its picture's size, never turned; its own framebuffer, or the back buffer's
// lower-left corner when drawn through the copy) or the window (its size and the
// screen's orientation). Also points glReadPixels at that surface.
struct DrawingSurface {
  int width;
  int height;
  int orientation;  // 0-3; other values read as 0
};
DrawingSurface SelectDrawingSurface(const OpenGLPrismel& screen);
