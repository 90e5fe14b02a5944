// The HTTP download: one HTTP/1.0 GET over a connection of its own, the
// response read as HTTP/1.1 frames it, the body (plain or in chunks) stored in
// a file, a text buffer or both.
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

// Takes a response chunk by chunk as HTTP/1.1 frames it: lines end at "\r\n"
// or a bare "\n" (a CR anywhere else is malformed), the header at its empty
// line wherever the chunks split it. A folded field line (one that begins with
// a blank) is joined to the field before it, the fold read as one blank, before
// the field is read; a blank between a field's name and its colon, a name that
// is no token, a line without a colon or one that begins the header with a
// blank is malformed. From the framing (a declared length, a chunked body, or
// the bytes up to the close) it hands the body on to a file and/or a text
// buffer of textSize bytes that always stays NUL-terminated. Nothing of the
// framing and nothing past the body's end is ever handed on.
class HttpResponseSink {
 public:
  enum Result { kMore, kDone, kFailed };
  // Why Take or Finish gave kFailed.
  enum class Failure { kNone, kRefusedStatus, kMalformed, kShortResponse, kWriteFailed };

  // file: platform::kNoFile when only the text takes the body.
  HttpResponseSink(platform::FileHandle file, char* text, uint32_t textSize);
  // kDone once the body is whole, or the text buffer is full and no file takes
  // the body; kFailed on a malformed header or chunk, a status other than
  // 2xx, framing that cannot be trusted, or a failed write.
  Result Take(const uint8_t* chunk, size_t n);
  // At the server's close: kDone when the body is whole (a declared length
  // reached, a chunked body's last chunk and trailer read, or the header
  // complete with neither), else kFailed (a short response, unless Take
  // failed before).
  Result Finish();
  Failure failure() const { return failure_; }

 private:
  enum class Stage { kHeader, kBody, kChunkSize, kChunkData, kChunkDataEnd, kTrailer, kComplete, kBroken };

  // Each takes bytes of the current stage from chunk[at, n) and moves at.
  Result TakeHeader(const uint8_t* chunk, size_t n, size_t& at);
  Result TakeChunkSizeLine(const uint8_t* chunk, size_t n, size_t& at);
  Result TakeTrailer(const uint8_t* chunk, size_t n, size_t& at);
  // The status line and framing of the header just ended.
  Result ReadHeader();
  Result TakeBody(const uint8_t* bytes, size_t n);
  Result Fail(Failure why);

  platform::FileHandle file_;
  char* text_;
  uint32_t textLeft_;
  Stage stage_ = Stage::kHeader;
  Failure failure_ = Failure::kNone;
  int lineEnds_ = 0;
  // the header so far, then the current chunk-size or trailer line
  std::string header_;
  size_t lineStart_ = 0;  // where the header's current line begins
  size_t trailerBytes_ = 0;
  bool trailerHasField_ = false;
  bool chunked_ = false;
  long long contentLength_ = -1;  // -1 when the header declares none
  long long bodyBytes_ = 0;
  long long chunkLeft_ = 0;
};

// Why a download failed, left in the last error of the thread that ran it (NetLastError)
// and told apart by it:
// - no connection: the system's code of the name lookup or the connect, such as
//   11001 (host not found), 10061 (refused), 10051 or 10065 (unreachable);
// - time out: 10036 (kNetErrorConnectTimeout) when the connection was not made
//   in time, 10060 (kNetErrorStalled) when the download ran out of its time
//   afterwards, however fast the server sends, or its file was not on the
//   disk by then;
// - 10112 (kNetErrorRefusedStatus): the server answered with a status other
//   than 2xx;
// - 10043 (kNetErrorMalformedResponse): the response breaks HTTP/1.1's framing
//   or exceeds its bounds (status line, header, fields, lengths, chunks,
//   trailer), or a text's body holds a NUL byte;
// - 10101 (kNetErrorShortResponse): the server closed the connection before the
//   response was whole (a reset reads as 10054 instead);
// - 10069 (kNetErrorFileNotWritten): the file cannot take the body: its name is
//   "mem://...", its temporary file cannot be made or written, or it cannot be
//   put in the target's place;
// - 10022 (kSocketBadArgument): no host or path, or one with a line break.
// A download that succeeds leaves 0.

// GET path from host:port (0 = 80). fileName may be null, text may be null;
// textSize counts the closing NUL. timeoutMs (below 1 or above 30000: 30000)
// bounds the whole download from the call on: connect, request and response,
// looked at after every read and write, so that it ends within moments of its
// time whatever the server sends (only the name lookup is not cut short). 1
// when a 2xx body arrived whole; 0 on failure, with the reason (above) in the
// socket layer's last error. The body goes to a temporary file beside the
// target that replaces it in one step only when it is whole: a failed download
// leaves an earlier file as it was and no temporary file behind. A link at the
// target is replaced by the file, never written through.
bool HttpGetToFile(NetSession* session, const char* host, const char* path, uint16_t port, const char* fileName,
                   char* text, uint32_t textSize, int timeoutMs);
