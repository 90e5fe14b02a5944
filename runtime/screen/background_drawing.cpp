// Background slots of the screen object: loaded from image files or grabbed
// from the drawing surface as texture tiles, and drawn opaque from the screen's
// top-left corner. Leans on the slots (background_slots.h), the texture upload,
// the image readers and the GL capability cache.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/render_targets.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_upload.h"

namespace {

// Square tile side for loaded pictures, lowered further if the driver's texture limit is smaller.
// With 8 tiles each way, a loaded picture can keep at most 4096 x 4096 pixels.
constexpr int kLoadedTileLimit = 512;   // tile side of loaded pictures at most
constexpr int kGrabbedTileStart = 128;  // smallest tile side of grabs

// Sprite quads still queued may refer to this texture, so they are flushed before its name is
// deleted. Zeroing the name and sizes makes a later grab allocate the tile afresh and makes
// drawing skip it.
void DeleteTile(BackgroundSlot& slot, int k) {
  FlushSpriteQuads();
  if (slot.texture[k] != 0) glDeleteTextures(1, &slot.texture[k]);
  slot.texture[k] = 0;
  slot.texWidth[k] = slot.texHeight[k] = slot.width[k] = slot.height[k] = 0;
}

// Deletes the tiles outside rows x columns that an earlier, larger grid left.
void DeleteTilesOutside(BackgroundSlot& slot, int rows, int columns) {
  for (int r = 0; r < kBackgroundGridSide; ++r)
    for (int c = 0; c < kBackgroundGridSide; ++c)
      if (r >= rows || c >= columns) DeleteTile(slot, r * kBackgroundGridSide + c);
}

// The screen-background grab image, kept between grabs when there is no BGRA
// copy path.
RgbaImage& BackgroundGrabImage() {
  static RgbaImage image;
  return image;
}

}  // namespace

// The file is read and checked before the slot is freed, so an unreadable or empty picture leaves
// the slot's previous contents in place. A failed upload comes after that point, and the old
// picture is then already gone.
bool OpenGLPrismel::LoadBackgroundSlot(int slot, const char* fileName) {
  if (slot < 0 || slot >= kBackgroundSlotCount || !fileName) return false;
  RgbaImage image;
  if (!LoadImageFile(image, fileName, kNoColourKey)) return false;
  if (image.width <= 0 || image.height <= 0) return false;
  const int tileSide = std::min(MaxTextureSize(), kLoadedTileLimit);
  if (tileSide < 1) return false;
  FreeBackgroundSlot(slot);
  BackgroundSlot& background = backgrounds[slot];
  // the grid holds 8 x 8 tiles: a larger picture keeps its top-left part
  int rows = 0;
  int columns = 0;
  // c steps down the picture and r steps across it, while tiles are stored at r * 8 + c. A 1280 x
  // 720 picture with 512-pixel tiles gives r = 0 to 2 and c = 0 to 1, hence rows 3 and columns 2.
  for (int c = 0; c < kBackgroundGridSide && c * tileSide < image.height; ++c, ++columns) {
    int passTiles = 0;
    for (int r = 0; r < kBackgroundGridSide && r * tileSide < image.width; ++r, ++passTiles) {
      const int k = r * kBackgroundGridSide + c;
      if (!UploadTexture(image, r * tileSide, c * tileSide, tileSide, tileSide, &background.texture[k], nullptr,
                         false, false)) {
        // nothing of a half-made picture stays behind
        DeleteTilesOutside(background, 0, 0);
        return false;
      }
      // Loaded tiles count as fully used, edge tiles included, so drawing maps the whole texture
      // with u = v = 1. Only grabbed tiles record a smaller used part.
      background.texWidth[k] = background.texHeight[k] = static_cast<int16_t>(tileSide);
      background.width[k] = background.height[k] = static_cast<int16_t>(tileSide);
    }
    rows = std::max(rows, passTiles);
  }
  background.rows = static_cast<int8_t>(rows);
  background.columns = static_cast<int8_t>(columns);
  return true;
}

// Copies the current drawing surface into the slot, reusing textures whose side still fits so that
// repeated grabs at one size allocate nothing new. Tiles left over from a larger grid are deleted
// at the end.
void OpenGLPrismel::GrabScreenToBackground(int slot) {
  FlushSpriteQuads();
  if (slot < 0 || slot >= kBackgroundSlotCount) return;
  BackgroundSlot& background = backgrounds[slot];
  const DrawingSurface surface = SelectDrawingSurface(*this);
  const int surfaceWidth = surface.width;
  const int surfaceHeight = surface.height;
  const int limit = MaxTextureSize();
  const int larger = std::max(surfaceWidth, surfaceHeight);
  // Doubles from 128 until one tile covers the larger dimension or the texture limit is reached.
  // For a 1280 x 720 surface, a limit of 4096 gives one 2048 tile; a limit of 1024 gives two tiles
  // side by side.
  int tileSide = kGrabbedTileStart;
  while (tileSide < larger && tileSide < limit) tileSide *= 2;
  // Zero columns is enough to make drawing skip the slot; its textures stay for the next grab to
  // reuse.
  if (surfaceHeight < 1) {
    background.columns = 0;
    return;
  }
  ResetPackState(4);
  int rows = 0;
  int columns = 0;
  for (int c = 0; c < kBackgroundGridSide && c * tileSide < surfaceHeight; ++c, ++columns) {
    const int y = c * tileSide;
    int passTiles = 0;
    for (int r = 0; r < kBackgroundGridSide && r * tileSide < surfaceWidth; ++r, ++passTiles) {
      const int x = r * tileSide;
      const int k = r * kBackgroundGridSide + c;
      if (background.texWidth[k] == tileSide && background.texHeight[k] == tileSide &&
          background.texture[k] != 0) {
        glBindTexture(GL_TEXTURE_2D, background.texture[k]);
      } else {
        // a tile of another size is replaced at once, not left to leak
        DeleteTile(background, k);
        ResetUnpackState();
        glGenTextures(1, &background.texture[k]);
        BindForUpload(background.texture[k], GL_LINEAR, GL_LINEAR);
        // Allocates storage without contents, which the sub-image copy below needs to exist
        // already.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tileSide, tileSide, 0, display.bgraSupported ? GL_BGRA : GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
      }
      // The last tile in each direction takes only what remains: at x = 1024 on a 1280-pixel-wide
      // surface, 256 pixels.
      const int tileWidth = x + tileSide > surfaceWidth ? surfaceWidth - x : tileSide;
      const int tileHeight = y + tileSide > surfaceHeight ? surfaceHeight - y : tileSide;
      // GL counts window rows from the bottom, while y counts from the top. On a 720-pixel-high
      // surface, a tile at y = 512 that is 208 high starts at row 0.
      const int bottom = surfaceHeight - y - tileHeight;
      if (display.bgraSupported) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, bottom, tileWidth, tileHeight);
      } else {
        RgbaImage& grab = BackgroundGrabImage();
        if (grab.Resize(tileSide, tileSide)) {
          // A partial tile is narrower than the image, so its rows must be written a full tile
          // side apart to line up with the upload below. The length goes back to 0 afterwards, or
          // later readbacks would be spaced the same way.
          glPixelStorei(GL_PACK_ROW_LENGTH, tileSide);
          glReadPixels(x, bottom, tileWidth, tileHeight, GL_RGBA, GL_UNSIGNED_BYTE, grab.pixels);
          glPixelStorei(GL_PACK_ROW_LENGTH, 0);
          ResetUnpackState();
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tileSide, tileSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, grab.pixels);
        }
      }
      background.texWidth[k] = background.texHeight[k] = static_cast<int16_t>(tileSide);
      // The used part may be smaller than the texture; the texels beyond it hold nothing
      // meaningful, and drawing leaves them out through u and v.
      background.width[k] = static_cast<int16_t>(tileWidth);
      background.height[k] = static_cast<int16_t>(tileHeight);
    }
    rows = passTiles;
  }
  DeleteTilesOutside(background, rows, columns);
  background.rows = static_cast<int8_t>(rows);
  background.columns = static_cast<int8_t>(columns);
  // The tiles were bound directly with glBindTexture, so any remembered binding may no longer
  // match GL's.
  ForgetTextureBindings();
}

// Draws the tiles at their own pixel size with blending and the alpha test off, so the picture
// replaces what lies beneath. The alpha test is set again from alphaTestRef at the end; blending
// is left off.
void OpenGLPrismel::DrawBackgroundSlot(int slot) {
  FlushSpriteQuads();
  if (slot < 0 || slot >= kBackgroundSlotCount) return;
  const BackgroundSlot& background = backgrounds[slot];
  if (background.rows <= 0 || background.columns <= 0) return;
  SwitchGlCapability(GlSlot::kBlend, false);
  SwitchGlCapability(GlSlot::kAlphaTest, false);
  // Keeps the screen's stored alpha in step with the opaque white set in GL on the next line.
  alpha = 1.0f;
  glColor4f(1, 1, 1, 1);
  // The entry point is null where multitexturing is unavailable. Otherwise texturing on unit 1 is
  // turned off so that it can't tint the tiles, and unit 0 is made active again because the binds
  // below act on the active unit.
  if (GlExtensionProcs.glActiveTextureARB) {
    GlExtensionProcs.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    GlExtensionProcs.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  int x = 0;
  for (int r = 0; r < std::min<int>(background.rows, kBackgroundGridSide); ++r) {
    int y = 0;
    for (int c = 0; c < std::min<int>(background.columns, kBackgroundGridSide); ++c) {
      const int k = r * kBackgroundGridSide + c;
      const int w = background.width[k];
      const int h = background.height[k];
      if (background.texture[k] != 0 && background.texWidth[k] > 0 && background.texHeight[k] > 0) {
        // Fraction of the texture in use: a tile 256 wide and 720 high in a 1024 texture gives u =
        // 0.25 and v = 0.703125.
        const float u = static_cast<float>(w) / background.texWidth[k];
        const float v = static_cast<float>(h) / background.texHeight[k];
        glBindTexture(GL_TEXTURE_2D, background.texture[k]);
        // Nearest sampling keeps the pixels unblended and stops the unused texels beside a partial
        // tile from bleeding into its edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBegin(GL_QUADS);
        // Texture row 0 is the bottom of a grabbed tile, so v = 0 goes to the lower edge y + h and
        // v to the upper edge y.
        glTexCoord2f(0, 0);
        glVertex2i(x, y + h);
        glTexCoord2f(u, 0);
        glVertex2i(x + w, y + h);
        glTexCoord2f(u, v);
        glVertex2i(x + w, y);
        glTexCoord2f(0, v);
        glVertex2i(x, y);
        glEnd();
      }
      // Steps by the texture side rather than the used height; the two differ only in the last
      // tile of a grabbed column, where nothing follows.
      y += background.texHeight[k];
    }
    x += background.texWidth[r * kBackgroundGridSide];
  }
  // the unbind also makes the sprite binder forget the tiles bound past it
  BindSpriteTexture(-1, -1, 0, nullptr);
  const GLint filter = smoothing ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  // With a reference of 1 or more, GL_GREATER would reject every fragment, so the test stays off
  // in that case.
  if (alphaTestRef < 1.0f) {
    SwitchGlCapability(GlSlot::kAlphaTest, true);
    glAlphaFunc(GL_GREATER, alphaTestRef);
  } else {
    SwitchGlCapability(GlSlot::kAlphaTest, false);
  }
}
