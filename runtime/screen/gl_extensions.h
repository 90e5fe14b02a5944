// GL extension entry points shared by the screen and the 3D engine, and the
// extension-string tests made when the GL window is created.
#pragma once
#include <GL/gl.h>

// Entry points loaded once per window creation; null when the extension is
// missing (users test the pointer before calling).
struct GlExtensionProcTable {
  // loaded when the extension string contains "GL_ARB_multitexture"
  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
  PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
  PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
  PFNGLGENBUFFERSARBPROC glGenBuffersARB;
  PFNGLBINDBUFFERARBPROC glBindBufferARB;
  PFNGLBUFFERDATAARBPROC glBufferDataARB;
  PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
  PFNGLMAPBUFFERARBPROC glMapBufferARB;
  PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB;
  PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB;
  // loaded when it contains "GL_ARB_fragment_program"
  PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB;
  PFNGLDELETEOBJECTARBPROC glDeleteObjectARB;
  PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB;
  PFNGLSHADERSOURCEARBPROC glShaderSourceARB;
  PFNGLCOMPILESHADERARBPROC glCompileShaderARB;
  PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB;
  PFNGLATTACHOBJECTARBPROC glAttachObjectARB;
  PFNGLGETINFOLOGARBPROC glGetInfoLogARB;
  PFNGLLINKPROGRAMARBPROC glLinkProgramARB;
  PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB;
  PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB;
  PFNGLUNIFORM1FARBPROC glUniform1fARB;
  PFNGLUNIFORM1IARBPROC glUniform1iARB;
  PFNGLGETATTRIBLOCATIONARBPROC glGetAttribLocationARB;
  PFNGLVERTEXATTRIB1FARBPROC glVertexAttrib1fARB;
};
extern GlExtensionProcTable GlExtensionProcs;

// Loads both groups from the current context, each when its extension name
// occurs anywhere in the extension string.
void LoadGlExtensionProcs();

// The current context's extension string; "" when there is none.
const char* GlExtensionString();
// True when name occurs in the blank-separated list as a whole word.
bool ContainsExtensionWord(const char* list, const char* name);
// Whole-word test of the current context's extension string.
bool IsWglExtensionSupported(const char* name);
// BGRA pixel data accepted by the GL (plain substring test, as drivers name it
// in several ways).
bool HasBgraExtension(const char* extensions);
// Renderers that draw on the processor rather than on graphics hardware.
bool IsSoftwareRenderer(const char* renderer);
