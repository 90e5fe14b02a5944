// The 3D commands of the dialect: what a program calls to draw 3D scenes. Each
// converts the dialect's values and forwards to the one engine object
// (prismel3d.h); without an engine each does nothing and returns 0.
#pragma once
#include <cstdint>

#include "runtime/values/rt_array.h"

class RtString;

// 1: the 3D drawing binds each sprite's second texture instead of its first.
void SetUseSecondTexture(int32_t on);
void Begin3D(double nearPlane, double farPlane, double fov);
// Ends the shadow pass and returns the render state to 2D.
void End3D();
void ClearDepth();
void SetDepthTest(int32_t on);
void SetTexture3D(int32_t sprite1, int32_t sprite2);
void SetTextureOffset(double u, double v);
void SetCameraLight(int32_t light, int32_t colour);
void SetLight(int32_t light, int32_t colour, double x, double y, double z, double dx, double dy, double dz,
              double cutoff);
void SetFog(double colour, double exponential, double a, double b);
void DrawAxes(double x, double y, double z);
void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, double colour);
void DrawPoint3D(double x, double y, double z, double size, int32_t colour);
// n modulo 3: 1 flat normals, 2 smoothed, anything else none.
void SetSmoothingMode(int32_t n);
void FreeObject(int32_t slot);
void AddAnimationFrame(int32_t frame);
void AddObjectVertex(double x, double y, double z, double u, double v, int32_t colour);
void AddGroupMarker();
void EndObject();
// The first unused slot, -1 when all are used.
int32_t FindFreeObject();
void DrawObject(int32_t slot, int32_t frame);
void DrawObjectInterpolated(int32_t slot, int32_t frameA, int32_t frameB, double fraction, int32_t interpolate);
int32_t GetObjectFaceCount(int32_t slot);
void SetCameraUp(double x, double y, double z);
void SetCamera(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ);
void AddRotation(double angle, double x, double y, double z);
void SetTranslation(double x, double y, double z);
void SetScale(double x, double y, double z);
void PushTransform();
void PopTransform();
// 0 none, a negative mode -1, a positive one 1.
void SetCullMode(int32_t mode);
void SetSphereMapping(int32_t on);
// Window x, y (y downward) and depth of a point; the variables keep their values on failure.
void ProjectPoint3D(double x, double y, double z, double& screenX, double& screenY, double& depth);
void UnprojectPoint3D(double screenX, double screenY, double depth, double& x, double& y, double& z);
void UseShader(int32_t slot);
// 1 when the shaders compiled and linked; failures go to the debugger output in debug mode.
int32_t LoadShader(int32_t slot, const RtString& vertexFile, const RtString& fragmentFile);
void SetShaderUniform(const RtString& name, double value);
// Collision commands in world coordinates against objects drawn with the current transform.
int32_t CollideObjectSphere(int32_t slot, int32_t frame, double radius, double x, double y, double z);
int32_t CollideObjectBox(int32_t slot, int32_t frame, double x, double y, double z, double width, double height,
                         double depth);
int32_t CollideSphereBox(double x, double y, double z, double radius, double width, double height, double depth);
// The hit distance along the direction (0 for none).
double CollideObjectRay(int32_t slot, int32_t frame, double x, double y, double z, double dx, double dy, double dz);
// The triangle of the last sphere, box or ray hit.
int32_t GetLastHitFace();
// Loads a mesh or scene file, from disk or the main media archive; a name that
// cannot be resolved loads nothing.
void LoadObject(const RtString& fileName, int32_t slot);
// A scene file (or mesh) by the path LoadObject takes, into the slot
// FindFreeObject gives: 1 when loaded, 0 when every slot is used or nothing loads.
int32_t LoadScene(const RtString& fileName);
void ScaleObject(int32_t slot, double x, double y, double z);
// 1 when the slot's first surface was written.
int32_t SaveObject(const RtString& fileName, int32_t slot);
// Elements (j, 0..8) of the 3 x 9 array: vertex j's position x, y, z, texture u, v,
// colour, normal x, y, z. Faces count over the slot's surfaces in order.
void GetFaceData(int32_t slot, int32_t frame, int32_t face, RtArray<double>& data);
// The current level's composed matrix, column-major, into 16 elements.
void GetTransformMatrix(RtArray<double>& matrix);
// Appends a 16-element matrix to the current level; other shapes are ignored.
void AddTransformMatrix(const RtArray<double>& matrix);
// Brightness levels 0..1 of the cel-shading ramp; an empty array gives flat full brightness.
void SetShadeTable(const RtArray<double>& levels);
// Text with the current font at a point in the scene.
void PrintText3D(const RtString& text, double x, double y, double z, double size);
// A camera-facing sprite, drawn without culling whatever the cull mode.
void DrawSpriteBillboard(int16_t sprite, double x, double y, double z, double size);

// --- joining the runtime ---
// Fills the engine3d slots of the hook index: the engine made at start-up and
// freed at shutdown, the shadow pass ended and the shader and second texture
// reset after every frame. The program calls it before the runtime starts.
void FillEngine3DHooks();
