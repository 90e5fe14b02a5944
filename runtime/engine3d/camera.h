// Camera: what the last Begin3D and SetCamera left: the projection and view
// matrices, the eye, target and up vector, the frustum planes drawn objects are
// culled against, and the near and far distances.
#pragma once

struct FrustumPlane {
  float a, b, c, d;  // (a, b, c) of unit length; inside where a x + b y + c z + d >= 0
};

struct Camera {
  Camera();

  // The six planes of clip = projection x view, each of unit normal.
  void ExtractFrustumPlanes();
  // 1 when the sphere lies inside or across every plane; 0 at the first plane it lies wholly outside.
  int SphereInFrustum(float x, float y, float z, float radius) const;

  float projectionMatrix[16];  // column-major, of the last Begin3D
  float viewMatrix[16];        // column-major, of the last camera
  float cameraUp[3] = {0, 1, 0};
  float cameraEye[3] = {0, 0, 0};
  float cameraTarget[3] = {0, 0, -1};
  FrustumPlane frustumPlanes[6] = {};  // right, left, bottom, top, far, near
  float cullTangent = 0.0f;            // tangent of the culling half angle
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
};
