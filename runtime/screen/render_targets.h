// Off-screen render targets over the EXT framebuffer-object entry points, loaded
// once per window creation without an extension-string test. Screen buffers and
// the sprite read-back draw and read through them.
#pragma once
#include <GL/gl.h>

#include <cstdint>

// An off-screen target drawing into a sprite's texture.
struct RenderTarget;
void ReleaseRenderTarget(RenderTarget& target);
struct RenderTarget {
  uint32_t framebuffer = 0;        // 0 = none
  uint32_t depthRenderbuffer = 0;  // 0 = none
  int32_t savedBinding = -1;       // framebuffer bound before this one; -1 = not bound
  int32_t width = 0;
  int32_t height = 0;
  int32_t spriteId = 0;

  RenderTarget() = default;
  ~RenderTarget() { ReleaseRenderTarget(*this); }
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
};

constexpr int kRenderTargetCount = 32;
constexpr bool IsRenderTargetNumber(int n) { return n >= 0 && n < kRenderTargetCount; }

// The 32 screen buffers' targets and the one being drawn into.
struct ScreenBuffers {
  RenderTarget targets[kRenderTargetCount];
  int32_t current = -1;  // -1 = the back buffer

  // A screen buffer is chosen for drawing (whether it has a framebuffer or not).
  bool Chosen() const { return IsRenderTargetNumber(current); }
  // True while drawing goes into the chosen buffer's own framebuffer.
  bool Offscreen() const { return Chosen() && targets[current].savedBinding != -1; }
  void ReleaseAll();
};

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
// The texture name of colour attachment 0 of the framebuffer bound now; 0 on the
// window's own framebuffer, without framebuffer objects or without the query.
GLuint GetAttachedColourTexture();

// Clears the w x h rectangle at (x, y), counted from the lower-left corner of
// the framebuffer bound now, to the colour r, g, b, a (0-1): a clear, not a
// draw, so no drawing state (alpha, blending, tests, colour mask) keeps it from
// landing. The GL state is left as it was.
void ClearSurfaceRect(int x, int y, int w, int h, float r, float g, float b, float a);
