// The HTTP/1.0 download: one GET over a socket slot, the response's header
// skipped up to its empty line, the body stored in a file, a text buffer or both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct NetSession;

// Header lines longer than this in all fail the download as malformed.
constexpr size_t kHttpMaxHeaderBytes = 64 * 1024;

// Takes a response chunk by chunk: finds the end of the header ("\n\n" or
// "\r\n\r\n", wherever the chunks split it) and hands the body on to a file
// and/or a text buffer of textSize bytes that always stays NUL-terminated.
class HttpResponseSink {
 public:
  enum Result { kMore, kDone, kFailed };

  HttpResponseSink(std::FILE* file, char* text, uint32_t textSize);
  // kDone once the body's Content-Length arrived, or the text buffer is full
  // and no file takes the body; kFailed on a malformed header, a status other
  // than 2xx, or a failed write.
  Result Take(const uint8_t* chunk, size_t n);
  // At the server's close: kDone when the header was complete and the body
  // as long as its Content-Length said, else kFailed.
  Result Finish() const { return inBody_ && (contentLength_ < 0 || bodyBytes_ == contentLength_) ? kDone : kFailed; }
  bool InBody() const { return inBody_; }

 private:
  // The status line and Content-Length of the header just ended.
  Result ReadHeader();
  Result TakeBody(const uint8_t* bytes, size_t n);

  std::FILE* file_;
  char* text_;
  uint32_t textLeft_;
  int lineEnds_ = 0;
  std::string header_;
  long long contentLength_ = -1;  // -1 when the header gives none
  long long bodyBytes_ = 0;
  bool inBody_ = false;
};

// GET path from host:port (0 = 80). fileName may be null, text may be null;
// textSize counts the closing NUL. timeoutMs (below 1 or above 30000: 30000)
// bounds the whole download, connect included. 1 when a 2xx body arrived
// whole; 0 on failure (a reset, a body shorter than its Content-Length, another
// status, the time bound), with the reason in the socket layer's last error.
// A failed download leaves an earlier file of that name as it was.
bool HttpGetToFile(NetSession* session, const char* host, const char* path, uint16_t port, const char* fileName,
                   char* text, uint32_t textSize, int timeoutMs);
