// The HTTP/1.0 download: one GET over a connection of its own, the response's
// header read up to its empty line, the body (plain or in chunks) stored in a
// file, a text buffer or both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/platform/files.h"

struct NetSession;

// Header lines longer than this in all fail the download as malformed; so do
// the trailer lines after a chunked body.
constexpr size_t kHttpMaxHeaderBytes = 64 * 1024;
// A chunk-size line (the size and any extensions) longer than this is malformed.
constexpr size_t kHttpMaxChunkLineBytes = 1024;
// Declared lengths and chunk sizes past this (2^62 bytes) are malformed.
constexpr uint64_t kHttpMaxBodyBytes = uint64_t{1} << 62;

// Takes a response chunk by chunk: finds the end of the header ("\n\n" or
// "\r\n\r\n", wherever the chunks split it), takes its framing (a declared
// length, a chunked body, or the bytes up to the close) and hands the body on
// to a file and/or a text buffer of textSize bytes that always stays
// NUL-terminated. Nothing of the framing and nothing past the body's end is
// ever handed on.
class HttpResponseSink {
 public:
  enum Result { kMore, kDone, kFailed };

  // file: platform::kNoFile when only the text takes the body.
  HttpResponseSink(platform::FileHandle file, char* text, uint32_t textSize);
  // kDone once the body is whole, or the text buffer is full and no file takes
  // the body; kFailed on a malformed header or chunk, a status other than
  // 2xx, framing that cannot be trusted, or a failed write.
  Result Take(const uint8_t* chunk, size_t n);
  // At the server's close: kDone when the body is whole (a declared length
  // reached, a chunked body's last chunk and trailer read, or the header
  // complete with neither), else kFailed.
  Result Finish() const;

 private:
  enum class Stage { kHeader, kBody, kChunkSize, kChunkData, kChunkDataEnd, kTrailer, kComplete, kBroken };

  // Each takes bytes of the current stage from chunk[at, n) and moves at.
  Result TakeHeader(const uint8_t* chunk, size_t n, size_t& at);
  Result TakeChunkSizeLine(const uint8_t* chunk, size_t n, size_t& at);
  Result TakeTrailer(const uint8_t* chunk, size_t n, size_t& at);
  // The status line and framing of the header just ended.
  Result ReadHeader();
  Result StartChunk();
  Result TakeBody(const uint8_t* bytes, size_t n);

  platform::FileHandle file_;
  char* text_;
  uint32_t textLeft_;
  Stage stage_ = Stage::kHeader;
  int lineEnds_ = 0;
  std::string header_;  // the header so far, then the current chunk-size line
  size_t trailerBytes_ = 0;
  bool trailerLineEmpty_ = true;
  bool chunked_ = false;
  long long contentLength_ = -1;  // -1 when the header declares none
  long long bodyBytes_ = 0;
  long long chunkLeft_ = 0;
};

// GET path from host:port (0 = 80). fileName may be null, text may be null;
// textSize counts the closing NUL. timeoutMs (below 1 or above 30000: 30000)
// bounds the whole download: connect, request and response. 1 when a 2xx
// body arrived whole; 0 on failure (a reset, a body shorter than its length,
// malformed framing, another status, the time bound), with the reason in the
// socket layer's last error. The body goes to a temporary file beside the
// target that replaces it in one step only when it is whole: a failed
// download leaves an earlier file as it was and no temporary file behind. A
// link at the target is replaced by the file, never written through.
bool HttpGetToFile(NetSession* session, const char* host, const char* path, uint16_t port, const char* fileName,
                   char* text, uint32_t textSize, int timeoutMs);
