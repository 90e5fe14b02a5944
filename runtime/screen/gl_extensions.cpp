// Extension entry points and the extension-string tests, over the current GL
// context and the platform's entry-point lookup.
#include "runtime/screen/gl_extensions.h"

#include <cstring>

#include "runtime/platform/window.h"

// Keeps one process-wide table of GL function pointers and answers questions about extension lists
// and renderer names. LoadGlExtensionProcs gets its text from GlExtensionString and fills each
// group of the table whose extension name it finds. The table starts zeroed, so a pointer that was
// never loaded is null. Reading the string needs a current GL context, which is why CreateGLWindow
// binds one before it loads; the tests that take their text as an argument need none.
GlExtensionProcTable GlExtensionProcs{};

namespace {

// The slot comes by reference, so Proc is deduced from the table member and the cast matches its
// type.
template <typename Proc>
void Load(Proc& slot, const char* name) {
  slot = reinterpret_cast<Proc>(platform::GlProcAddress(name));
}

}  // namespace

const char* GlExtensionString() {
  const GLubyte* text = glGetString(GL_EXTENSIONS);
  // glGetString gives null without a current context; the empty text lets strstr run and find
  // nothing.
  return text ? reinterpret_cast<const char*>(text) : "";
}

void LoadGlExtensionProcs() {
  const char* extensions = GlExtensionString();
  GlExtensionProcTable& p = GlExtensionProcs;
  if (std::strstr(extensions, "GL_ARB_multitexture")) {
    Load(p.glActiveTextureARB, "glActiveTextureARB");
    Load(p.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Load(p.glClientActiveTextureARB, "glClientActiveTextureARB");
    Load(p.glGenBuffersARB, "glGenBuffersARB");
    Load(p.glBindBufferARB, "glBindBufferARB");
    Load(p.glBufferDataARB, "glBufferDataARB");
    Load(p.glDeleteBuffersARB, "glDeleteBuffersARB");
    Load(p.glMapBufferARB, "glMapBufferARB");
    Load(p.glUnmapBufferARB, "glUnmapBufferARB");
    Load(p.glGetBufferParameterivARB, "glGetBufferParameterivARB");
  }
  if (std::strstr(extensions, "GL_ARB_fragment_program")) {
    Load(p.glCreateProgramObjectARB, "glCreateProgramObjectARB");
    Load(p.glDeleteObjectARB, "glDeleteObjectARB");
    Load(p.glCreateShaderObjectARB, "glCreateShaderObjectARB");
    Load(p.glShaderSourceARB, "glShaderSourceARB");
    Load(p.glCompileShaderARB, "glCompileShaderARB");
    Load(p.glGetObjectParameterivARB, "glGetObjectParameterivARB");
    Load(p.glAttachObjectARB, "glAttachObjectARB");
    Load(p.glGetInfoLogARB, "glGetInfoLogARB");
    Load(p.glLinkProgramARB, "glLinkProgramARB");
    Load(p.glUseProgramObjectARB, "glUseProgramObjectARB");
    Load(p.glGetUniformLocationARB, "glGetUniformLocationARB");
    Load(p.glUniform1fARB, "glUniform1fARB");
    Load(p.glUniform1iARB, "glUniform1iARB");
    Load(p.glGetAttribLocationARB, "glGetAttribLocationARB");
    Load(p.glVertexAttrib1fARB, "glVertexAttrib1fARB");
  }
}

bool ContainsExtensionWord(const char* list, const char* name) {
  // An empty name would match at every position, even at the terminator, where at + 1 would step
  // past the end of the list.
  if (!list || !name || !*name) return false;
  const size_t length = std::strlen(name);
  // The search goes on one character after a hit that is only part of a word: for GL_EXT_bgra in
  // "GL_EXT_bgra_x GL_EXT_bgra" the first hit fails on the underscore and the second one counts.
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    bool startsWord = at == list || at[-1] == ' ';
    bool endsWord = at[length] == '\0' || at[length] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool IsWglExtensionSupported(const char* name) {
  const GLubyte* text = glGetString(GL_EXTENSIONS);
  return text && ContainsExtensionWord(reinterpret_cast<const char*>(text), name);
}

bool HasBgraExtension(const char* extensions) {
  return extensions &&
         (std::strstr(extensions, "_texture_format_BGRA8888") || std::strstr(extensions, "GL_EXT_bgra"));
}

bool IsSoftwareRenderer(const char* renderer) {
  if (!renderer) return false;
  static const char* const kSoftwareNames[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
  for (const char* softwareName : kSoftwareNames)
    if (std::strstr(renderer, softwareName)) return true;
  return false;
}
