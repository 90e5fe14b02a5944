// PNG glue over libpng: reads a PNG from a file or a "mem://" block into 8-bit
// grey, RGB or RGBA rows, and writes RGBA pixels as a PNG file. Every libpng error
// returns to the operation in progress, which fails; the program goes on. A
// failed read leaves its reason (libpng's message) in LastImageError.
#pragma once
#include <cstdint>

// Opens the PNG and reads its header; the read stays open for PngReadAllRows and
// PngCloseReader. Channels is 1 (grey), 3 (RGB) or 4 (RGBA), 8 bits each.
bool ReadPngFile(const char* name, int32_t* width, int32_t* height, int32_t* rowBytes,
                 int32_t* channels);
// Reads every row of the open PNG into block (height x rowBytes bytes, from the
// caller), filling rowPointers (height entries, from the caller). True when all
// rows and the chunks after them were read without a libpng error.
bool PngReadAllRows(uint8_t* block, uint8_t** rowPointers);
// Releases the read state: the libpng structures, the file and the source.
void PngCloseReader();

// Writes width x height pixels of 4 bytes R, G, B, A, top row first.
bool WritePngFile(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
