// Debug primitives in 3D space: points, lines, coordinate axes, wire spheres
// (a subdivided icosahedron) and wire boxes, drawn unlit and untextured in the
// current modelview matrix.
#include <GL/gl.h>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/engine3d/vector_maths.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"

namespace {

// These primitives are drawn in OpenGL immediate mode. Points, lines, spheres and boxes pass their
// vertex calls as a lambda to DrawPrimitive, which sets the shared state, runs the lambda and puts
// sizes, lighting and colour back. DrawAxes does its own setup and loads the camera's view matrix
// in place of the current one. Spheres are built by DrawSphereTriangle, which splits the faces of
// the tables below.
constexpr float kIcoX = 0.525731f;
constexpr float kIcoZ = 0.850651f;
// The squares of the two constants add up to 1 (0.2764 + 0.7236), so the corners lie on the unit
// sphere and need only the radius and centre applied.
const float IcosahedronVertices[12][3] = {
    {-kIcoX, 0, kIcoZ}, {kIcoX, 0, kIcoZ},  {-kIcoX, 0, -kIcoZ}, {kIcoX, 0, -kIcoZ},
    {0, kIcoZ, kIcoX},  {0, kIcoZ, -kIcoX}, {0, -kIcoZ, kIcoX},  {0, -kIcoZ, -kIcoX},
    {kIcoZ, kIcoX, 0},  {-kIcoZ, kIcoX, 0}, {kIcoZ, -kIcoX, 0},  {-kIcoZ, -kIcoX, 0}};
const int IcosahedronFaces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},
                                     {8, 10, 1}, {8, 3, 10}, {5, 3, 8},  {5, 2, 3},  {2, 7, 3},
                                     {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6}, {0, 1, 6},
                                     {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

// Red is the low byte, so 0x0000FF is pure red and 0xFF0000 pure blue.
void ColourOf(int32_t colour) {
  glColor3f(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
}

// Splits the triangle into four until depth reaches 0, then outlines it. The corners stay unit
// vectors at each level; centre and radius are applied only when a vertex is sent.
void DrawSphereTriangle(const float centre[3], float radius, const float a[3], const float b[3], const float c[3],
                        int depth) {
  if (depth == 0) {
    glBegin(GL_LINE_LOOP);
    for (const float* p : {a, b, c})
      glVertex3f(centre[0] + radius * p[0], centre[1] + radius * p[1], centre[2] + radius * p[2]);
    glEnd();
    return;
  }
  float ab[3], bc[3], ca[3];
  for (int k = 0; k < 3; ++k) {
    // The sums are not halved: normalising discards the length and pushes the edge's midpoint out
    // onto the sphere.
    ab[k] = a[k] + b[k];
    bc[k] = b[k] + c[k];
    ca[k] = c[k] + a[k];
  }
  NormalizeVec3(ab);
  NormalizeVec3(bc);
  NormalizeVec3(ca);
  // Three calls take the corner triangles and the fourth takes the middle one.
  DrawSphereTriangle(centre, radius, a, ab, ca, depth - 1);
  DrawSphereTriangle(centre, radius, b, bc, ab, depth - 1);
  DrawSphereTriangle(centre, radius, c, ca, bc, depth - 1);
  DrawSphereTriangle(centre, radius, ab, bc, ca, depth - 1);
}

}  // namespace

// The frame every primitive shares: unlit, untextured, colour material on; the
// body draws; then sizes, lighting and colour back.
template <typename Body>
static void DrawPrimitive(Prismel3D& engine, int32_t colour, Body body) {
  glPushMatrix();
  SwitchGlCapability(GlSlot::kColorMaterial, true);
  ColourOf(colour);
  // Lighting is switched off and later on again under the same test, so the body must not change
  // lightMask.
  if (engine.lights.lightMask != 0) SwitchGlCapability(GlSlot::kLighting, false);
  engine.screen->BindSpriteTexture(-1, -1, 0, nullptr);
  body();
  glPointSize(1);
  glLineWidth(1);
  if (engine.lights.lightMask != 0) SwitchGlCapability(GlSlot::kLighting, true);
  SwitchGlCapability(GlSlot::kColorMaterial, false);
  // White with the screen's alpha keeps the primitive's colour from tinting what is drawn next.
  glColor4f(1, 1, 1, engine.screen->alpha);
  glPopMatrix();
}

void Prismel3D::DrawPoint3D(const float p[3], int32_t colour, float size) {
  DrawPrimitive(*this, colour, [&] {
    SwitchGlCapability(GlSlot::kPointSmooth, true);
    glPointSize(size);
    glBegin(GL_POINTS);
    glVertex3fv(p);
    glEnd();
    // The body turns smoothing off itself, as the shared frame resets only the size and the width.
    SwitchGlCapability(GlSlot::kPointSmooth, false);
  });
}

void Prismel3D::DrawLine3D(const float a[3], const float b[3], int32_t colour, float width) {
  DrawPrimitive(*this, colour, [&] {
    glLineWidth(width);
    SwitchGlCapability(GlSlot::kLineSmooth, true);
    glBegin(GL_LINES);
    glVertex3fv(a);
    glVertex3fv(b);
    glEnd();
    SwitchGlCapability(GlSlot::kLineSmooth, false);
  });
}

void Prismel3D::DrawWireSphere(const float centre[3], float radius, int32_t colour, int16_t width) {
  DrawPrimitive(*this, colour, [&] {
    SwitchGlCapability(GlSlot::kBlend, false);
    glLineWidth(width);
    // Depth 1 splits each of the 20 faces once, giving 80 outlined triangles.
    for (const int* face : IcosahedronFaces)
      DrawSphereTriangle(centre, radius, IcosahedronVertices[face[0]], IcosahedronVertices[face[1]],
                         IcosahedronVertices[face[2]], 1);
  });
}

// The vectors a, b and c are half edges: the box reaches from centre minus each to centre plus
// each, and they need not follow the axes.
void Prismel3D::DrawWireBox(const float centre[3], const float a[3], const float b[3], const float c[3],
                            int32_t colour, int16_t width) {
  DrawPrimitive(*this, colour, [&] {
    SwitchGlCapability(GlSlot::kBlend, false);
    glLineWidth(width);
    // corner i has +a when bit 0 is set, +b for bit 1, +c for bit 2
    auto corner = [&](int i, float out[3]) {
      for (int k = 0; k < 3; ++k)
        out[k] = centre[k] + ((i & 1) ? a[k] : -a[k]) + ((i & 2) ? b[k] : -b[k]) + ((i & 4) ? c[k] : -c[k]);
    };
    glBegin(GL_LINES);
    for (int i = 0; i < 8; ++i)
      for (int bit : {1, 2, 4}) {
        // An edge joins two corners that differ in one bit. Starting only where the bit is clear
        // draws each of the 12 edges once: corner 0 starts three, corner 7 none.
        if (i & bit) continue;
        float from[3], to[3];
        corner(i, from);
        corner(i | bit, to);
        glVertex3fv(from);
        glVertex3fv(to);
      }
    glEnd();
  });
}

void Prismel3D::DrawAxes(float x, float y, float z) {
  // Each row is one unbroken strip: the shaft from the origin to the tip, then two triangles at
  // right angles that both return to the tip.
  static const float kArrows[3][8][3] = {
      {{0, 0, 0}, {1, 0, 0}, {0.75f, 0.25f, 0}, {0.75f, -0.25f, 0}, {1, 0, 0}, {0.75f, 0, 0.25f},
       {0.75f, 0, -0.25f}, {1, 0, 0}},
      {{0, 0, 0}, {0, 1, 0}, {0, 0.75f, 0.25f}, {0, 0.75f, -0.25f}, {0, 1, 0}, {0.25f, 0.75f, 0},
       {-0.25f, 0.75f, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0.25f, 0, 0.75f}, {-0.25f, 0, 0.75f}, {0, 0, 1}, {0, 0.25f, 0.75f},
       {0, -0.25f, 0.75f}, {0, 0, 1}}};
  static const int32_t kColours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // With only the view matrix loaded, x, y and z are world coordinates, whatever object transform
  // is in force.
  glLoadMatrixf(camera.viewMatrix);
  SwitchGlCapability(GlSlot::kLineSmooth, true);
  SwitchGlCapability(GlSlot::kColorMaterial, true);
  if (lights.lightMask != 0) SwitchGlCapability(GlSlot::kLighting, false);
  const bool textured = screen->sprites.currentSprite >= 0;
  if (textured) glDisable(GL_TEXTURE_2D);
  glTranslatef(x, y, z);
  // The scale acts on the arrows before the translation, so the position itself is not scaled:
  // with x = 5 the first tip lies at 25.
  glScalef(20, 20, 20);
  for (int axis = 0; axis < 3; ++axis) {
    ColourOf(kColours[axis]);
    glBegin(GL_LINE_STRIP);
    for (const float* p : kArrows[axis]) glVertex3fv(p);
    glEnd();
  }
  if (lights.lightMask != 0) SwitchGlCapability(GlSlot::kLighting, true);
  SwitchGlCapability(GlSlot::kLineSmooth, false);
  SwitchGlCapability(GlSlot::kColorMaterial, false);
  // The choice made before drawing is reused, so texturing comes back only if it was switched off
  // here.
  if (textured) glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, screen->alpha);
  glPopMatrix();
}
