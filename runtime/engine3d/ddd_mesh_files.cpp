// The binary .ddd form: header, colour table, texture pairs and frames of
// 14-byte (2.0) or 5-byte quantised (older) nodes. Every count is checked
// against the bytes that remain before anything is reserved or read.
#include "runtime/engine3d/ddd_mesh_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/engine3d/ddd_stream.h"
#include "runtime/engine3d/ddd_text.h"
#include "runtime/engine3d/mesh_records.h"
#include "runtime/engine3d/unit_normal_table.h"
#include "runtime/files/error_log.h"
#include "runtime/files/file_paths.h"
#include "runtime/files/memory_names.h"

namespace {

// Loads a mesh from a .ddd file and writes one back. Reading goes through the stream strictly in
// file order: header, colours, texture pairs, then frames, whose nodes are built from per-colour
// prototypes. A file without the binary magic goes to the text reader instead. The helpers report
// an Outcome and leave the cleanup to ReadDddMesh, which empties the mesh and logs the error, so a
// failed binary body leaves no half-read mesh. Writing builds the complete file in memory before
// touching the disk.
enum class Outcome { kDone, kBadData, kOutOfMemory };

struct DddHeader {
  double version = 0.0;
  uint32_t frameCount = 0;
  uint32_t colourCount = 0;
  uint32_t texCount = 0;
};

// count records of size bytes each fit in what the stream still holds.
bool Fits(const DddStream& stream, uint64_t count, uint64_t size) { return count * size <= stream.Remaining(); }

// Replaces the block's content with the next count * size bytes. The counts come from 32-bit
// fields and the sizes are small, so the 64-bit product can't overflow.
Outcome ReadBlock(DddStream& stream, std::vector<uint8_t>& block, uint64_t count, uint64_t size) {
  if (!Fits(stream, count, size)) return Outcome::kBadData;
  block.resize(static_cast<size_t>(count * size));
  // A count of 0 is valid and reads nothing.
  return block.empty() || stream.Read(block.data(), block.size()) ? Outcome::kDone : Outcome::kBadData;
}

// Node records are read this many at a time into a buffer that stays in cache.
constexpr uint32_t kChunkNodes = 4096;

// What every node of one colour index shares: the colour, its index and its
// channels, the rest zero (tangents as the older files leave them). A node is
// its colour's prototype with position, normal and texture pair written over.
void BuildPrototypes(const MeshObject& mesh, bool quantised, std::vector<MeshVertex>& prototypes) {
  prototypes.assign(static_cast<size_t>(mesh.colourTable.count), MeshVertex{});
  for (int32_t i = 0; i < mesh.colourTable.count; ++i) {
    MeshVertex& node = prototypes[static_cast<size_t>(i)];
    // The index is kept in one byte, as in the node records, so colours past 255 can't be reached
    // by a binary node.
    node.group = static_cast<uint8_t>(i);
    SetNodeColour(node, static_cast<int32_t>(mesh.colourTable.data[i]));
    if (quantised)
      for (int k = 0; k < 3; ++k) node.tangent[k] = node.bitangent[k] = UnitNormalTable[0][k];
  }
}

// One frame's nodes, decoded from their file records straight into the frame.
Outcome ReadFrame(DddStream& stream, const DddHeader& header, const std::vector<MeshVertex>& prototypes,
                  const std::vector<float>& uv, MeshFrame& frame, uint8_t* chunk) {
  const bool quantised = header.version < kDddVersionWritten;
  uint32_t nodeCount = 0;
  if (!stream.ReadU32(&nodeCount)) return Outcome::kBadData;
  float offset[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  if (quantised) {
    for (float& value : offset)
      if (!stream.ReadF32(&value)) return Outcome::kBadData;
    for (float& value : scale)
      if (!stream.ReadF32(&value)) return Outcome::kBadData;
  }
  // Five bytes are three position bytes, a normal index and a colour index; fourteen are three
  // floats and the same two indices.
  const uint32_t recordSize = quantised ? 5 : 14;
  // The upper limit keeps the count within the signed 32-bit field it is stored in.
  if (nodeCount > INT32_MAX / 2 || !Fits(stream, nodeCount, recordSize)) return Outcome::kBadData;
  frame.nodes.step = frame.nodes.minimum = 1;
  // The count stays 0 until every node is decoded, so a frame abandoned midway doesn't claim nodes
  // that were never filled.
  frame.nodes.count = 0;
  if (!frame.nodes.Reserve(nodeCount)) return Outcome::kOutOfMemory;

  const size_t colourCount = prototypes.size();
  const uint32_t pairs = static_cast<uint32_t>(uv.size() / 2);
  MeshVertex* nodes = frame.nodes.data;
  // 10000 nodes are read as chunks of 4096, 4096 and 1808. The chunk buffer must hold 4096 of the
  // larger records, 57344 bytes.
  for (uint32_t first = 0; first < nodeCount; first += kChunkNodes) {
    const uint32_t count = nodeCount - first < kChunkNodes ? nodeCount - first : kChunkNodes;
    if (!stream.Read(chunk, uint64_t{count} * recordSize)) return Outcome::kBadData;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* record = chunk + static_cast<size_t>(i) * recordSize;
      const uint8_t normalIndex = quantised ? record[3] : record[12];
      const uint8_t colourIndex = quantised ? record[4] : record[13];
      // Both bytes come straight from the file and index tables below, so they are checked first.
      if (normalIndex >= kUnitNormalCount || colourIndex >= colourCount) return Outcome::kBadData;
      const uint32_t j = first + i;
      MeshVertex& node = nodes[j];
      // Copies the whole node, because the frame's memory may still hold an earlier mesh. This
      // also sets the texture pair of nodes past the last pair to 0.
      std::memcpy(&node, &prototypes[colourIndex], sizeof node);
      if (quantised) {
        // The offset is taken off before scaling: byte 138 with offset 128 and scale 0.5 gives 5.
        for (int k = 0; k < 3; ++k) node.position[k] = (static_cast<float>(record[k]) - offset[k]) * scale[k];
      } else {
        for (int k = 0; k < 3; ++k) node.position[k] = LoadF32(record + 4 * k);
      }
      for (int k = 0; k < 3; ++k) node.normal[k] = UnitNormalTable[normalIndex][k];
      // nodes past the texture pairs have none
      if (j < pairs) {
        // Pair j belongs to node j in every frame; the older files hold v with the opposite sign.
        node.u = uv[2 * j];
        node.v = quantised ? -uv[2 * j + 1] : uv[2 * j + 1];
      }
    }
  }
  frame.nodes.count = static_cast<int32_t>(nodeCount);
  return Outcome::kDone;
}

// The order of the steps matters: the stream only moves forward, the prototypes need the colour
// table, and the frames need both prototypes and texture pairs.
Outcome ReadBinaryBody(DddStream& stream, MeshObject* mesh, const DddHeader& header) {
  std::vector<uint8_t> block;
  if (Outcome read = ReadBlock(stream, block, header.colourCount, 4); read != Outcome::kDone) return read;
  mesh->colourTable.step = mesh->colourTable.minimum = 1;
  if (!mesh->colourTable.Reserve(header.colourCount)) return Outcome::kOutOfMemory;
  for (uint32_t i = 0; i < header.colourCount; ++i) mesh->colourTable.data[i] = LoadU32(block.data() + 4 * i);
  mesh->colourTable.count = static_cast<int32_t>(header.colourCount);

  if (Outcome read = ReadBlock(stream, block, header.texCount, 8); read != Outcome::kDone) return read;
  std::vector<float> uv(2 * static_cast<size_t>(header.texCount));
  for (size_t i = 0; i < uv.size(); ++i) uv[i] = LoadF32(block.data() + 4 * i);

  // the smallest frame is its node count, with the offset and scale before 2.0
  const bool quantised = header.version < kDddVersionWritten;
  // 28 is the 4-byte node count plus six floats. Ten older frames thus need at least 280 bytes,
  // which stops an absurd frame count before any memory is reserved for it.
  const uint64_t smallestFrame = quantised ? 28 : 4;
  if (!Fits(stream, header.frameCount, smallestFrame)) return Outcome::kBadData;
  std::vector<MeshVertex> prototypes;
  BuildPrototypes(*mesh, quantised, prototypes);
  // The texture pairs are already copied into uv, so the block can serve as the chunk buffer for
  // all frames.
  block.resize(size_t{kChunkNodes} * 14);
  mesh->frames.step = mesh->frames.minimum = 1;
  if (!mesh->frames.Reserve(header.frameCount)) return Outcome::kOutOfMemory;
  for (uint32_t f = 0; f < header.frameCount; ++f) {
    MeshFrame* frame = mesh->frames.AppendRecord();
    if (!frame) return Outcome::kOutOfMemory;
    Outcome read = ReadFrame(stream, header, prototypes, uv, *frame, block.data());
    if (read != Outcome::kDone) return read;
    // animation blends frames node by node: they must all match frame 0
    if (frame->nodes.count != mesh->frames.data[0].nodes.count) return Outcome::kBadData;
  }
  return Outcome::kDone;
}

}  // namespace

bool ReadDddMesh(MeshObject* mesh, const char* name) {
  // the mesh's blocks take the new content: a mesh read again needs no new memory
  mesh->Clear(false);
  DddStream stream;
  // A file that can't be opened returns without a log entry here, and the mesh stays empty.
  if (!stream.Open(name)) return false;
  uint32_t magic = 0;
  // A file too short for the magic also counts as text. The stream is closed first, as the text
  // reader gets the name and not the stream.
  if (!stream.ReadU32(&magic) || magic != kDddMagic) {
    stream.Close();
    return ReadDddTextMesh(mesh, name);
  }

  DddHeader header;
  if (!stream.ReadF64(&header.version) || !stream.ReadU32(&header.frameCount) ||
      !stream.ReadU32(&header.colourCount) || !stream.ReadU32(&header.texCount)) {
    mesh->Clear(true);
    LogDddReadError(name, false);
    return false;
  }
  Outcome outcome = Outcome::kBadData;
  // Phrased as a negated range so that a NaN version fails as well.
  if (!(header.version <= kDddVersionWritten && header.version >= kDddOldestVersion)) {
    char line[96];
    std::snprintf(line, sizeof line, "Wrong .ddd version: %.2f. Can use 1.02-%.2f\n", header.version,
                  kDddVersionWritten);
    AppendErrorLog(line);
  } else {
    outcome = ReadBinaryBody(stream, mesh, header);
  }
  stream.Close();
  if (outcome != Outcome::kDone) {
    // Drops whatever colours and frames were read before the failure.
    mesh->Clear(true);
    LogDddReadError(name, outcome == Outcome::kOutOfMemory);
    return false;
  }
  // The nodes took their normals from the file's indices.
  mesh->normalsDone = 1;
  return true;
}

// --- writing ---

namespace {

void PutU32(std::string& out, uint32_t value) {
  // Lowest byte first whatever the machine's byte order: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutF32(std::string& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

}  // namespace

// Writes the newest version only, with float positions. Returns false for a mesh without frames,
// an empty name or a memory name.
bool WriteDddMesh(const MeshObject* mesh, const char* name) {
  if (mesh == nullptr || mesh->frames.count == 0) return false;
  if (name == nullptr || name[0] == '\0' || IsMemoryName(name)) return false;
  // The format has a single set of texture pairs, so they come from the first frame; differing
  // ones in later frames are not saved.
  const MeshFrame& first = mesh->frames.data[0];
  std::string out;
  uint64_t nodeTotal = 0;
  for (int32_t f = 0; f < mesh->frames.count; ++f) nodeTotal += mesh->frames.data[f].nodes.count;
  // Slightly more than the file needs, so the string doesn't have to grow while it is filled.
  out.reserve(static_cast<size_t>(28 + 4 * mesh->colourTable.count + 8 * first.nodes.count +
                                  4 * mesh->frames.count + 14 * nodeTotal));
  PutU32(out, kDddMagic);
  uint64_t versionBits;
  std::memcpy(&versionBits, &kDddVersionWritten, 8);
  // The low half of the double goes first, which continues the lowest-byte-first order over all
  // eight bytes.
  PutU32(out, static_cast<uint32_t>(versionBits));
  PutU32(out, static_cast<uint32_t>(versionBits >> 32));
  PutU32(out, static_cast<uint32_t>(mesh->frames.count));
  PutU32(out, static_cast<uint32_t>(mesh->colourTable.count));
  PutU32(out, static_cast<uint32_t>(first.nodes.count));
  for (int32_t i = 0; i < mesh->colourTable.count; ++i) PutU32(out, mesh->colourTable.data[i]);
  for (int32_t i = 0; i < first.nodes.count; ++i) {
    PutF32(out, first.nodes.data[i].u);
    PutF32(out, first.nodes.data[i].v);
  }
  for (int32_t f = 0; f < mesh->frames.count; ++f) {
    const MeshFrame& frame = mesh->frames.data[f];
    PutU32(out, static_cast<uint32_t>(frame.nodes.count));
    for (int32_t i = 0; i < frame.nodes.count; ++i) {
      const MeshVertex& node = frame.nodes.data[i];
      for (float c : node.position) PutF32(out, c);
      // The normal shrinks to a one-byte table index, so reading the file back gives the table's
      // entry and not the exact original.
      out.push_back(static_cast<char>(QuantiseNormal(node.normal)));
      out.push_back(static_cast<char>(node.group));
    }
  }
  std::string path;
  // An existing file is replaced only once the output is complete and the path has been resolved.
  return LocatePath(name, &path) && ReplaceFileContents(path, out.data(), out.size());
}
