// The light effects drawn with the surface: dot3 lighting through the texture
// combiner (mode 1) and cel shading with a brightness ramp texture and a black
// outline (mode 2).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/vector_maths.h"
#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"

// Prepares vertices and texture units for a surface's light effect and undoes the set-up
// afterwards. WriteEffectVertices puts per-vertex light data into the work list, BeginEffectUnits
// points the two texture units at it, and EndEffectUnits draws the cel outline and binds the
// sprites again. All three branch on lights.lightEffectMode, so it must not change between them.
// The brightness levels in ShadeTable are shared by all surfaces, while each surface keeps its own
// ramp texture, built from those levels and its colour table.
GrowArray<uint8_t> ShadeTable{128, 512};

namespace {

constexpr uint8_t kDefaultLevels[16] = {100, 160, 160, 160, 160, 160, 160, 207, 255, 255, 255, 255, 255, 255, 255, 255};
constexpr GLsizei kStride = sizeof(MeshVertex);

const GlExtensionProcTable& Gl() { return GlExtensionProcs; }

bool CopyLevels(const uint8_t* levels, int32_t n) {
  // The count stays 0 until the copy is complete, so a failed Reserve leaves an empty table, which
  // UploadObjectTexture tries to fill with the default levels.
  ShadeTable.count = 0;
  if (!ShadeTable.Reserve(n)) return false;
  for (int32_t i = 0; i < n; ++i) ShadeTable.data[i] = levels[i];
  ShadeTable.count = n;
  return true;
}

bool IsIdentity3x3(const float m[16]) {
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row)
      if (m[4 * column + row] != (row == column ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace

void UploadObjectTexture(MeshObjectX* surface, bool bgra) {
  // A ramp already made is kept, so changed levels show only once the name is back to 0, as
  // SetShadeTable makes it.
  if (surface->surfaceTexture != 0) return;
  // a mesh without colours shades white
  const uint32_t white = 0xFFFFFF;
  const uint32_t* colours = surface->colourTable.count > 0 ? surface->colourTable.data : &white;
  const int32_t c = surface->colourTable.count > 0 ? surface->colourTable.count : 1;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (limit <= 0) limit = 64;
  // One row per colour, rounded up to a power of two: 5 colours give 8 rows. The driver's size
  // limit is applied last, and colours beyond it get no row.
  int32_t height = 1;
  while (height < c && height < 16384) height *= 2;
  if (height < c) height = c;
  if (height > limit) height = limit;
  // WriteEffectVertices multiplies by this to hit the middle of a row: with 8 rows, group 3 gives
  // (3 + 0.5) / 8 = 0.4375.
  surface->rampRowScale = 1.0f / static_cast<float>(height);

  if (ShadeTable.count == 0) CopyLevels(kDefaultLevels, 16);
  const int32_t n = ShadeTable.count > 0 ? ShadeTable.count : 1;
  // The width doubles until each level has four texels or 512 is reached: 16 levels fit in 64, 100
  // levels take 512.
  int32_t width = 64;
  while (4 * n > width && width < 512) width *= 2;

  std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int32_t r = 0; r < height; ++r) {
    // Padding rows past the last colour repeat colour 0.
    const int32_t colour = static_cast<int32_t>(colours[r < c ? r : 0]);
    // Table values from -4 to -1, read as signed, are not scaled as colours; the level itself
    // becomes a grey.
    const bool grey = colour >= -4 && colour <= -1;
    for (int32_t x = 0; x < width; ++x) {
      // Integer division picks the level: with 16 levels over 64 texels, x 0 to 3 read level 0 and
      // x 63 reads level 15.
      const int32_t l = ShadeTable.count > 0 ? ShadeTable.data[(x * n) / width] : 255;
      uint8_t* t = &texels[(static_cast<size_t>(r) * width + x) * 4];
      const int32_t red = grey ? l : (colour & 0xFF) * l / 255;
      const int32_t green = grey ? l : ((colour >> 8) & 0xFF) * l / 255;
      const int32_t blue = grey ? l : ((colour >> 16) & 0xFF) * l / 255;
      // the texture's red channel carries red in both byte orders
      t[0] = static_cast<uint8_t>(bgra ? blue : red);
      t[1] = static_cast<uint8_t>(green);
      t[2] = static_cast<uint8_t>(bgra ? red : blue);
      t[3] = 255;
    }
  }
  // The texels are packed without gaps, so a row length or skip left by another upload would make
  // GL read the wrong bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // bound on the active unit, past the sprite binder
  ForgetTextureBindings();
  glGenTextures(1, &surface->surfaceTexture);
  glBindTexture(GL_TEXTURE_2D, surface->surfaceTexture);
  // Clamping keeps the linear filter from mixing the first and last levels at the ends of the
  // ramp.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // No mipmaps are uploaded, and with GL's default minifying filter the texture would count as
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
}

void Prismel3D::SetShadeTable(const uint8_t* levels, int32_t n) {
  const uint8_t flat = 255;
  // Missing or empty input, or a copy that fails, falls back to the single level 255, which leaves
  // colours unshaded.
  if (n < 1 || !levels || !CopyLevels(levels, n)) CopyLevels(&flat, 1);
  for (int32_t s = 0; s < objects.objectSlots.count; ++s) {
    ObjectSlot& slot = objects.objectSlots.data[s];
    for (int32_t i = 0; i < slot.surfaces.count; ++i) {
      // A name set to 0 makes the next BeginEffectUnits in mode 2 build the ramp again from the
      // new levels.
      uint32_t& ramp = slot.surfaces.data[i].surfaceTexture;
      if (ramp != 0) glDeleteTextures(1, &ramp);
      ramp = 0;
    }
  }
}

void Prismel3D::WriteEffectVertices(MeshObjectX& surface, GrowArray<MeshVertex>& work, const MeshFrame& lightFrame) {
  if (!Gl().glMultiTexCoord2fARB) return;
  float light[3];
  // The vertices are in object space, so the light is brought there once instead of transforming
  // each vertex.
  InverseTransformPoint(transforms.Current().matrix, lights.effectLightPosition, light);
  const int32_t count = work.count < lightFrame.triangles.count ? work.count : lightFrame.triangles.count;
  for (int32_t i = 0; i < work.count; ++i) {
    MeshVertex& v = work.data[i];
    float l[3] = {light[0] - v.position[0], light[1] - v.position[1], light[2] - v.position[2]};
    NormalizeVec3(l);
    if (lights.lightEffectMode == 1) {
      // Vertex i takes its tangent and bitangent from corner i of lightFrame, so both lists must
      // be in the same order.
      if (i >= count) break;
      const MeshVertex& basis = lightFrame.triangles.data[i];
      // Colours can't carry negative numbers, so -1..1 is packed into 0..1. A light straight along
      // the normal, at right angles to both tangents, gives (0.5, 0.5, 1).
      v.light[0] = Dot3(basis.tangent, l) * 0.5f + 0.5f;
      v.light[1] = Dot3(basis.bitangent, l) * 0.5f + 0.5f;
      v.light[2] = Dot3(v.normal, l) * 0.5f + 0.5f;
    } else {
      // A copy is normalised so that v.normal keeps its length.
      float d[3] = {v.normal[0], v.normal[1], v.normal[2]};
      NormalizeVec3(d);
      const float u = Dot3(l, d);
      // In this mode the bitangent holds the ramp's texture coordinates: brightness across, colour
      // row down. A face turned away has a negative u and is held at 0.05.
      v.bitangent[0] = u < 0.05f ? 0.05f : u > 0.95f ? 0.95f : u;
      v.bitangent[1] = (static_cast<float>(v.group) + 0.5f) * surface.rampRowScale;
    }
  }
}

void Prismel3D::BeginEffectUnits(MeshObjectX& surface, const char* base) {
  if (!Gl().glClientActiveTextureARB || !Gl().glActiveTextureARB) return;
  if (lights.lightEffectMode == 1) {
    Gl().glActiveTextureARB(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    Gl().glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // When a vertex buffer is bound, GL reads these pointers as offsets into it, so base then has
    // to be an offset too.
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(MeshVertex, u));
    Gl().glActiveTextureARB(GL_TEXTURE0_ARB);
    // Unit 0 takes the dot product of the light vector and its texel, and unit 1 multiplies its
    // own texture by that result.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB_EXT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    Gl().glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(MeshVertex, u));
    glEnableClientState(GL_COLOR_ARRAY);
    // The packed light vector travels as the vertex colour, which the combiner reads as
    // GL_PRIMARY_COLOR.
    glColorPointer(3, GL_FLOAT, kStride, base + offsetof(MeshVertex, light));
    return;
  }
  if (lights.lightEffectMode != 2) return;
  // the ramp's upload binds it on unit 0: the sprite goes there after it
  UploadObjectTexture(&surface, screen->display.bgraSupported != 0);
  if (screen->sprites.currentSprite >= 0)
    screen->BindSpriteTexture(screen->sprites.currentSprite, -1, screen->sprites.currentUseSecond, nullptr);
  Gl().glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, surface.surfaceTexture);
  glEnable(GL_TEXTURE_2D);
  Gl().glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(MeshVertex, bitangent));
  Gl().glActiveTextureARB(GL_TEXTURE0_ARB);
  Gl().glClientActiveTextureARB(GL_TEXTURE0_ARB);
  if (screen->sprites.currentSprite >= 0) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(MeshVertex, u));
  }
}

void Prismel3D::EndEffectUnits(MeshObjectX& surface, GrowArray<MeshVertex>& work, bool buffers,
                               const uint32_t* textureTable) {
  if (!Gl().glClientActiveTextureARB || !Gl().glActiveTextureARB) return;
  // Read before the binds with -1 below, so that the last line can bind the same sprites again.
  const int32_t sprite = screen->sprites.currentSprite, second = screen->sprites.currentSecondSprite;
  const int useSecond = screen->sprites.currentUseSecond;
  // The outline is a second, slightly swollen copy of the surface with the opposite faces culled.
  // It needs culling on, or the black copy would cover the surface.
  if (lights.lightEffectMode == 2 && drawing.cullMode != 0 && surface.frames.count > 0) {
    const MeshFrame& first = surface.frames.data[0];
    const TransformRecord& level = transforms.Current();
    const float* m = level.matrix;
    float eye[3];
    InverseTransformPoint(m, camera.cameraEye, eye);
    const float dx = eye[0] - first.centre[0], dy = eye[1] - first.centre[1], dz = eye[2] - first.centre[2];
    const float squared = dx * dx + dy * dy + dz * dz;
    // Growing the width with the eye's distance keeps the line about equally thick on screen: a
    // tangent of 1 at distance 100 gives 0.3.
    float width = camera.cullTangent * (squared <= 1e-7f ? 0.0f : std::sqrt(squared)) * 0.003f;
    if (!IsIdentity3x3(m)) {
      const float scale = (level.scale[0] + level.scale[1] + level.scale[2]) / 3.0f;
      if (scale != 0.0f) width /= scale * scale;
    }
    // A line wider than half the radius would swamp the shape, so the outline is left out.
    if (width <= first.radius * 0.5f) {
      if (width < 1e-7f) width = 1e-7f;
      SetCullMode(static_cast<int8_t>(-drawing.cullMode));
      // This moves the work list itself, so the surface must be drawn before this call and the
      // list refilled before it is used again.
      for (int32_t i = 0; i < work.count; ++i)
        for (int k = 0; k < 3; ++k) work.data[i].position[k] += width * work.data[i].normal[k];
      // The bound buffer holds its own copy of the vertices, so the moved positions have to be
      // sent again.
      if (buffers)
        Gl().glBufferDataARB(GL_ARRAY_BUFFER_ARB,
                             static_cast<GLsizeiptrARB>(work.count) * static_cast<GLsizeiptrARB>(kStride), work.data,
                             GL_STREAM_DRAW_ARB);
      screen->BindSpriteTexture(-1, -1, 0, nullptr);
      SwitchGlCapability(GlSlot::kLighting, false);
      SwitchGlCapability(GlSlot::kColorMaterial, true);
      // With the colour array or lighting still on, the black set next would not decide the
      // colour.
      glDisableClientState(GL_COLOR_ARRAY);
      glColor3f(0, 0, 0);
      glDepthFunc(GL_LEQUAL);
      glDrawArrays(GL_TRIANGLES, 0, work.count);
      glDepthFunc(GL_LESS);
      SetCullMode(static_cast<int8_t>(-drawing.cullMode));
      // Lighting comes back only if some GL light is in use.
      if (lights.lightMask != 0) SwitchGlCapability(GlSlot::kLighting, true);
    }
  }
  Gl().glActiveTextureARB(GL_TEXTURE0_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  Gl().glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  Gl().glClientActiveTextureARB(GL_TEXTURE0_ARB);
  // the ramp went onto unit 1 behind the binder's back: forget, then bind the sprites again
  screen->BindSpriteTexture(-1, -1, 0, nullptr);
  screen->BindSpriteTexture(sprite, second, useSecond, textureTable);
}
