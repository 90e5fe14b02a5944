// The texture rule: a picture (or part of one) becomes a power-of-two GL texture
// with the picture in its lower-left corner, and optionally a mip-mapped square
// copy whose levels the runtime averages itself. Also the normal-map filter.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/screen/rgba_image.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/texture_upload.h"

namespace {

// Zero means no override. Only MaxTextureSize reads it; uploads ask GL for the limit themselves,
// so an override does not change how they are cut.
int textureSizeOverride = 0;

constexpr int32_t kMinTextureSide = 16;
// The largest power of two an int32_t holds. TextureSideFor stops doubling here, since one more
// step would overflow.
constexpr int32_t kLargestTextureSide = int32_t{1} << 30;

uint8_t* Pixel(uint8_t* pixels, int32_t rowWidth, int32_t x, int32_t y) {
  return pixels + (static_cast<int64_t>(y) * rowWidth + x) * 4;
}

// Copies the rectangle's pixels that lie inside the image into the lower-left
// corner of buffer, bottom row first; the rest of buffer stays as it is.
void CopyFlipped(const RgbaImage& image, int32_t x, int32_t y, int32_t w, int32_t h, RgbaImage& buffer) {
  if (!image.pixels) return;
  // A negative x leaves that many columns at the left of buffer untouched. With x = -2, w = 5 and
  // an image 10 wide, columns 2 to 4 of buffer receive image columns 0 to 2.
  const int32_t firstColumn = x < 0 ? -x : 0;
  const int64_t lastColumn = std::min<int64_t>(w, int64_t{image.width} - x);  // exclusive
  if (lastColumn <= firstColumn) return;
  const size_t rowBytes = static_cast<size_t>(lastColumn - firstColumn) * 4;
  for (int32_t j = 0; j < h; ++j) {
    const int64_t sourceRow = int64_t{y} + j;
    if (sourceRow < 0 || sourceRow >= image.height) continue;
    const uint8_t* from = image.pixels + (sourceRow * image.width + x + firstColumn) * 4;
    // The flip is within h, not within the buffer's height: with h = 10 in a 16-row buffer, the
    // picture's top row lands in row 9 and rows 10 to 15 stay as they are.
    std::memcpy(Pixel(buffer.pixels, buffer.width, firstColumn, h - 1 - j), from, rowBytes);
  }
}

GLuint NewTextureName(uint32_t* name) {
  FlushSpriteQuads();
  if (*name == 0) {
    glGenTextures(1, name);
  } else {
    // the name stays; binding it again makes a fresh texture object under it
    glDeleteTextures(1, name);
  }
  return *name;
}

}  // namespace

// --- GL state ---

void ResetUnpackState() {
  // These settings persist in the GL context, so a row length or skip left by other code would
  // make the next upload read the wrong bytes. RGBA rows are multiples of 4 bytes, so alignment 4
  // adds no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

void ResetPackState(int alignment) {
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

bool ReadTextureAlpha(uint32_t texture, int width, int height, uint8_t* out) {
  FlushSpriteQuads();
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint glWidth = 0;
  GLint glHeight = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &glWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &glHeight);
  const bool sameSize = glWidth == width && glHeight == height;
  // Under alignment 4, a row 5 texels wide would take 8 bytes and the read would run past the end
  // of out.
  ResetPackState(1);  // rows of one byte a texel
  if (sameSize) {
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, out);
  } else if (glWidth > 0 && glHeight > 0) {
    // glGetTexImage writes the whole level whatever the caller asked for, so a level of another
    // size goes through a block of its own. If GL holds 32 x 16 and 16 x 32 is wanted, 16 columns
    // of 16 rows are copied and the later rows of out keep their contents.
    std::vector<uint8_t> texels(static_cast<size_t>(glWidth) * glHeight);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    const int columns = std::min<int>(glWidth, width);
    for (int row = 0; row < std::min<int>(glHeight, height); ++row)
      std::memcpy(out + static_cast<size_t>(row) * width, texels.data() + static_cast<size_t>(row) * glWidth,
                  static_cast<size_t>(columns));
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  ForgetTextureBindings();
  return sameSize;
}

// The parameters belong to the texture object, so they must follow the bind. The minifying filter
// matters most: GL's default expects mip levels, and a texture with level 0 alone would be
// incomplete under it.
void BindForUpload(uint32_t name, int magFilter, int minFilter) {
  FlushSpriteQuads();
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(magFilter));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(minFilter));
}

// --- sizes ---

int32_t TextureSideFor(int32_t side) {
  // 100 gives 128 and 16 stays 16; zero and negative sides give 16 as well.
  int32_t texture = kMinTextureSide;
  while (texture < side && texture < kLargestTextureSide) texture *= 2;
  return texture;
}

bool PlanTextureUpload(int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t limit, UploadedTexture& plan) {
  // 64-bit, because subtracting a negative x can exceed an int32_t. An explicit w is not checked
  // against the image: the part beyond its edge is planned too, and CopyFlipped skips it.
  int64_t width = w == 0 ? int64_t{imageWidth} - x : w;
  int64_t height = h == 0 ? int64_t{imageHeight} - y : h;
  if (width < 1 || height < 1) return false;
  // A limit of 0 or below cuts nothing. Otherwise the part nearest (x, y) is kept: 3000 under a
  // limit of 2048 becomes 2048, in a texture of side 2048.
  if (limit > 0) {
    width = std::min<int64_t>(width, limit);
    height = std::min<int64_t>(height, limit);
  }
  width = std::min<int64_t>(width, kLargestTextureSide);
  height = std::min<int64_t>(height, kLargestTextureSide);
  plan.width = static_cast<int32_t>(width);
  plan.height = static_cast<int32_t>(height);
  plan.texWidth = TextureSideFor(plan.width);
  plan.texHeight = TextureSideFor(plan.height);
  return true;
}

// --- mip levels ---

namespace texture_detail {

// Works in place because rows are packed to the new width as they are written, so the write
// position never passes the read position. The new width goes back through the reference, which
// ends the loop in BuildMipLevels: 64 x 16 takes two calls to become 16 x 16.
void HalveWidth(uint8_t* pixels, int32_t& width, int32_t height) {
  const int32_t half = width / 2;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t i = 0; i < half; ++i) {
      const uint8_t* a = Pixel(pixels, width, 2 * i, r);
      const uint8_t* b = a + 4;
      uint8_t* out = Pixel(pixels, half, i, r);
      for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((a[k] + b[k]) >> 1);
    }
  width = half;
}

// The row length stays the same here; only the number of rows shrinks, with rows 2r and 2r + 1
// averaged into row r.
void HalveHeight(uint8_t* pixels, int32_t width, int32_t& height) {
  const int32_t half = height / 2;
  for (int32_t r = 0; r < half; ++r)
    for (int32_t c = 0; c < width; ++c) {
      const uint8_t* a = Pixel(pixels, width, c, 2 * r);
      const uint8_t* b = Pixel(pixels, width, c, 2 * r + 1);
      uint8_t* out = Pixel(pixels, width, c, r);
      for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((a[k] + b[k]) >> 1);
    }
  height = half;
}

// The level of side `side` from the one of side 2 * side held in the same block.
// Writes never overtake reads: pixel (c, r) lands before every source pixel of
// the pixels after it. The weights take the pixel two rows down, not the next
// one, and the lighter taps on the last row and column.
void NextMipLevel(uint8_t* pixels, int32_t side) {
  const int32_t previous = side * 2;
  for (int32_t r = 0; r < side; ++r)
    for (int32_t c = 0; c < side; ++c) {
      const bool lastColumn = c == side - 1;
      const bool lastRow = r == side - 1;
      const uint8_t* s0 = Pixel(pixels, previous, 2 * c, 2 * r);
      const uint8_t* right = s0 + 4;
      // On the last row this address lies beyond the level; the cases below do not read it there.
      const uint8_t* below = Pixel(pixels, previous, 2 * c, 2 * r + 2);
      const uint8_t* belowRight = below + 4;
      uint8_t value[4];
      // The weights add up to 9 or 3, so an even colour keeps its value. With s0 100, right 40,
      // belowRight 10 and below 70 the sum is 570, giving 63. At side 1 the single pixel is simply
      // copied.
      for (int k = 0; k < 4; ++k) {
        int v;
        if (!lastColumn && !lastRow)
          v = (4 * s0[k] + 2 * right[k] + 2 * belowRight[k] + below[k]) / 9;
        else if (!lastColumn)
          v = (2 * s0[k] + right[k]) / 3;
        else if (!lastRow)
          v = (2 * s0[k] + below[k]) / 3;
        else
          v = s0[k];
        value[k] = static_cast<uint8_t>(v);
      }
      std::memcpy(Pixel(pixels, side, c, r), value, 4);
    }
}

}  // namespace texture_detail

// --- upload ---

bool UploadTextureSized(const RgbaImage& image, int x, int y, int w, int h, uint32_t* textureOut,
                        uint32_t* texture2Out, bool normalMap, bool nearest, UploadedTexture* sizes) {
  FlushSpriteQuads();
  if (!textureOut) return false;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  UploadedTexture plan;
  if (!PlanTextureUpload(image.width, image.height, x, y, w, h, limit, plan)) return false;
  RgbaImage buffer;
  if (!buffer.Resize(plan.texWidth, plan.texHeight)) return false;
  CopyFlipped(image, x, y, plan.width, plan.height, buffer);

  // Every failure has returned by now, so a false result leaves the caller's texture names
  // untouched. The binder must forget because the binds below bypass it and a reused name gets a
  // new texture object.
  ForgetTextureBindings();
  ResetUnpackState();
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  BindForUpload(NewTextureName(textureOut), filter, filter);
  // Runs before both uploads, so the mip-mapped copy holds normals too. It covers the whole
  // buffer, padding included, and may replace buffer.pixels, so the pointer must be read
  // afterwards.
  if (normalMap) MakeNormalMap(buffer);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, plan.texWidth, plan.texHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               buffer.pixels);

  // Must follow the first upload, because BuildMipLevels overwrites the buffer. A 64 x 16 buffer
  // gives levels 0 to 4 with sides 16, 8, 4, 2 and 1, the full chain the mip-mapped filter needs.
  if (texture2Out) {
    if (*texture2Out != 0) glDeleteTextures(1, texture2Out);
    glGenTextures(1, texture2Out);
    BindForUpload(*texture2Out, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    BuildMipLevels(buffer.pixels, buffer.width, buffer.height, [](int level, int32_t side, const uint8_t* bytes) {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    });
  }
  if (sizes) *sizes = plan;
  return true;
}

bool UploadTexture(const RgbaImage& image, int x, int y, int w, int h, uint32_t* textureOut,
                   uint32_t* texture2Out, bool normalMap, bool nearest) {
  return UploadTextureSized(image, x, y, w, h, textureOut, texture2Out, normalMap, nearest, nullptr);
}

// --- normal map ---

void MakeNormalMap(RgbaImage& image) {
  const int32_t w = image.width;
  const int32_t h = image.height;
  if (w <= 0 || h <= 0 || !image.pixels) return;
  RgbaImage normals;
  if (!normals.Resize(w, h)) return;
  // Neighbours wrap round the edges, matching the repeat wrapping of the texture: -1 in a width of
  // 16 becomes 15. The added w is needed because % keeps the minus sign.
  auto height = [&](int32_t px, int32_t py) {
    px = (px % w + w) % w;
    py = (py % h + h) % h;
    return Pixel(image.pixels, w, px, py)[2] / 255.0;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The signs differ on purpose of direction: nx is lower x minus higher x, ny higher y minus
      // lower y. Both range from -4 to 4.
      const double nx = (height(x - 1, y - 1) + 2 * height(x - 1, y) + height(x - 1, y + 1)) -
                        (height(x + 1, y - 1) + 2 * height(x + 1, y) + height(x + 1, y + 1));
      const double ny = (height(x - 1, y + 1) + 2 * height(x, y + 1) + height(x + 1, y + 1)) -
                        (height(x - 1, y - 1) + 2 * height(x, y - 1) + height(x + 1, y - 1));
      // The vector is (nx, ny, 1) before scaling, so the root is at least 1 and inv is also the
      // scaled third component.
      const double inv = 1.0 / std::sqrt(nx * nx + ny * ny + 1.0);
      uint8_t* out = Pixel(normals.pixels, w, x, y);
      // Maps -1 .. 1 to a byte, truncating. Level ground gives (127, 127, 255); nx = 4 with ny = 0
      // gives (251, 127, 158).
      out[0] = static_cast<uint8_t>((nx * inv + 1.0) * 0.5 * 255.0);
      out[1] = static_cast<uint8_t>((ny * inv + 1.0) * 0.5 * 255.0);
      out[2] = static_cast<uint8_t>((inv + 1.0) * 0.5 * 255.0);
      out[3] = Pixel(image.pixels, w, x, y)[3];
    }
  // The normals needed a second block because neighbouring heights were still being read. Capacity
  // moves along with the block it describes; width and height are already equal.
  std::swap(image.pixels, normals.pixels);
  std::swap(image.capacity, normals.capacity);
}

// --- the size limit ---

int MaxTextureSize() {
  // Without an override GL is asked on each call, so a context must be current.
  if (textureSizeOverride > 0) return textureSizeOverride;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  return limit;
}

void OverrideMaxTextureSize(int limit) { textureSizeOverride = limit > 0 ? limit : 0; }
