// Tokenizer, parser and mesh builder of the text .ddd form. Nothing is reserved
// from a count read in the file: lists grow with the entries actually present.
#include "runtime/engine3d/ddd_text.h"

#include <cstring>

#include "runtime/engine3d/ddd_stream.h"
#include "runtime/engine3d/mesh_records.h"
#include "runtime/values/number_convert.h"
#include "runtime/values/rt_string.h"

namespace {

// Loading runs in two stages over one DddTextState. LoadDddText pulls numbers token by token into
// flat lists, then BuildMeshFromDddText copies them into mesh nodes frame by frame and checks each
// index as it is used. The parse follows counts read from the file, but endOfData stops its loops,
// so a truncated file gives shorter lists rather than a parse failure. An overlong token only sets
// a flag, which refuses the file once the parse is over.
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A count token as a loop bound: negative, NaN and fractions below 1 give 0.
int32_t CountOf(float value) {
  // The test is negated because NaN fails every comparison and so lands here too.
  if (!(value >= 1.0f)) return 0;
  // 2147483520 is the largest float below 2^31; from there on the count saturates, since casting a
  // larger float to int32_t is undefined. 3.9 gives 3.
  return value >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The token as a number. A plain decimal of at most 15 digits converts here:
// its digits and the power of ten are both exact doubles, so one division
// rounds once, as the full conversion does. Anything else takes the full one.
double TokenValue(const char* token, int length) {
  const char* p = token;
  const char* end = token + length;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  uint64_t digits = 0;
  int digitCount = 0, fractionCount = 0;
  // A long token may wrap this unsigned sum, which does no harm: more than 15 digits sends it to
  // the full conversion below.
  for (; p < end && IsDigit(*p); ++p, ++digitCount) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  if (p < end && *p == '.')
    for (++p; p < end && IsDigit(*p); ++p, ++digitCount, ++fractionCount)
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  // Exponents and stray letters leave p short of the end, and a lone sign or point has no digits.
  // TextToDouble gets no length, so the token must be terminated before the call.
  if (p != end || digitCount == 0 || digitCount > 15) return TextToDouble(token);
  // "-12.50" gives digits 1250 and fractionCount 2, so 1250 / 100 = 12.5, negated on return.
  const double value = static_cast<double>(digits) / kPowersOfTen[fractionCount];
  return negative ? -value : value;
}

}  // namespace

// Besides returning the number, this leaves the token's text in state.token, which LoadDddText
// compares with the file's opening word. The blank that ends a token is consumed with it.
float ReadDddToken(DddTextState& state, DddStream& stream) {
  int length = 0;
  uint8_t c;
  for (;;) {
    if (!stream.NextByte(&c)) {
      state.endOfData = true;
      break;
    }
    if (c == '#') {
      // A comment ends at its newline or after kDddCommentSkip characters, whichever comes first;
      // what follows is read as tokens again.
      for (int skipped = 0; skipped < kDddCommentSkip; ++skipped) {
        if (!stream.NextByte(&c)) {
          state.endOfData = true;
          break;
        }
        if (c == '\n') break;
      }
      // A '#' right behind a token ends it, so "12#note" gives 12. With nothing collected yet, the
      // search goes on after the comment.
      if (length > 0 || state.endOfData) break;
      continue;
    }
    if (IsBlank(c)) {
      if (length > 0) break;
      continue;
    }
    if (length == kDddTokenCapacity - 1) {
      state.tokenTooLong = true;
      break;
    }
    state.token[length++] = static_cast<char>(c);
  }
  state.token[length] = '\0';
  return length > 0 ? static_cast<float>(TokenValue(state.token, length)) : 0.0f;
}

namespace {

// The low byte of a colour component; values no integer holds give 0.
int32_t ComponentOf(float value) { return TruncToInt(value) & 0xFF; }

// Everything after the version. False only when memory runs out.
bool ParseDddBody(DddTextState& state, DddStream& stream) {
  const int32_t texCount = CountOf(ReadDddToken(state, stream));
  // The end of data is tested once per pair, so the list holds whole pairs; a missing v is read as
  // 0.
  for (int32_t i = 0; i < texCount && !state.endOfData; ++i)
    for (int k = 0; k < 2; ++k)
      if (!Append(state.texcoords, ReadDddToken(state, stream))) return false;

  const int32_t polygonCount = CountOf(ReadDddToken(state, stream));
  for (int32_t p = 0; p < polygonCount && !state.endOfData; ++p) {
    DddTextPolygon polygon;
    polygon.red = ComponentOf(ReadDddToken(state, stream));
    polygon.green = ComponentOf(ReadDddToken(state, stream));
    polygon.blue = ComponentOf(ReadDddToken(state, stream));
    const int32_t entryCount = CountOf(ReadDddToken(state, stream));
    // Both index lists grow in step, so one entry number addresses the vertex index and the
    // texture index alike.
    polygon.firstEntry = state.vertexIndex.count;
    for (int32_t e = 0; e < entryCount && !state.endOfData; ++e) {
      // indices are checked against their lists when the mesh is built
      const float vertex = ReadDddToken(state, stream);
      const float tex = ReadDddToken(state, stream);
      if (!Append(state.vertexIndex, TruncToInt(vertex)) || !Append(state.texIndex, TruncToInt(tex))) return false;
    }
    // The length comes from the entries appended, not from the count in the file, so a polygon cut
    // off by the end of data still describes a valid range.
    polygon.entryCount = state.vertexIndex.count - polygon.firstEntry;
    if (!Append(state.polygons, polygon)) return false;
  }

  // The version was narrowed to float when read, so a file saying 1.1 compares equal to 1.1f.
  // Without normals, nx, ny and nz keep their zeros.
  const bool withNormals = state.version >= 1.1f;
  const int32_t frameCount = CountOf(ReadDddToken(state, stream));
  for (int32_t f = 0; f < frameCount && !state.endOfData; ++f) {
    DddTextFrame frame;
    frame.firstVertex = state.vertices.count;
    const int32_t vertexCount = CountOf(ReadDddToken(state, stream));
    for (int32_t i = 0; i < vertexCount && !state.endOfData; ++i) {
      DddTextVertex vertex = {};
      vertex.x = ReadDddToken(state, stream);
      vertex.y = ReadDddToken(state, stream);
      vertex.z = ReadDddToken(state, stream);
      if (withNormals) {
        vertex.nx = ReadDddToken(state, stream);
        vertex.ny = ReadDddToken(state, stream);
        vertex.nz = ReadDddToken(state, stream);
      }
      if (!Append(state.vertices, vertex)) return false;
    }
    frame.vertexCount = state.vertices.count - frame.firstVertex;
    if (!Append(state.frames, frame)) return false;
  }
  return true;
}

}  // namespace

bool LoadDddText(DddTextState& state, const char* name) {
  state.texcoords.count = state.polygons.count = state.vertexIndex.count = state.texIndex.count = 0;
  state.frames.count = state.vertices.count = 0;
  state.tokenTooLong = state.endOfData = false;
  DddStream stream;
  if (!stream.Open(name)) return false;
  ReadDddToken(state, stream);
  if (std::strcmp(state.token, "DDDA") != 0) return false;
  state.version = ReadDddToken(state, stream);
  if (state.version > 1.1f) return false;
  return ParseDddBody(state, stream) && !state.tokenTooLong;
}

bool BuildMeshFromDddText(const DddTextState& state, MeshObject* mesh) {
  // the mesh's blocks take the new content: a mesh read again needs no new memory
  mesh->Clear(false);
  const int32_t texCount = state.texcoords.count / 2;
  // Each frame needs one marker per polygon and one node per entry: polygons of 4 and 3 entries
  // need 9 nodes. The appends below write without a check, so this reserve must cover them all.
  const int64_t nodesPerFrame = int64_t{state.polygons.count} + state.vertexIndex.count;
  mesh->frames.step = mesh->frames.minimum = 1;
  if (!mesh->frames.Reserve(state.frames.count)) return false;
  for (int32_t f = 0; f < state.frames.count; ++f) {
    const DddTextFrame& source = state.frames.data[f];
    MeshFrame* frame = mesh->frames.AppendRecord();
    if (!frame) return false;
    frame->nodes.step = frame->nodes.minimum = 1;
    if (!frame->nodes.Reserve(nodesPerFrame)) return false;
    for (int32_t p = 0; p < state.polygons.count; ++p) {
      const DddTextPolygon& polygon = state.polygons.data[p];
      MeshVertex marker = {};
      SetNodeColour(marker, kMarkerFan);
      frame->nodes.data[frame->nodes.count++] = marker;
      MeshVertex coloured = {};
      // Red sits in the low byte: red 255, green 128, blue 0 packs to 0x0080FF.
      SetNodeColour(coloured, polygon.red | polygon.green << 8 | polygon.blue << 16);
      for (int32_t e = polygon.firstEntry; e < polygon.firstEntry + polygon.entryCount; ++e) {
        const int32_t vertexIndex = state.vertexIndex.data[e];
        // Vertex indices count from the start of their own frame, so the same polygon list serves
        // each frame.
        if (vertexIndex < 0 || vertexIndex >= source.vertexCount) return false;
        const DddTextVertex& vertex = state.vertices.data[source.firstVertex + vertexIndex];
        MeshVertex node = coloured;
        node.position[0] = vertex.x;
        node.position[1] = vertex.y;
        node.position[2] = vertex.z;
        node.normal[0] = vertex.nx;
        node.normal[1] = vertex.ny;
        node.normal[2] = vertex.nz;
        // Without texture pairs the file's texture indices are not looked at, and u and v stay 0.
        if (texCount > 0) {
          const int32_t texIndex = state.texIndex.data[e];
          if (texIndex < 0 || texIndex >= texCount) return false;
          node.u = state.texcoords.data[2 * texIndex];
          node.v = -state.texcoords.data[2 * texIndex + 1];
        }
        frame->nodes.data[frame->nodes.count++] = node;
      }
    }
  }
  mesh->IndexVertexColours();
  // files before 1.1 carry no normals: they are computed from the faces
  if (state.version >= 1.1f) {
    mesh->normalsDone = 1;
  } else {
    mesh->ComputeNormals(true, false, false);
  }
  return true;
}

bool ReadDddTextMesh(MeshObject* mesh, const char* name) {
  DddTextState state;
  if (LoadDddText(state, name) && BuildMeshFromDddText(state, mesh)) return true;
  // A build that stopped at a bad index leaves frames partly filled. A failed load gets here too,
  // so the mesh's earlier content goes either way.
  mesh->Clear(true);
  LogDddReadError(name, false);
  return false;
}
