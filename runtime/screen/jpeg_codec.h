// JPEG glue over libjpeg (the 6.2 interface): decodes a file or a "mem://" block
// into rows of bytes, and writes pixels as a baseline JPEG at quality 80. A fatal
// libjpeg error fails the operation with its message as LastImageError
// (rgba_image.h); the program goes on. The first warning of an operation that
// succeeds anyway is logged with the file's name.
#pragma once
#include <cstdint>

// Decodes name into *pixels (new[], owned by the caller): height rows of
// width x components bytes, top row first; components 1 grey, 3 R, G, B, 4 CMYK.
// On failure *pixels is null.
bool LoadJpegFile(const char* name, int32_t* width, int32_t* height, int32_t* components,
                  uint8_t** pixels);
// Writes width x height pixels given as B, G, R, A (alpha is not written).
bool SaveJpegFile(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
