// Creating the main window with its GL context: pixel format, context binding,
// the software-renderer warning, extension entry points, the BGRA test, the
// texture size limit and the first 2D state. Progress goes to the error log.
#include "runtime/screen/gl_window.h"

#include <GL/gl.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/files/file_paths.h"
#include "runtime/files/error_log.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/window.h"
#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/render_targets.h"

namespace {

constexpr const char kWindowClassName[] = "Tarvesh";
constexpr int kDriverTextLimit = 2047;
constexpr const char kDriverTextFile[] = "opengldriver.txt";
constexpr const char kSoftwareWarningCaption[] = "No OpenGL Hardware Drivers";
constexpr const char kSoftwareWarningText[] =
    "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
    "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\nper HARDWARE unterst\xFCtzt!";

uint8_t softwareWarningShown = 0;

// The renderer never changes within a process; asked once.
const std::string& RendererString() {
  static const std::string renderer = [] {
    const GLubyte* text = glGetString(GL_RENDERER);
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
  }();
  return renderer;
}

void WarnSoftwareRenderer() {
  AppendErrorLog("*** OpenGL Software Emulation - update driver!\n");
  std::string text = ReadDriverWarningText(kDriverTextFile);
  platform::ShowMessageBox(kSoftwareWarningCaption, text.empty() ? kSoftwareWarningText : text.c_str(),
                           platform::MessageBoxIcon::kWarning);
}

// Binds the context to the new window; a context that cannot move to it is
// replaced by one that shares its textures.
bool BindContext(uintptr_t window, void*& context) {
  if (!context) {
    context = platform::CreateGlContext(window);
    return context != nullptr;
  }
  if (platform::MakeGlContextCurrent(window, context)) return true;
  void* replacement = platform::CreateGlContext(window);
  if (!replacement) return false;
  platform::DeleteGlContext(context);
  context = replacement;
  return platform::MakeGlContextCurrent(window, context);
}

}  // namespace

std::string ReadDriverWarningText(const char* fileName) {
  std::string path;
  if (!FindExistingFile(fileName, &path)) return std::string();
  std::ifstream in(path, std::ios::binary);
  char buffer[kDriverTextLimit + 1] = {};
  in.read(buffer, kDriverTextLimit);
  return std::string(buffer);  // the box shows the text up to a zero byte
}

bool OpenGLPrismel::CreateGLWindow(int requestedWidth, int requestedHeight, int requestedColourBits,
                                   int framesPerSecond, int requestedSamples) {
  SetFrameRateLimit(framesPerSecond);
  if (!platform::InitVideo()) return false;
  display.samples = requestedSamples;
  AppendErrorLog("WIN32 init video\n");
  platform::DesktopSize(&desktopWidth, &desktopHeight);

  // A window made again for a new mode asks for multisampling only when the
  // driver has it; the first one finds out by asking.
  int askedSamples = requestedSamples;
  if (askedSamples > 0 && display.glContext && !IsWglExtensionSupported("GL_ARB_multisample")) askedSamples = 0;
  platform::GlWindowRequest request;
  request.title = kWindowClassName;
  request.width = requestedWidth;
  request.height = requestedHeight;
  request.samples = askedSamples;
  uintptr_t created = platform::CreateGlWindow(request, nullptr);
  if (!created) return false;

  int drawableWidth, drawableHeight;
  platform::GetDrawableSize(created, &drawableWidth, &drawableHeight);
  if (requestedColourBits == 0) requestedColourBits = platform::DesktopBitsPerPixel();
  if (requestedWidth == 0) requestedWidth = drawableWidth;
  if (requestedHeight == 0) requestedHeight = drawableHeight;

  // Without a context the GL cannot draw at all: that is a failed window.
  if (!BindContext(created, display.glContext)) {
    platform::DestroyWindow(created);
    return false;
  }
  display.window = created;
  display.width = requestedWidth;
  display.height = requestedHeight;
  display.colourBits = requestedColourBits;
  display.fullscreen = 0;

  if (!softwareWarningShown && IsSoftwareRenderer(RendererString().c_str())) {
    softwareWarningShown = 1;
    WarnSoftwareRenderer();
  }

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  AppendErrorLog("get accurate timer - 1st call\n");
  display.nextFrameTime = ElapsedMs();
  AppendErrorLog("flip - 1st call\n");
  SwapFrame(nullptr);

  LoadGlExtensionProcs();
  const char* extensions = GlExtensionString();
  display.bgraSupported = HasBgraExtension(extensions) ? 1 : 0;
  if (display.bgraSupported) {
    AppendErrorLog("BGRA ext supported\n");
  } else {
    std::string line = std::string("BGRA ext NOT supported\n") + extensions + "\n";
    AppendErrorLog(line.c_str());
  }
  GLint textureLimit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
  char limitLine[48];
  std::snprintf(limitLine, sizeof limitLine, "Texture size limit: %d\n", static_cast<int>(textureLimit));
  AppendErrorLog(limitLine);

  AppendErrorLog("init fbo\n");
  LoadFramebufferExtension();
  platform::HideWindow(display.window);
  AppendErrorLog("2D VP\n");
  ResetRenderState();
  AppendErrorLog("PSML init [OK]\n");
  return true;
}
