// Prismel3D, the runtime's one 3D engine object: the front the 3D commands call.
// Its state lives in owned parts, each with its own header: the object table
// (object_slots.h), the shader slots (shader_table.h), the transform stack
// (transform_stack.h), the camera and frustum (camera.h), the lights
// (light_state.h), the shadow pass (shadow_state.h) and the drawing settings
// (surface_state.h). It draws on the screen object's GL context and switches
// capabilities through its GlStateCache. The operations live in the files of
// their topic (projection.cpp, object_building.cpp, surface_drawing.cpp, ...).
#pragma once
#include <cstdint>

#include "runtime/engine3d/camera.h"
#include "runtime/engine3d/light_state.h"
#include "runtime/engine3d/mesh_records.h"
#include "runtime/engine3d/object_slots.h"
#include "runtime/engine3d/shader_table.h"
#include "runtime/engine3d/shadow_state.h"
#include "runtime/engine3d/surface_state.h"
#include "runtime/engine3d/transform_stack.h"
#include "runtime/values/grow_array.h"

class OpenGLPrismel;

class Prismel3D {
 public:
  explicit Prismel3D(OpenGLPrismel* screen);
  virtual ~Prismel3D();
  Prismel3D(const Prismel3D&) = delete;
  Prismel3D& operator=(const Prismel3D&) = delete;

  // --- frame upkeep (stencil_shadows.cpp, shader_slots.cpp) ---
  // Nothing happens while the state stays the same. On: the stencil buffer
  // cleared and counting; off: every counted pixel darkened with shadowColour
  // at half opacity over the viewport, the stencil cleared (stencil_shadows.cpp).
  void SetShadowPass(bool on);
  // -1 (or a slot without a program) makes no program current.
  void UseShader(int slot);

  // --- shader slots (shader_slots.cpp) ---
  // Compiles and links the sources (disk files or "mem://" names; null or ""
  // skips a stage) into slot 0..254; failures go to the reporter line by line.
  bool LoadShader(int32_t slot, const char* vertexFile, const char* fragmentFile, ShaderReporter reporter);
  void SetShaderUniformFloat(const char* name, float value, ShaderReporter reporter);
  void SetShaderUniformInt(const char* name, int32_t value, ShaderReporter reporter);
  void SetShaderAttribFloat(const char* name, float value, ShaderReporter reporter);
  void DeleteShaderSlot(int32_t slot);

  // --- transform stack (forwarded to transforms, prismel3d.cpp) and camera (projection.cpp) ---
  void UpdateTransformMatrix();
  // Composes the current level and multiplies it onto the current GL matrix.
  void ApplyTransform();
  void SetCameraUp(float x, float y, float z);
  void SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ);
  // Level 0 as identity, every level above dropped.
  void ResetTransformStack();
  // Operations on the current level. A level holds at most 16 rotations and 16
  // matrices; more are ignored.
  void AddRotation(float angle, float x, float y, float z);
  void AddTransformMatrix(const float m[16]);
  // Both restart the level from its parent's transform, keeping the other one's value.
  void SetTranslation(float x, float y, float z);
  void SetScale(float x, float y, float z);
  // A new level on top of the composed current one; nothing at the top level.
  void PushTransform();
  // Back to the level below; level 0 is reset instead.
  void PopTransform();

  // --- projection and culling (projection.cpp) ---
  // fov in degrees; fov <= 0 gives an orthographic projection.
  void Begin3D(float nearPlane, float farPlane, float fov);
  void ExtractFrustumPlanes();
  int SphereInFrustum(float x, float y, float z, float radius) const;
  void ClearDepth();
  // draw_switches.cpp
  void SetCullMode(int8_t mode);
  void SetDepthTest(bool on);

  // --- object building (object_building.cpp) ---
  // Kind 0 separate triangles, 2 fan, anything else strip.
  void AddGroupMarker(int32_t kind);
  void AddObjectVertex(float x, float y, float z, float u, float v, int32_t colour);
  void AddAnimationFrame(int32_t n);
  void EndObject();

  // --- object slots (mesh_loading.cpp) ---
  bool LoadObject(const char* fileName, int32_t slot);
  // Empties the slot (keeping surface memory) and opens it for building with a first marker of kind mode.
  void FreeObject(int32_t slot, int32_t mode);

  // --- object collision and picking (object_collision.cpp) ---
  // Probes in world coordinates against frame triangles of objects drawn with
  // the current transform level. Slots outside 0..4095 and frames outside the
  // surface's frames give the negative result.
  bool CollideSurfaceSphere(MeshObjectX& surface, int32_t frame, float radius, const float centre[3]);
  bool CollideObjectSphere(int32_t slot, int32_t frame, float radius, const float centre[3]);
  bool CollideSurfaceBox(MeshObjectX& surface, int32_t frame, const float centre[3], const float h1[3],
                         const float h2[3], const float h3[3]);
  bool CollideObjectBox(int32_t slot, int32_t frame, const float centre[3], const float h1[3], const float h2[3],
                        const float h3[3]);
  // The hit distance along the direction: the nearest in front, else the nearest behind (negative), else 0.
  float CollideSurfaceRay(MeshObjectX& surface, int32_t frame, const float origin[3], const float direction[3]);
  float CollideObjectRay(int32_t slot, int32_t frame, const float origin[3], const float direction[3]);
  float CollideSurfaceCone(MeshObjectX& surface, int32_t frame, const float apex[3], const float direction[3],
                           float halfAngle);
  float CollideObjectCone(int32_t slot, int32_t frame, const float apex[3], const float direction[3],
                          float halfAngle);
  // A box of half extents around the current level's origin, oriented by it.
  bool CollideSphereBox(const float centre[3], float radius, float hx, float hy, float hz);
  // The slot's first surface as a mesh file; 0 for an empty slot or a failed write.
  int32_t SaveObject(const char* fileName, int32_t slot);

  // --- lights, fog and debug primitives (lights_and_fog.cpp, debug_primitives.cpp) ---
  // n >= 0: GL light n & 7 (cutoff 0 off, 180 directional, up to 90 a spot,
  // above a point light); n < 0: the light effect (-1 dot3, -3 shadows, else cel).
  void SetLight(int32_t n, int32_t colour, float x, float y, float z, float dx, float dy, float dz, float cutoff,
                bool debug);
  // A directional light shining from the eye's side of the origin.
  void SetCameraLight(int32_t n, int32_t colour);
  // colour -1: off; mode 0 linear from a to b (both 0: near to far plane), else exponential of density a.
  void SetFog(int32_t colour, int32_t mode, float a, float b);
  void DrawPoint3D(const float p[3], int32_t colour, float size);
  void DrawLine3D(const float a[3], const float b[3], int32_t colour, float width);
  // Three arrows of 20 units along x (red), y (green) and z (blue) at (x, y, z), in view space.
  void DrawAxes(float x, float y, float z);
  void DrawWireSphere(const float centre[3], float radius, int32_t colour, int16_t width);
  // The box with centre and half axes a, b and c.
  void DrawWireBox(const float centre[3], const float a[3], const float b[3], const float c[3], int32_t colour,
                   int16_t width);

  // --- surface drawing (surface_drawing.cpp) ---
  // Draws an object at the position between frames a and b; slots outside
  // 0-4095 and unused slots draw nothing.
  void DrawObject(int32_t slot, int32_t frameA, int32_t frameB, float fraction, bool interpolate);
  void DrawSurface(MeshObjectX& surface, int32_t frameA, int32_t frameB, float fraction, bool interpolate,
                   const uint32_t* textureTable);
  void SetTextureOffset(float u, float v);
  // The shadow volume of a surface instead of the surface (stencil_shadows.cpp).
  void DrawSurfaceShadow(MeshObjectX& surface);

  // --- dot3 lighting and cel shading (light_effects.cpp) ---
  // n < 1: the single level 255; else a copy of the n levels. Every surface's ramp is rebuilt at its next draw.
  void SetShadeTable(const uint8_t* levels, int32_t n);
  // The per-vertex light values of modes 1 and 2 written into the work vertices.
  void WriteEffectVertices(MeshObjectX& surface, GrowArray<MeshVertex>& work, const MeshFrame& lightFrame);
  // Texture units and arrays of modes 1 and 2 for the vertices at base.
  void BeginEffectUnits(MeshObjectX& surface, const char* base);
  // The cel outline (mode 2 with culling), then the sprites bound again.
  void EndEffectUnits(MeshObjectX& surface, GrowArray<MeshVertex>& work, bool buffers, const uint32_t* textureTable);

  // --- owned parts ---
  OpenGLPrismel* screen;  // not owned
  // declared before the objects: the slots are reset first, the shaders deleted after
  ShaderTable shaders;
  ObjectTable objects;
  TransformStack transforms;
  Camera camera;
  LightState lights;
  ShadowState shadow;
  DrawSettings drawing;
};

// The one engine, made by the start-up and freed by the shutdown (declared with
// the other singletons in runtime/screen/runtime_objects.h).
extern Prismel3D* EngineObject;
// Slot of the object under construction; -1 when none.
extern int32_t CurrentBuildSlot;

// The shadow volume of a surface into the stencil buffer: the silhouette
// (UpdateShadowSilhouette) extruded away from the light (object space) to
// infinity, with caps when asked; the front-face winding is left clockwise.
void DrawShadowVolume(const MeshObjectX& surface, const GrowArray<MeshVertex>& triangles, float x, float y, float z,
                      bool caps);

// The first vertex index of the triangle the last sphere, box or ray test found; -1 for none.
extern int32_t LastHit;
// LastHit / 3 (0 for none).
int32_t LastHitFace();

// Brightness levels the cel ramp samples from left to right; empty until the first ramp.
extern GrowArray<uint8_t> ShadeTable;
// Builds and uploads the surface's ramp texture when it has none.
void UploadObjectTexture(MeshObjectX* surface, bool bgra);

// The compile (isShader) or link status of a GL object; on failure its log goes to the reporter.
bool GetShaderInfoLog(uint32_t object, bool isShader, ShaderReporter reporter);

// Column-major 4 x 4 matrices loaded into GL (SetIdentityMatrix and
// MultiplyMatrices are in vector_maths.h).
// The view matrix looking from eye at target into out, loaded as the current GL matrix.
void LoadLookAtMatrix(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                      float upY, float upZ, float out[16]);
// The perspective and orthographic matrices into out, multiplied onto the current GL matrix.
void LoadFrustumMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane,
                       float out[16]);
void LoadOrthoMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane,
                     float out[16]);
