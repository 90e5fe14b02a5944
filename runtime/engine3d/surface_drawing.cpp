// Drawing objects: the frame pair and blend weight, frustum culling of the
// surface's bounding sphere, the interleaved 92-byte vertices handed to GL from
// a buffer object (static for frame 0, streamed otherwise) or client arrays,
// the textures already bound, sphere mapping and the texture offset.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstddef>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/surface_state.h"
#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/values/number_convert.h"

namespace {

// Draws mesh surfaces through fixed-function GL. DrawObject resolves a slot and, for a
// multi-surface one, binds textures before each surface. DrawSurface then picks two frames, culls,
// and draws either a frame's stored triangles untouched or a copy rewritten into
// surface.baseTriangles. Light effect, blend weight and texture offset decide between the two, and
// with that which of the surface's two buffers is bound. The arrays enabled for a draw are
// disabled after it, because GL keeps such state between calls.
struct FramePair {
  int32_t first;
  int32_t second;
  float fraction;  // drawn = second + fraction x (first - second)
};

// Without interpolation b becomes first and a second, so the caller's fraction weighs b directly.
// With it the fraction runs the whole way from a to b: a = 2, b = 6 and 0.3 give position 3.2,
// hence frames 3 and 4 with weight 0.8, and 4 + 0.8 x (3 - 4) = 3.2. frameCount must be at least
// 1, or the clamp could yield -1.
FramePair ChooseFrames(int32_t a, int32_t b, float fraction, bool interpolate, int32_t frameCount) {
  FramePair pair{b, a, fraction};
  if (interpolate) {
    // An out-of-range fraction is cut to its fractional part, sign dropped: 2.25 and -0.25 both
    // become 0.25. Exactly 1 is kept, so b itself can be reached.
    if (fraction > 1.0f || fraction < 0.0f) fraction = std::fabs(std::fmod(fraction, 1.0f));
    const float position = static_cast<float>(b - a) * fraction + static_cast<float>(a);
    const int32_t whole = TruncToInt(position);
    if (a < b)
      pair = FramePair{whole, whole + 1, 1.0f - (position - static_cast<float>(whole))};
    else if (a > b)
      pair = FramePair{whole + 1, whole, position - static_cast<float>(whole)};
    else
      pair = FramePair{a, a, 0.0f};
  }
  // whole + 1 can lie past the last frame, and the caller's numbers are unchecked, yet both
  // results index the frame list.
  auto clamp = [&](int32_t frame) { return frame < 0 ? 0 : frame >= frameCount ? frameCount - 1 : frame; };
  pair.first = clamp(pair.first);
  pair.second = clamp(pair.second);
  if (!(pair.fraction == pair.fraction)) pair.fraction = 0.0f;  // NaN draws the first frame
  return pair;
}

// The largest stretch of the matrix's three axis columns.
float LargestAxisLength(const float m[16]) {
  // The bounding radius is multiplied by this one factor, so with uneven axis scales the largest
  // is taken to keep the sphere around the surface.
  float largest = 0.0f;
  for (int column = 0; column < 3; ++column) {
    const float* axis = m + 4 * column;
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length > largest) largest = length;
  }
  return largest;
}

const GlExtensionProcTable& Gl() { return GlExtensionProcs; }

}  // namespace

// Takes effect at the next DrawSurface; while either value is non-zero even frame 0 goes through
// the work array.
void Prismel3D::SetTextureOffset(float u, float v) {
  drawing.textureOffset[0] = u;
  drawing.textureOffset[1] = v;
}

void Prismel3D::DrawObject(int32_t slotNumber, int32_t frameA, int32_t frameB, float fraction, bool interpolate) {
  if (slotNumber < 0 || slotNumber >= objects.objectSlots.count) return;
  ObjectSlot& slot = objects.objectSlots.data[slotNumber];
  if (!slot.used) return;
  if (!slot.multiSurface) {
    if (slot.surfaces.count > 0) DrawSurface(slot.surfaces.data[0], frameA, frameB, fraction, interpolate, nullptr);
    return;
  }
  const uint32_t* table = slot.textures.count > 0 ? slot.textures.data : nullptr;
  // a texture number outside the slot's table means no texture
  auto inTable = [&](int32_t n) { return n >= 0 && n < slot.textures.count ? n : -1; };
  for (int32_t i = 0; i < slot.surfaces.count; ++i) {
    MeshObjectX& surface = slot.surfaces.data[i];
    if (table)
      screen->BindSpriteTexture(inTable(surface.spriteA), inTable(surface.spriteB), 0, table);
    else
      screen->BindSpriteTexture(-1, -1, 0, nullptr);
    DrawSurface(surface, frameA, frameB, fraction, interpolate, table);
  }
}

void Prismel3D::DrawSurface(MeshObjectX& surface, int32_t frameA, int32_t frameB, float fraction, bool interpolate,
                            const uint32_t* textureTable) {
  if (surface.frames.count == 0 || surface.frames.data[0].nodes.count == 0) return;
  const FramePair pair = ChooseFrames(frameA, frameB, fraction, interpolate, surface.frames.count);
  if (surface.frames.data[pair.first].triangles.count == 0) surface.BuildTriangles();
  const MeshFrame& first = surface.frames.data[pair.first];
  const MeshFrame& second = surface.frames.data[pair.second];

  // The stack composes lazily: before this call the matrix may still hold only the parent's base,
  // which would misplace the culling sphere.
  UpdateTransformMatrix();
  const float* m = transforms.Current().matrix;
  const float centre[3] = {m[0] * first.centre[0] + m[4] * first.centre[1] + m[8] * first.centre[2] + m[12],
                           m[1] * first.centre[0] + m[5] * first.centre[1] + m[9] * first.centre[2] + m[13],
                           m[2] * first.centre[0] + m[6] * first.centre[1] + m[10] * first.centre[2] + m[14]};
  const bool shadowVolume = lights.lightEffect && lights.lightEffectMode == 3;
  // A shadow volume is drawn even when the surface itself is out of view, because its shadow can
  // still fall into view.
  if (!SphereInFrustum(centre[0], centre[1], centre[2], first.radius * LargestAxisLength(m)) && !shadowVolume) return;

  glColor4f(1, 1, 1, screen->alpha);
  SwitchGlCapability(GlSlot::kColorMaterial, true);
  if (lights.lightEffect) {
    if (lights.lightEffectMode == 1)
      surface.ComputeNormals(true, objects.finishingMode == 2, true);
    else
      surface.ComputeNormals(true, false, false);
  }
  if (surface.baseTriangles.count == 0) surface.BuildTriangles();
  if (shadowVolume) {
    DrawSurfaceShadow(surface);
    return;
  }

  // the vertex source: a frame's own list, or the work array rewritten
  const bool direct = !lights.lightEffect && pair.fraction == 0.0f && drawing.textureOffset[0] == 0.0f &&
                      drawing.textureOffset[1] == 0.0f;
  const GrowArray<MeshVertex>* source = &first.triangles;
  bool staticSource = direct && pair.first == 0;
  if (!direct) {
    GrowArray<MeshVertex>& work = surface.baseTriangles;
    // frames of a built object may differ in length: only the vertices all three lists hold are used
    int32_t count = work.count < first.triangles.count ? work.count : first.triangles.count;
    if (second.triangles.count < count) count = second.triangles.count;
    const float w = pair.fraction;
    for (int32_t i = 0; i < count; ++i) {
      MeshVertex& out = work.data[i];
      const MeshVertex& from = first.triangles.data[i];
      const MeshVertex& to = second.triangles.data[i];
      // fresh u and v every draw, so the offset never adds up
      out = from;
      // A weight of zero keeps the copy of first. Otherwise only position and normal are blended
      // and the other fields stay those of first; x = 10 in first and 20 in second at weight 0.8
      // give 20 + 0.8 x (10 - 20) = 12.
      if (w != 0.0f) {
        for (int k = 0; k < 3; ++k) {
          out.position[k] = to.position[k] + w * (from.position[k] - to.position[k]);
          out.normal[k] = to.normal[k] + w * (from.normal[k] - to.normal[k]);
        }
      }
      out.u += drawing.textureOffset[0];
      out.v += drawing.textureOffset[1];
    }
    work.count = count;
    if (lights.lightEffect && (lights.lightEffectMode == 1 || lights.lightEffectMode == 2))
      WriteEffectVertices(surface, work, pair.fraction == 0.0f ? first : second);
    source = &work;
    // frame 0's own list must stay in the static buffer; the work array is streamed
    staticSource = false;
  }

  // buffers: the static one holds frame 0 and is filled again only when it changed
  const char* base = reinterpret_cast<const char*>(source->data);
  const bool buffers =
      drawing.useBufferObjects && Gl().glBindBufferARB && Gl().glGenBuffersARB && Gl().glBufferDataARB;
  if (buffers) {
    // Entry 0 belongs to the unmodified frame 0, entry 1 to everything streamed; the GL name is
    // made at first use.
    uint32_t& name = surface.vertexBuffer[staticSource ? 0 : 1];
    if (name == 0) Gl().glGenBuffersARB(1, &name);
    Gl().glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    const GLsizeiptrARB bytes = static_cast<GLsizeiptrARB>(source->count) * static_cast<GLsizeiptrARB>(sizeof(MeshVertex));
    if (!staticSource) {
      Gl().glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, source->data, GL_STREAM_DRAW_ARB);
    } else if (surface.staticBufferStale) {
      // Code that changes frame 0's triangles must set staticBufferStale, or the old contents go
      // on being drawn from this buffer.
      Gl().glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, source->data, GL_STATIC_DRAW_ARB);
      surface.staticBufferStale = 0;
    }
    // With a buffer bound, GL reads the pointer arguments as byte offsets into it, so the base
    // becomes null.
    base = nullptr;
  }
  constexpr GLsizei kStride = sizeof(MeshVertex);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, kStride, base + offsetof(MeshVertex, position));
  const bool multitexture = Gl().glClientActiveTextureARB != nullptr;
  const bool secondUnit =
      screen->sprites.currentSprite >= 0 && screen->sprites.currentSecondSprite >= 0 && multitexture;
  if (screen->sprites.currentSprite >= 0) {
    if (secondUnit) {
      // Both units read the same u, v. Unit 0 is selected last because later texture coordinate
      // calls act on the selected unit.
      Gl().glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(MeshVertex, u));
      Gl().glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(MeshVertex, u));
  }
  if (surface.hasColours && !lights.lightEffect) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, kStride, base + offsetof(MeshVertex, r));
  }
  const bool effectUnits = lights.lightEffect && (lights.lightEffectMode == 1 || lights.lightEffectMode == 2);
  if (effectUnits) BeginEffectUnits(surface, base);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  ApplyTransform();
  // Normals are passed only where something uses them: lighting, or sphere mapping, which derives
  // its coordinates from them.
  if (lights.lightMask != 0 || drawing.sphereMapping) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, kStride, base + offsetof(MeshVertex, normal));
  }
  if (drawing.sphereMapping) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    SwitchGlCapability(GlSlot::kTextureGenS, true);
    SwitchGlCapability(GlSlot::kTextureGenT, true);
  }
  glDrawArrays(GL_TRIANGLES, 0, source->count);
  // Paired with BeginEffectUnits by the same condition; the arrays, the buffer and the matrix are
  // still in place here.
  if (effectUnits) EndEffectUnits(surface, surface.baseTriangles, buffers, textureTable);
  if (drawing.sphereMapping) {
    SwitchGlCapability(GlSlot::kTextureGenS, false);
    SwitchGlCapability(GlSlot::kTextureGenT, false);
  }
  // Disabling an array that was not enabled is harmless in GL, so the conditions above are not
  // repeated.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (secondUnit) {
    // Texture coordinate arrays are enabled per unit, so unit 1 needs its own call.
    Gl().glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    Gl().glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  // A buffer left bound would turn later client-array pointers into offsets.
  if (buffers) Gl().glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glPopMatrix();
  SwitchGlCapability(GlSlot::kColorMaterial, false);
  // Drawing with a colour array leaves GL's current colour undefined, so it is set again.
  glColor4f(1, 1, 1, screen->alpha);
}
