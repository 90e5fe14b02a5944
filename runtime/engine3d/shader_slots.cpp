// GLSL shader slots of the engine: sources read from disk or "mem://" blocks,
// compiled and linked through the ARB shader-object entry points, the current
// slot, and its uniforms and attributes. Failures go line by line to a reporter.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/files/memory_names.h"
#include "runtime/screen/gl_extensions.h"

namespace {

// Larger sources are refused rather than read into memory.
constexpr long kShaderSourceLimit = 1 << 20;

// Shared by all slots: the missing-support message is given once per run, and a call without a
// reporter does not use it up.
bool supportMessagePending = true;

const GlExtensionProcTable& Gl() { return GlExtensionProcs; }

void Report(ShaderReporter reporter, const char* text) {
  if (reporter) reporter(text);
}

// The unsigned cast lets one comparison refuse negatives too: -1 becomes 4294967295. Slots 0 to
// 254 pass.
bool ValidSlot(int32_t slot) { return static_cast<uint32_t>(slot) < static_cast<uint32_t>(kShaderSlotCount); }

// The whole source of a disk file or a live "mem://" block; false when it
// cannot be read or is larger than the limit.
bool ReadShaderSource(const char* name, std::string& text) {
  if (IsMemoryName(name)) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!LookupMemoryBlock(name, &data, &size) || size > kShaderSourceLimit) return false;
    // Copied, so the text no longer depends on the memory block.
    text.assign(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // The size is found by seeking to the end. Each later step runs only if those before it
  // succeeded, and every path from here on reaches fclose.
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && size <= kShaderSourceLimit && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    text.resize(static_cast<size_t>(size));
    // An empty file counts as read; a short read is a failure.
    ok = size == 0 || std::fread(&text[0], 1, text.size(), file) == text.size();
  }
  std::fclose(file);
  return ok;
}

void ReportInfoLog(uint32_t object, ShaderReporter reporter) {
  GLint length = 0;
  Gl().glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // One byte more than the reported length, all zeros, so the buffer is never empty and the text
  // stays terminated even if GL writes nothing.
  std::string log(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  Gl().glGetInfoLogARB(object, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
  Report(reporter, log.c_str());
}

void DeleteObjects(ShaderSlot& slot) {
  // Handles are zeroed as they are deleted, so a second call finds nothing to do. Callers check
  // first that glDeleteObjectARB exists.
  for (uint32_t* object : {&slot.program, &slot.vertexShader, &slot.fragmentShader}) {
    if (*object != 0) Gl().glDeleteObjectARB(*object);
    *object = 0;
  }
}

// One stage: result becomes its compile status; a source that cannot be read is
// reported and leaves result as it was.
void CompileStage(const char* file, GLenum kind, uint32_t& object, const char* failure, ShaderReporter reporter,
                  bool& result) {
  // A null or empty name means the stage is not wanted; result and object keep their values.
  if (!file || !*file) return;
  std::string text;
  if (!ReadShaderSource(file, text)) {
    Report(reporter, "shader source not readable:");
    Report(reporter, file);
    return;
  }
  object = Gl().glCreateShaderObjectARB(kind);
  const char* source = text.c_str();
  // With no length array GL reads up to the terminating zero, so a zero byte inside the source
  // would end it early.
  Gl().glShaderSourceARB(object, 1, &source, nullptr);
  Gl().glCompileShaderARB(object);
  result = GetShaderInfoLog(object, true, reporter);
  if (!result) Report(reporter, failure);
}

}  // namespace

ShaderTable::~ShaderTable() {
  // The entry point is null when the extension was not loaded, and this can run without any shader
  // ever having been used.
  if (!Gl().glDeleteObjectARB) return;
  for (ShaderSlot& slot : shaderSlots) {
    for (uint32_t* object : {&slot.program, &slot.vertexShader, &slot.fragmentShader}) {
      if (*object != 0) Gl().glDeleteObjectARB(*object);
      *object = 0;
    }
  }
}

bool GetShaderInfoLog(uint32_t object, bool isShader, ShaderReporter reporter) {
  GLint status = 0;
  Gl().glGetObjectParameterivARB(object, isShader ? GL_OBJECT_COMPILE_STATUS_ARB : GL_OBJECT_LINK_STATUS_ARB,
                                 &status);
  // The log is fetched only after a failure and only for a reporter; the return value is the
  // compile or link status itself.
  if (status != 0) return true;
  if (reporter) ReportInfoLog(object, reporter);
  return false;
}

bool Prismel3D::LoadShader(int32_t slotNumber, const char* vertexFile, const char* fragmentFile,
                           ShaderReporter reporter) {
  if (!ValidSlot(slotNumber)) return false;
  // These are pointers filled in at run time. Testing them together here lets the compile and link
  // steps call them unchecked; glDeleteObjectARB is not among them and is tested on its own below.
  if (!Gl().glCreateShaderObjectARB || !Gl().glCompileShaderARB || !Gl().glLinkProgramARB ||
      !Gl().glGetObjectParameterivARB || !Gl().glShaderSourceARB || !Gl().glCreateProgramObjectARB ||
      !Gl().glAttachObjectARB || !Gl().glGetInfoLogARB) {
    if (reporter && supportMessagePending) {
      supportMessagePending = false;
      reporter("No OpenGL 2.0 Shader Support");
    }
    return false;
  }
  ShaderSlot& slot = shaders.shaderSlots[slotNumber];
  // The old program goes before the new sources are read, so a failed reload does not bring it
  // back.
  if (Gl().glDeleteObjectARB) DeleteObjects(slot);
  // Starts false, so a call that names no file links nothing and returns false.
  bool result = false;
  CompileStage(vertexFile, GL_VERTEX_SHADER_ARB, slot.vertexShader, "vertex shader failed", reporter, result);
  CompileStage(fragmentFile, GL_FRAGMENT_SHADER_ARB, slot.fragmentShader, "fragment shader failed", reporter,
               result);
  // One stage is enough: the fixed-function pipeline stands in for the other.
  if (result && (slot.vertexShader != 0 || slot.fragmentShader != 0)) {
    slot.program = Gl().glCreateProgramObjectARB();
    if (slot.vertexShader != 0) Gl().glAttachObjectARB(slot.program, slot.vertexShader);
    if (slot.fragmentShader != 0) Gl().glAttachObjectARB(slot.program, slot.fragmentShader);
    Gl().glLinkProgramARB(slot.program);
    result = GetShaderInfoLog(slot.program, false, reporter);
    if (!result) Report(reporter, "link shader failed");
  }
  return result;
}

void Prismel3D::UseShader(int slot) {
  if (!Gl().glUseProgramObjectARB) return;
  if (ValidSlot(slot)) {
    // The uniform and attribute setters look names up in this slot, so it must change together
    // with the program in use. LoadShader does not bind, so a reloaded slot needs UseShader again.
    shaders.currentShader = slot;
    Gl().glUseProgramObjectARB(shaders.shaderSlots[slot].program);
  } else {
    // Any number out of range, such as -1, returns drawing to the fixed-function pipeline.
    shaders.currentShader = -1;
    Gl().glUseProgramObjectARB(0);
  }
}

namespace {

// The uniform's location in the slot's program; -1 (reported) when it has none.
GLint UniformLocation(const ShaderSlot& slot, const char* name, ShaderReporter reporter) {
  // Looked up by name on each call. GL also answers -1 for a uniform that is declared but not used
  // by the linked program.
  const GLint location = Gl().glGetUniformLocationARB(slot.program, name);
  if (location == -1) {
    Report(reporter, "undefined uniform:");
    Report(reporter, name);
  }
  return location;
}

}  // namespace

void Prismel3D::SetShaderUniformFloat(const char* name, float value, ShaderReporter reporter) {
  // Without a current slot the call does nothing and reports nothing. glUniform acts on the
  // program in use, which UseShader keeps equal to the current slot's.
  if (!Gl().glGetUniformLocationARB || !Gl().glUniform1fARB || !ValidSlot(shaders.currentShader)) return;
  const GLint location = UniformLocation(shaders.shaderSlots[shaders.currentShader], name, reporter);
  if (location != -1) Gl().glUniform1fARB(location, value);
}

void Prismel3D::SetShaderUniformInt(const char* name, int32_t value, ShaderReporter reporter) {
  // Sampler uniforms are set this way too, with the texture unit's number as value.
  if (!Gl().glGetUniformLocationARB || !Gl().glUniform1iARB || !ValidSlot(shaders.currentShader)) return;
  const GLint location = UniformLocation(shaders.shaderSlots[shaders.currentShader], name, reporter);
  if (location != -1) Gl().glUniform1iARB(location, value);
}

void Prismel3D::SetShaderAttribFloat(const char* name, float value, ShaderReporter reporter) {
  if (!Gl().glUseProgramObjectARB || !Gl().glGetAttribLocationARB || !Gl().glVertexAttrib1fARB ||
      !ValidSlot(shaders.currentShader))
    return;
  const GLint location = Gl().glGetAttribLocationARB(shaders.shaderSlots[shaders.currentShader].program, name);
  if (location == -1) {
    Report(reporter, "undefined attrib:");
    Report(reporter, name);
    // Leaves before the cast below, which would turn -1 into a huge index.
    return;
  }
  // Sets one constant value for the attribute, used for vertices that have no array enabled for
  // it. It belongs to the GL context, not to the program.
  Gl().glVertexAttrib1fARB(static_cast<GLuint>(location), value);
}

void Prismel3D::DeleteShaderSlot(int32_t slot) {
  // The slot is left with three zeros, ready for another LoadShader; currentShader is not changed.
  if (ValidSlot(slot) && Gl().glDeleteObjectARB) DeleteObjects(shaders.shaderSlots[slot]);
}
