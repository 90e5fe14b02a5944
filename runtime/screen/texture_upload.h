// The texture rule behind UploadTexture, with the sizes it chose, for the sprite
// table (whose records must describe the texture actually made) and for tests.
#pragma once
#include <cstdint>


struct RgbaImage;

// Uploads the w x h rectangle at (x, y) of image (w, h 0: to the image's edge) as
// a power-of-two texture of at least 16 x 16, picture in the lower-left corner,
// rows flipped, into *textureOut (an existing name is reused); with texture2Out
// also a mip-mapped copy. Sides beyond GL_MAX_TEXTURE_SIZE are cut. False for an
// empty rectangle or when memory runs out.
bool UploadTexture(const RgbaImage& image, int x, int y, int w, int h, uint32_t* textureOut,
                   uint32_t* texture2Out, bool normalMap, bool nearest);
// Replaces the pixels by a normal map of the heights in their blue bytes.
void MakeNormalMap(RgbaImage& image);

// GL_MAX_TEXTURE_SIZE of the current context, or the limit set below.
int MaxTextureSize();
// Makes MaxTextureSize report limit instead of the GL's (0: the GL's again), so
// that the tile layouts of small and large drivers can be tried on one machine.
void OverrideMaxTextureSize(int limit);

// The side of the texture that holds a picture side: the smallest power of two
// that is at least 16 and at least side.
int32_t TextureSideFor(int32_t side);

// What an upload made: the picture part taken (cut to the GL's size limit) and
// the texture around it.
struct UploadedTexture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t texWidth = 0;
  int32_t texHeight = 0;
};

// Which part of the image an upload takes under a side limit: w, h 0 run to the
// image's edge, then each side is cut to limit. False when nothing is left.
bool PlanTextureUpload(int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t limit, UploadedTexture& plan);

// UploadTexture, also reporting the sizes made (sizes may be null).
bool UploadTextureSized(const RgbaImage& image, int x, int y, int w, int h, uint32_t* textureOut,
                        uint32_t* texture2Out, bool normalMap, bool nearest, UploadedTexture* sizes);

// --- GL state around uploads and reads ---

// The default unpack state (rows of 4-byte alignment, no row length or skips),
// which every upload of a tight RGBA block relies on.
void ResetUnpackState();
// The same for reads back into memory, with the given row alignment.
void ResetPackState(int alignment);
// Binds name on the active unit (past the sprite binder: callers forget its
// bindings) and sets repeat wrapping and the two filters.
void BindForUpload(uint32_t name, int magFilter, int minFilter);
// Reads the alpha of texture into out (width x height texels of one byte, bottom
// row first) past the sprite binder, which forgets its bindings. When GL holds
// the texture at another size only the overlap is written, and false returned.
bool ReadTextureAlpha(uint32_t texture, int width, int height, uint8_t* out);

// The mip-mapped copy's pixels: pixels (width x height, RGBA) made square by
// halving the longer side, then one level after another down to 1 x 1. Each
// level is handed to sink(level, side, bytes).
template <typename Sink>
void BuildMipLevels(uint8_t* pixels, int32_t width, int32_t height, Sink&& sink);

// --- template body ---

namespace texture_detail {
void HalveWidth(uint8_t* pixels, int32_t& width, int32_t height);
void HalveHeight(uint8_t* pixels, int32_t width, int32_t& height);
void NextMipLevel(uint8_t* pixels, int32_t side);
}  // namespace texture_detail

template <typename Sink>
void BuildMipLevels(uint8_t* pixels, int32_t width, int32_t height, Sink&& sink) {
  while (width > height) texture_detail::HalveWidth(pixels, width, height);
  while (height > width) texture_detail::HalveHeight(pixels, width, height);
  int32_t side = width;
  for (int level = 0;; ++level) {
    sink(level, side, static_cast<const uint8_t*>(pixels));
    side /= 2;
    if (side == 0) break;
    texture_detail::NextMipLevel(pixels, side);
  }
}
