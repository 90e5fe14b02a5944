// The 3D commands over the engine object, with the layer's own texture pair,
// second-texture flag and cull mode.
#include "runtime/engine3d/commands.h"

#include <vector>

#include "runtime/engine3d/collision_geometry.h"
#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/surface_state.h"
#include "runtime/files/media_archive.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/values/error_state.h"
#include "runtime/values/project_settings.h"
#include "runtime/values/rt_string.h"

// These commands narrow their double arguments to float and forward them to EngineObject, and
// those that use the engine return early while it is null. The layer keeps a little state of its
// own: the texture pair and the second-texture flag. Begin3D resets the pair, SetTexture3D
// replaces it, and the object drawing commands bind it again before each draw. With the debug
// setting on, several collision commands also draw the shape they tested.
uint8_t UseSecondTextureFlag = 0;

namespace {

int32_t textureSprite1 = -1;
int32_t textureSprite2 = -1;

float F(double value) { return static_cast<float>(value); }

// Line widths and point sizes share this range: 0.2 becomes 1 and 600 becomes 512.
float ClampWidth(double value) { return value < 1 ? 1.0f : value > 512 ? 512.0f : F(value); }

// Handed to the engine as the error callback for loading shaders and setting uniforms; it stays
// silent unless the debug setting is on.
void ReportShaderError(const char* text) {
  if (!ProjectSettings.debug) return;
  RtString line(text);
  line += "\n";
  DebugOutput(line);
}

// Points the current shader's two samplers at texture units 0 and 1. Begin3D and SetTexture3D call
// it after binding the pair; with no shader selected there is nothing to set.
void SetSamplerUniforms() {
  if (EngineObject->shaders.currentShader < 0) return;
  EngineObject->SetShaderUniformInt("TextureID1", 0, nullptr);
  EngineObject->SetShaderUniformInt("TextureID2", 1, nullptr);
}

// The debug primitives bind an empty pair of their own, so an object drawn after one would lose
// its textures without this call.
void BindTexturePair() {
  EngineObject->screen->BindSpriteTexture(textureSprite1, textureSprite2, UseSecondTextureFlag, nullptr);
}

// A number array without a block ends the program through the bounds report.
bool HasBlock(const RtArray<double>& a) {
  if (a.data) return true;
  (void)a(0);
  return false;
}

// Only a flat array of 16 passes. A 4 by 4 array holds as many numbers but is turned down, because
// the matrix commands walk the block with a single index.
bool HoldsSixteen(const RtArray<double>& a) { return a.dims == 1 && a.size0 == 16; }

}  // namespace

// Only stores the flag; it takes effect the next time the pair is bound.
void SetUseSecondTexture(int32_t on) { UseSecondTextureFlag = on != 0 ? 1 : 0; }

// Each 3D pass starts without culling, lights or textures, so a program has to set its cull mode,
// lights and texture pair again after this call.
void Begin3D(double nearPlane, double farPlane, double fov) {
  if (!EngineObject) return;
  EngineObject->ClearDepth();
  EngineObject->Begin3D(F(nearPlane), F(farPlane), F(fov));
  EngineObject->SetCullMode(0);
  EngineObject->lights.lightMask = 0;
  textureSprite1 = textureSprite2 = -1;
  BindTexturePair();
  SetSamplerUniforms();
}

void End3D() {
  if (!EngineObject) return;
  EngineObject->SetShadowPass(false);
  EngineObject->screen->ResetRenderState();
}

void ClearDepth() {
  if (EngineObject) EngineObject->ClearDepth();
}

void SetDepthTest(int32_t on) {
  if (EngineObject) EngineObject->SetDepthTest(on != 0);
}

// Binds at once, for vertices drawn directly, and remembers the pair for later DrawObject calls.
void SetTexture3D(int32_t sprite1, int32_t sprite2) {
  if (!EngineObject) return;
  textureSprite1 = sprite1;
  textureSprite2 = sprite2;
  BindTexturePair();
  SetSamplerUniforms();
}

void SetTextureOffset(double u, double v) {
  if (EngineObject) EngineObject->SetTextureOffset(F(u), F(v));
}

void SetCameraLight(int32_t light, int32_t colour) {
  if (EngineObject) EngineObject->SetCameraLight(light, colour);
}

void SetLight(int32_t light, int32_t colour, double x, double y, double z, double dx, double dy, double dz,
              double cutoff) {
  if (EngineObject)
    EngineObject->SetLight(light, colour, F(x), F(y), F(z), F(dx), F(dy), F(dz), F(cutoff),
                           ProjectSettings.debug != 0);
}

void SetFog(double colour, double exponential, double a, double b) {
  if (EngineObject)
    EngineObject->SetFog(static_cast<int32_t>(colour), static_cast<int32_t>(exponential), F(a), F(b));
}

void DrawAxes(double x, double y, double z) {
  if (EngineObject) EngineObject->DrawAxes(F(x), F(y), F(z));
}

void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, double colour) {
  if (!EngineObject) return;
  const float a[3] = {F(x1), F(y1), F(z1)}, b[3] = {F(x2), F(y2), F(z2)};
  EngineObject->DrawLine3D(a, b, static_cast<int32_t>(colour), ClampWidth(width));
}

void DrawPoint3D(double x, double y, double z, double size, int32_t colour) {
  if (!EngineObject) return;
  const float p[3] = {F(x), F(y), F(z)};
  EngineObject->DrawPoint3D(p, colour, ClampWidth(size));
}

void SetSmoothingMode(int32_t n) {
  // The remainder folds larger numbers back into the three modes: 3 gives 0 and 4 gives 1.
  if (EngineObject) EngineObject->objects.finishingMode = n % 3;
}

void FreeObject(int32_t slot) {
  if (EngineObject) EngineObject->FreeObject(slot, 1);
}

void AddAnimationFrame(int32_t frame) {
  if (EngineObject) EngineObject->AddAnimationFrame(frame);
}

void AddObjectVertex(double x, double y, double z, double u, double v, int32_t colour) {
  if (EngineObject) EngineObject->AddObjectVertex(F(x), F(y), F(z), F(u), F(v), colour);
}

void AddGroupMarker() {
  if (EngineObject) EngineObject->AddGroupMarker(1);
}

void EndObject() {
  if (EngineObject) EngineObject->EndObject();
}

// The -1 given without an engine is also what LoadScene relies on to stop before it touches
// EngineObject.
int32_t FindFreeObject() {
  if (!EngineObject) return -1;
  return EngineObject->objects.FindFree();
}

void DrawObject(int32_t slot, int32_t frame) {
  if (!EngineObject) return;
  BindTexturePair();
  // One frame passed as both ends, with fraction 0 and interpolation off, shows that frame
  // unblended.
  EngineObject->DrawObject(slot, frame, frame, 0.0f, false);
}

void DrawObjectInterpolated(int32_t slot, int32_t frameA, int32_t frameB, double fraction, int32_t interpolate) {
  if (!EngineObject) return;
  BindTexturePair();
  EngineObject->DrawObject(slot, frameA, frameB, F(fraction), interpolate != 0);
}

// The triangle lists hold three vertices per face, so 36 vertices make 12 faces. Only the first
// frame of each surface is counted, and surfaces without frames add nothing.
int32_t GetObjectFaceCount(int32_t slot) {
  if (!EngineObject || slot < 0 || slot >= EngineObject->objects.objectSlots.count) return 0;
  const ObjectSlot& object = EngineObject->objects.objectSlots.data[slot];
  int64_t vertices = 0;
  for (int32_t i = 0; i < object.surfaces.count; ++i)
    if (object.surfaces.data[i].frames.count > 0) vertices += object.surfaces.data[i].frames.data[0].triangles.count;
  return static_cast<int32_t>(vertices / 3);
}

void SetCameraUp(double x, double y, double z) {
  if (EngineObject) EngineObject->SetCameraUp(F(x), F(y), F(z));
}

void SetCamera(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ) {
  if (EngineObject) EngineObject->SetCamera(F(eyeX), F(eyeY), F(eyeZ), F(targetX), F(targetY), F(targetZ));
}

void AddRotation(double angle, double x, double y, double z) {
  if (EngineObject) EngineObject->AddRotation(F(angle), F(x), F(y), F(z));
}

void SetTranslation(double x, double y, double z) {
  if (EngineObject) EngineObject->SetTranslation(F(x), F(y), F(z));
}

void SetScale(double x, double y, double z) {
  if (EngineObject) EngineObject->SetScale(F(x), F(y), F(z));
}

void PushTransform() {
  if (EngineObject) EngineObject->PushTransform();
}

void PopTransform() {
  if (EngineObject) EngineObject->PopTransform();
}

void SetCullMode(int32_t mode) {
  // The sign is taken before narrowing to int8_t: a plain cast would turn 256 into 0 and switch
  // culling off.
  if (EngineObject) EngineObject->SetCullMode(static_cast<int8_t>(mode == 0 ? 0 : mode < 0 ? -1 : 1));
}

void SetSphereMapping(int32_t on) {
  if (EngineObject) EngineObject->drawing.sphereMapping = on != 0 ? 1 : 0;
}

// The three results are written only when the projection succeeds; otherwise the caller's
// variables keep their old values.
void ProjectPoint3D(double x, double y, double z, double& screenX, double& screenY, double& depth) {
  if (!EngineObject) return;
  float wx, wy, wz;
  if (!ProjectPoint(F(x), F(y), F(z), &wx, &wy, &wz, EngineObject->screen->GetViewport(),
                    EngineObject->camera.projectionMatrix, EngineObject->camera.viewMatrix))
    return;
  screenX = wx, screenY = wy, depth = wz;
}

void UnprojectPoint3D(double screenX, double screenY, double depth, double& x, double& y, double& z) {
  if (!EngineObject) return;
  float px, py, pz;
  // OpenGL counts window rows from the bottom, so the row is flipped first: on a screen 480 high,
  // row 0 becomes 479.
  const float upward = F(static_cast<double>(EngineObject->screen->display.height - 1) - screenY);
  if (!UnprojectPoint(F(screenX), upward, F(depth), &px, &py, &pz, EngineObject->screen->GetViewport(),
                      EngineObject->camera.projectionMatrix, EngineObject->camera.viewMatrix))
    return;
  // As in ProjectPoint3D, the outputs change only on success.
  x = px, y = py, z = pz;
}

void UseShader(int32_t slot) {
  if (EngineObject) EngineObject->UseShader(slot);
}

int32_t LoadShader(int32_t slot, const RtString& vertexFile, const RtString& fragmentFile) {
  if (!EngineObject) return 0;
  return EngineObject->LoadShader(slot, vertexFile.c_str(), fragmentFile.c_str(), ReportShaderError) ? 1 : 0;
}

void SetShaderUniform(const RtString& name, double value) {
  if (EngineObject) EngineObject->SetShaderUniformFloat(name.c_str(), F(value), ReportShaderError);
}

int32_t CollideObjectSphere(int32_t slot, int32_t frame, double radius, double x, double y, double z) {
  if (!EngineObject) return 0;
  const float c[3] = {F(x), F(y), F(z)};
  const bool hit = EngineObject->CollideObjectSphere(slot, frame, F(radius), c);
  // The debug outline is thick red for a hit and thin green for a miss; the test has to run first,
  // since its result picks both colour and width.
  if (ProjectSettings.debug) EngineObject->DrawWireSphere(c, F(radius), hit ? 0xFF : 0xFF00, hit ? 5 : 1);
  return hit ? 1 : 0;
}

int32_t CollideObjectBox(int32_t slot, int32_t frame, double x, double y, double z, double width, double height,
                         double depth) {
  if (!EngineObject) return 0;
  const float c[3] = {F(x), F(y), F(z)};
  // The arguments are full sizes and the vectors half edges, so width 4 gives 2 to either side.
  // The order is x, z, y, and DrawWireBox gets the same three, so the outline matches the tested
  // box.
  const float h1[3] = {F(width / 2), 0, 0}, h2[3] = {0, 0, F(depth / 2)}, h3[3] = {0, F(height / 2), 0};
  const bool hit = EngineObject->CollideObjectBox(slot, frame, c, h1, h2, h3);
  if (ProjectSettings.debug) EngineObject->DrawWireBox(c, h1, h2, h3, hit ? 0xFF : 0xFF00, hit ? 5 : 1);
  return hit ? 1 : 0;
}

// Takes the box's full sizes and passes on their halves. No stored object takes part, and nothing
// is drawn in debug mode.
int32_t CollideSphereBox(double x, double y, double z, double radius, double width, double height, double depth) {
  if (!EngineObject) return 0;
  const float c[3] = {F(x), F(y), F(z)};
  return EngineObject->CollideSphereBox(c, F(radius), F(width / 2), F(height / 2), F(depth / 2)) ? 1 : 0;
}

// A result of 0 means no hit, and a negative one a hit behind the origin, so callers should test
// for 0 rather than for a positive value.
double CollideObjectRay(int32_t slot, int32_t frame, double x, double y, double z, double dx, double dy, double dz) {
  if (!EngineObject) return 0;
  const float o[3] = {F(x), F(y), F(z)}, d[3] = {F(dx), F(dy), F(dz)};
  const double hit = EngineObject->CollideObjectRay(slot, frame, o, d);
  if (ProjectSettings.debug) {
    // red to the far distance for a miss, green up to a hit ahead, yellow to one behind
    const float reach = hit != 0 ? F(hit) : 1000.0f;
    // The result multiplies the direction as it was given: from the origin along (0, 0, 2), a
    // reach of 3 ends at z = 6.
    const float end[3] = {o[0] + d[0] * reach, o[1] + d[1] * reach, o[2] + d[2] * reach};
    EngineObject->DrawLine3D(o, end, hit == 0 ? 0xFF : hit > 0 ? 0xFF00 : 0xFFFF, hit == 0 ? 1.0f : 5.0f);
  }
  return hit;
}

int32_t GetLastHitFace() { return LastHitFace(); }

void LoadObject(const RtString& fileName, int32_t slot) {
  if (!EngineObject) return;
  char resolved[kMediaNameCapacity];
  // A name that cannot be resolved loads nothing, and the command returns no sign of it; LoadScene
  // is the form that reports success.
  if (ResolveMediaFile(MainMediaArchive, fileName.c_str(), resolved, true)) EngineObject->LoadObject(resolved, slot);
}

// Loads into the first free slot but returns 1 or 0, not the slot number. A full object table and
// a file that fails to load both give 0.
int32_t LoadScene(const RtString& fileName) {
  const int32_t slot = FindFreeObject();
  if (slot < 0) return 0;
  char resolved[kMediaNameCapacity];
  if (!ResolveMediaFile(MainMediaArchive, fileName.c_str(), resolved, true)) return 0;
  return EngineObject->LoadObject(resolved, slot) ? 1 : 0;
}

void ScaleObject(int32_t slot, double x, double y, double z) {
  if (!EngineObject || slot < 0 || slot >= EngineObject->objects.objectSlots.count) return;
  ObjectSlot& object = EngineObject->objects.objectSlots.data[slot];
  // The scale goes to each surface of the stored object, while SetScale passes its factors to the
  // engine's transform.
  for (int32_t i = 0; i < object.surfaces.count; ++i) object.surfaces.data[i].Scale(F(x), F(y), F(z));
}

int32_t SaveObject(const RtString& fileName, int32_t slot) {
  return EngineObject ? EngineObject->SaveObject(fileName.c_str(), slot) : 0;
}

// Fills one row per corner: position in columns 0 to 2, u and v in 3 and 4, colour in 5, normal in
// 6 to 8. The array is sized before the arguments are checked, so the caller gets 3 by 9 even for
// a bad slot or face.
void GetFaceData(int32_t slot, int32_t frame, int32_t face, RtArray<double>& data) {
  data.Dim(3, 9);
  if (!EngineObject || slot < 0 || slot >= EngineObject->objects.objectSlots.count || face < 0) return;
  const ObjectSlot& object = EngineObject->objects.objectSlots.data[slot];
  int64_t before = 0;
  for (int32_t s = 0; s < object.surfaces.count; ++s) {
    const MeshObjectX& surface = object.surfaces.data[s];
    // Surfaces without frames are passed over, as in GetObjectFaceCount, so they take up no face
    // numbers.
    if (surface.frames.count == 0) continue;
    // A frame missing from a surface ends the search, because the faces after it could no longer
    // be numbered.
    if (frame < 0 || frame >= surface.frames.count) return;
    const GrowArray<MeshVertex>& triangles = surface.frames.data[frame].triangles;
    const int64_t total = before + triangles.count / 3;
    // Face numbers run on across surfaces. With surfaces of 10 and 6 faces, face 12 is not below
    // 10, so before becomes 10; in the second surface it is face 2, whose corners start at vertex
    // 6.
    if (face < total) {
      for (int32_t j = 0; j < 3; ++j) {
        const MeshVertex& v = triangles.data[3 * (face - before) + j];
        // Going through uint32_t keeps a colour with its top bit set positive: -1 is returned as
        // 4294967295.
        const double row[9] = {v.position[0], v.position[1], v.position[2], v.u, v.v,
                               static_cast<double>(static_cast<uint32_t>(v.colour)),
                               v.normal[0], v.normal[1], v.normal[2]};
        for (int32_t k = 0; k < 9; ++k) data(j, k) = row[k];
      }
      return;
    }
    before = total;
  }
}

void GetTransformMatrix(RtArray<double>& matrix) {
  // An array that already has the right shape is kept and filled in place.
  if (!HoldsSixteen(matrix)) matrix.Dim(16);
  if (!HasBlock(matrix) || !EngineObject) return;
  // The current matrix must be brought up to date before it is read, or recent transform calls
  // could be missing from it.
  EngineObject->UpdateTransformMatrix();
  const float* m = EngineObject->transforms.Current().matrix;
  for (int32_t i = 0; i < 16; ++i) matrix.data[i] = m[i];
}

void AddTransformMatrix(const RtArray<double>& matrix) {
  // An array without a block goes to the bounds report, while one of another shape is silently
  // ignored. Both tests must precede the loop, which reads 16 numbers directly.
  if (!HasBlock(matrix) || !HoldsSixteen(matrix) || !EngineObject) return;
  float m[16];
  for (int32_t i = 0; i < 16; ++i) m[i] = F(matrix.data[i]);
  EngineObject->AddTransformMatrix(m);
}

void SetShadeTable(const RtArray<double>& levels) {
  if (!HasBlock(levels) || !EngineObject) return;
  // A negative size would turn into a huge length in the cast to size_t below, so it counts as 0.
  const int32_t n = levels.size0 > 0 ? levels.size0 : 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double scaled = levels.data[i] * 255;
    // outside the 16-bit range (NaN included) the level is 0
    const bool fits = scaled > -32769.0 && scaled < 32768.0;
    // Fractions are cut and only the low byte is kept: 0.5 gives 127 and 1.0 gives 255, but 1.5
    // gives 382, which wraps to 126.
    bytes[static_cast<size_t>(i)] = fits ? static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF) : 0;
  }
  EngineObject->SetShadeTable(bytes.data(), n);
}

void PrintText3D(const RtString& text, double x, double y, double z, double size) {
  if (EngineObject) EngineObject->screen->PrintText3D(CurrentFont, text.c_str(), F(x), F(y), F(z), F(size));
}

void DrawSpriteBillboard(int16_t sprite, double x, double y, double z, double size) {
  if (!EngineObject) return;
  // SetCullMode overwrites drawing.cullMode, so the program's mode is saved before the billboard's
  // own is set, then put back.
  const int8_t cullMode = EngineObject->drawing.cullMode;
  EngineObject->SetCullMode(-1);
  EngineObject->screen->DrawSpriteBillboard(sprite, F(x), F(y), F(z), F(size));
  EngineObject->SetCullMode(cullMode);
}
