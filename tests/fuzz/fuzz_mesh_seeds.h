// Starting inputs of the two .ddd fuzz targets: small well-formed files of each
// binary version and text files with comments, texture pairs and two frames.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzmesh {

// Builds byte vectors for the fuzzer to start from: binary meshes written field by field, and text
// meshes given as literals. The binary writer puts everything out little-endian through PutU32,
// with floats passing through PutF32 as raw bits. Its header, per-node pairs and frames must come
// in exactly this order, as the format has no field names or offsets to find them by.
inline void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

// A strip of nodeCount nodes in frameCount frames, version 2.0 or quantised.
inline std::vector<uint8_t> BinaryMesh(double version, uint32_t frameCount, uint32_t nodeCount) {
  std::vector<uint8_t> out;
  PutU32(out, 0x00C6B317);
  uint64_t bits;
  std::memcpy(&bits, &version, 8);
  // The version is a 64-bit double, written low word first to match the byte order of the other
  // fields.
  PutU32(out, static_cast<uint32_t>(bits));
  PutU32(out, static_cast<uint32_t>(bits >> 32));
  PutU32(out, frameCount);
  // Must equal the number of colour words written after nodeCount, here three.
  PutU32(out, 3);
  PutU32(out, nodeCount);
  PutU32(out, 0xFFFFFFFE);
  PutU32(out, 0x0000FF);
  PutU32(out, 0x00FF00);
  for (uint32_t i = 0; i < nodeCount; ++i) {
    PutF32(out, 0.1f * i);
    PutF32(out, -0.2f * i);
  }
  for (uint32_t f = 0; f < frameCount; ++f) {
    // Each frame repeats the node count. A version 2.0 mesh with 1 frame and 5 nodes takes 36
    // header bytes, 40 for the pairs and 4 + 5 * 14 for the frame, 150 in all.
    PutU32(out, nodeCount);
    if (version < 2.0) {
      // Below version 2.0 a frame carries six floats, and each node position shrinks from three
      // floats to three bytes.
      for (float v : {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 2.0f}) PutF32(out, v);
    }
    for (uint32_t i = 0; i < nodeCount; ++i) {
      if (version < 2.0) {
        for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint8_t>(i * 7 + k * 13 + f));
      } else {
        // Integer division makes a zigzag strip: nodes 0 to 3 lie at (0,0), (1,0), (0,1), (1,1),
        // and each later frame is shifted.
        PutF32(out, static_cast<float>(i % 2));
        PutF32(out, static_cast<float>(i / 2) + f);
        PutF32(out, 0.5f * f);
      }
      out.push_back(static_cast<uint8_t>((i * 37) % 162));
      // Gives 0 for the first node, then 2, 1, 2 and so on, staying inside the three-entry colour
      // table.
      out.push_back(static_cast<uint8_t>(i == 0 ? 0 : 1 + i % 2));
    }
  }
  return out;
}

inline std::vector<std::vector<uint8_t>> BinarySeeds() {
  return {BinaryMesh(2.0, 1, 5), BinaryMesh(2.0, 2, 7), BinaryMesh(1.5, 1, 5), BinaryMesh(1.02, 3, 4),
          BinaryMesh(2.0, 0, 0)};
}

inline std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The 1.1 texts give six numbers per node, the 1.0 text three. The last one sits on a single line,
// so line breaks cannot matter to its tokens.
inline std::vector<std::vector<uint8_t>> TextSeeds() {
  return {Text("DDDA 1.1\n0\n1  255 0 0 3  0 0  1 0  2 0\n1  3  0 0 0 0 0 1  1 0 0 0 0 1  0 1 0 0 0 1\n"),
          Text("DDDA 1.0 # old\n2 0 0 1 1\n2 10 20 30 4 0 0 1 1 2 0 3 1 40 50 60 3 0 1 2 0 3 1\n"
               "2 4 0 0 0 1 0 0 1 1 0 0 1 0\n4 0 0 1 1 0 1 1 1 1 0 1 1\n"),
          Text("DDDA 1.1 1 0.5 0.5 1 1 2 3 3 0 0 1 0 2 0 1 3 -1 -2 -3 0 1 0 4 5 6 1 0 0 7 8 9 0 0 1")};
}

}  // namespace fuzzmesh
