// Pixels between the GL and memory: screen rectangles grabbed into sprites (at
// any orientation), a sprite's picture read back, and sprites or the whole
// screen saved as image files. Leans on the render targets and the image writer.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/render_targets.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_upload.h"

namespace {

// Framebuffer alpha bits of the window, asked once: its pixel format never
// changes. -1 until asked.
int windowAlphaBits = -1;

int SurfaceAlphaBits() {
  GLint bits = 0;
  if (GetFramebufferBinding() != 0) {
    // a framebuffer object's alpha depends on its attachment
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    return bits;
  }
  if (windowAlphaBits < 0) {
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    windowAlphaBits = bits;
  }
  return windowAlphaBits;
}

// How the surface stores the colour key, in R, G, B order: found by writing the
// key into one pixel and reading it back, then putting the pixel back. Done with
// a clear, so that no drawing state (alpha test, blending, orientation) can
// keep the key from landing.
void ProbeStoredKey(uint32_t key, int surfaceWidth, int surfaceHeight, uint8_t stored[3]) {
  FlushSpriteQuads();
  stored[0] = key & 0xFF;
  stored[1] = key >> 8 & 0xFF;
  stored[2] = key >> 16 & 0xFF;
  constexpr int kProbe = 4;
  if (key == 0 || surfaceWidth <= kProbe || surfaceHeight <= kProbe) return;
  const int row = surfaceHeight - 1 - kProbe;
  uint8_t saved[4] = {};
  uint8_t read[4] = {};
  glReadPixels(kProbe, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, saved);
  ClearSurfaceRect(kProbe, row, 1, 1, stored[0] / 255.0f, stored[1] / 255.0f, stored[2] / 255.0f, 0.0f);
  glReadPixels(kProbe, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
  ClearSurfaceRect(kProbe, row, 1, 1, saved[0] / 255.0f, saved[1] / 255.0f, saved[2] / 255.0f, saved[3] / 255.0f);
  std::memcpy(stored, read, 3);
}

// Reads the logical rectangle (x, y, w, h) into the lower-left corner of a zeroed
// texWidth x texHeight block, picture upright with its top row at row h - 1,
// bytes in the order of format. Pixels outside the surface stay transparent black.
bool ReadRectangle(const DrawingSurface& surface, int x, int y, int w, int h, int texWidth, int texHeight,
                   GLenum format, RgbaImage& block) {
  FlushSpriteQuads();
  static std::vector<uint8_t> window;  // kept between grabs
  if (!block.Resize(texWidth, texHeight)) return false;
  // the part of the rectangle on the logical screen, as offsets into it
  const bool turned = OrientationSwapsSides(surface.orientation);
  const int64_t logicalWidth = turned ? surface.height : surface.width;
  const int64_t logicalHeight = turned ? surface.width : surface.height;
  const int64_t fromX = std::max<int64_t>(0, -int64_t{x});
  const int64_t toX = std::min<int64_t>(w, logicalWidth - x);
  const int64_t fromY = std::max<int64_t>(0, -int64_t{y});
  const int64_t toY = std::min<int64_t>(h, logicalHeight - y);
  if (fromX >= toX || fromY >= toY) return true;
  // from here on every offset lies inside the rectangle and the screen
  const int firstX = static_cast<int>(fromX), endX = static_cast<int>(toX);
  const int firstY = static_cast<int>(fromY), endY = static_cast<int>(toY);
  const int visibleX = x + firstX, visibleY = y + firstY;
  const int visibleW = endX - firstX, visibleH = endY - firstY;
  // the window rectangle that part covers
  int left, top, across, down;
  switch (surface.orientation) {
    case 1: left = surface.width - visibleY - visibleH; top = visibleX; across = visibleH; down = visibleW; break;
    case 2: left = surface.width - visibleX - visibleW; top = surface.height - visibleY - visibleH;
            across = visibleW; down = visibleH; break;
    case 3: left = visibleY; top = surface.height - visibleX - visibleW; across = visibleH; down = visibleW; break;
    default: left = visibleX; top = visibleY; across = visibleW; down = visibleH; break;
  }
  window.resize(static_cast<size_t>(across) * down * 4);
  ResetPackState(4);
  glReadPixels(left, surface.height - top - down, across, down, format, GL_UNSIGNED_BYTE, window.data());
  for (int ly = firstY; ly < endY; ++ly) {
    uint8_t* texRow = block.pixels + static_cast<size_t>(h - 1 - ly) * texWidth * 4;
    for (int lx = firstX; lx < endX; ++lx) {
      int wx, wy;
      OrientPoint(surface.orientation, surface.width, surface.height, x + lx, y + ly, wx, wy);
      const size_t from = (static_cast<size_t>(top + down - 1 - wy) * across + (wx - left)) * 4;
      std::memcpy(texRow + lx * 4, window.data() + from, 4);
    }
  }
  return true;
}

}  // namespace

// --- screen grabs ---

bool OpenGLPrismel::GrabSprite(int n, int x, int y, int w, int h) {
  if (!IsSpriteSlot(n)) return false;
  SpriteRecord& sprite = sprites[n];
  sprite.frameWidth = 0;
  sprite.frameHeight = 0;
  sprites.DropMask(n);
  if (w <= 0 || h <= 0) {
    FreeSprite(n);
    return true;
  }
  if (!GrabIntoRecord(sprite, x, y, w, h)) {
    FreeSprite(n);
    return false;
  }
  return true;
}

bool OpenGLPrismel::GrabIntoRecord(SpriteRecord& sprite, int x, int y, int w, int h) {
  FlushSpriteQuads();
  if (w <= 0 || h <= 0) return false;
  const int limit = MaxTextureSize();
  w = std::min(w, limit);
  h = std::min(h, limit);
  const int texWidth = TextureSideFor(w);
  const int texHeight = TextureSideFor(h);
  const DrawingSurface surface = SelectDrawingSurface(*this);
  const GLenum format = display.bgraSupported ? GL_BGRA : GL_RGBA;
  static RgbaImage grabImage;  // the sprite grab image, kept between grabs

  // the mip-mapped copy of an earlier picture would show it again
  if (sprite.texture2 != 0) glDeleteTextures(1, &sprite.texture2);
  sprite.texture2 = 0;
  // everything below binds past the sprite binder, on every way out
  ForgetTextureBindings();
  ResetUnpackState();
  if (sprite.texture != 0 && sprite.texWidth == texWidth && sprite.texHeight == texHeight) {
    glBindTexture(GL_TEXTURE_2D, sprite.texture);
  } else {
    if (sprite.texture != 0) glDeleteTextures(1, &sprite.texture);
    glGenTextures(1, &sprite.texture);
    BindForUpload(sprite.texture, GL_LINEAR, GL_LINEAR);
    // zeroed, so that the texture beyond the picture is transparent black
    if (!grabImage.Resize(texWidth, texHeight)) return false;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texWidth, texHeight, 0, format, GL_UNSIGNED_BYTE, grabImage.pixels);
  }
  sprite.Describe(w, h, texWidth, texHeight);

  const bool turned = OrientationSwapsSides(surface.orientation);
  const int logicalWidth = turned ? surface.height : surface.width;
  const int logicalHeight = turned ? surface.width : surface.height;
  const bool inside = x >= 0 && y >= 0 && int64_t{x} + w <= logicalWidth && int64_t{y} + h <= logicalHeight;
  const int alphaBits = SurfaceAlphaBits();
  if (alphaBits != 0 && surface.orientation == 0 && inside) {
    // the framebuffer's own alpha comes along: what was drawn in the colour key
    // (alpha 0) is transparent in the sprite
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, surface.height - y - h, w, h);
    return true;
  }

  uint8_t storedKey[3] = {};
  const bool keyed = alphaBits == 0 && colourKey != static_cast<uint32_t>(kNoColourKey);
  if (keyed) ProbeStoredKey(colourKey, surface.width, surface.height, storedKey);
  if (!ReadRectangle(surface, x, y, w, h, texWidth, texHeight, format, grabImage)) return false;
  if (keyed) {
    const int red = format == GL_BGRA ? 2 : 0;
    const int blue = 2 - red;
    for (int row = 0; row < h; ++row) {
      uint8_t* pixel = grabImage.pixels + static_cast<size_t>(row) * texWidth * 4;
      for (int column = 0; column < w; ++column, pixel += 4)
        if (pixel[red] == storedKey[0] && pixel[1] == storedKey[1] && pixel[blue] == storedKey[2]) pixel[3] = 0;
    }
  }
  // the probe and the read change no binding and no unpack state
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texWidth, texHeight, 0, format, GL_UNSIGNED_BYTE, grabImage.pixels);
  return true;
}

// --- read-back and saves ---

bool OpenGLPrismel::ReadSpritePixels(int n, RgbaImage& image) {
  FlushSpriteQuads();
  if (!IsSpriteSlot(n)) return false;
  const SpriteRecord& sprite = sprites[n];
  const int w = sprite.width;
  const int h = sprite.height;
  if (w <= 0 || h <= 0 || sprite.texture == 0) return false;
  if (!image.Resize(w, h)) return false;
  // only the part inside the texture exists (a record wider than its texture
  // reads as transparent beyond it)
  const int readWidth = std::min(w, static_cast<int>(sprite.texWidth));
  const int readHeight = std::min(h, static_cast<int>(sprite.texHeight));
  ResetPackState(4);
  RenderTarget target;
  if (CreateRenderTarget(target, sprite.texWidth, sprite.texHeight, sprite.texture, false) &&
      BindRenderTarget(target)) {
    glPixelStorei(GL_PACK_ROW_LENGTH, w);
    glReadPixels(0, 0, readWidth, readHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    EndRenderTarget(target);
    ReleaseRenderTarget(target);
    // GL rows run bottom-up; the image's row 0 is the top
    std::vector<uint8_t> swap(static_cast<size_t>(w) * 4);
    for (int r = 0; r < h / 2; ++r) {
      uint8_t* upper = image.pixels + static_cast<size_t>(r) * w * 4;
      uint8_t* lower = image.pixels + static_cast<size_t>(h - 1 - r) * w * 4;
      std::memcpy(swap.data(), upper, swap.size());
      std::memcpy(upper, lower, swap.size());
      std::memcpy(lower, swap.data(), swap.size());
    }
    return true;
  }
  ReleaseRenderTarget(target);
  // without a render target the texture is read whole, as GL holds it
  glBindTexture(GL_TEXTURE_2D, sprite.texture);
  ForgetTextureBindings();
  GLint texWidth = 0;
  GLint texHeight = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
  if (texWidth <= 0 || texHeight <= 0) return false;
  std::vector<uint8_t> texels(static_cast<size_t>(texWidth) * texHeight * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  const int copyWidth = std::min(w, static_cast<int>(texWidth));
  for (int r = 0; r < std::min(h, static_cast<int>(texHeight)); ++r)
    std::memcpy(image.pixels + static_cast<size_t>(h - 1 - r) * w * 4,
                texels.data() + static_cast<size_t>(r) * texWidth * 4, static_cast<size_t>(copyWidth) * 4);
  return true;
}

bool OpenGLPrismel::SaveSprite(int n, const char* fileName) {
  RgbaImage image;
  if (!ReadSpritePixels(n, image)) return false;
  return SaveImageFile(fileName, image);
}

bool OpenGLPrismel::SaveScreenRect(const char* fileName) {
  const int n = FindFreeSprite();
  if (n < 0) return false;
  // the logical screen: turned a quarter, it is as wide as the window is high
  const DrawingSurface surface = SelectDrawingSurface(*this);
  const bool turned = OrientationSwapsSides(surface.orientation);
  if (!GrabSprite(n, 0, 0, turned ? surface.height : surface.width, turned ? surface.width : surface.height))
    return false;
  const bool saved = SaveSprite(n, fileName);
  FreeSprite(n);
  return saved;
}
