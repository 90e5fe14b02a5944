// The HTTP/1.0 GET. The download keeps its own socket of the platform's
// sockets service, so that every wait on it (connect, request, response) ends
// by the one deadline of the whole download; the socket layer resolves the
// host and keeps the last error. The body goes to a file replacement beside
// the target (runtime/files) that takes the old file's place only when whole.
#include "runtime/net/http_download.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/file_paths.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/sockets.h"
#include "runtime/values/text_codings.h"

namespace {

using platform::kNoSocket;
using platform::SocketHandle;

constexpr uint16_t kDefaultHttpPort = 80;
constexpr size_t kChunkBytes = 1023;
constexpr int kMaxWaitMs = 30000;

bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The digits of base (10 or 16) in text[begin, end), all of them, at least
// one, the value no larger than maxValue; no sign, no blanks, no prefix.
bool ParseUnsigned(const std::string& text, size_t begin, size_t end, int base, uint64_t maxValue,
                   uint64_t* value) {
  if (begin >= end) return false;
  uint64_t result = 0;
  for (size_t i = begin; i < end; ++i) {
    const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
    if (digit < 0 || digit >= base) return false;
    const uint64_t next = static_cast<uint64_t>(digit);
    if (next > maxValue || result > (maxValue - next) / static_cast<uint64_t>(base)) return false;
    result = result * static_cast<uint64_t>(base) + next;
  }
  *value = result;
  return true;
}

// Milliseconds left until deadline, at least 1 while it lies ahead; 0 once past.
int MsLeft(double deadline) {
  const double left = deadline - platform::MonotonicNowMs();
  return left <= 0 ? 0 : std::max(1, static_cast<int>(left));
}

// The download's connection: a non-blocking socket whose every wait ends by
// the download's deadline. Failures leave their code in the socket layer's
// last error: the system's, or the layer's own for a connect or a transfer
// that ran out of time.
class DownloadConnection {
 public:
  explicit DownloadConnection(double deadline) : deadline_(deadline) {}
  ~DownloadConnection() {
    if (socket_ != kNoSocket) platform::CloseSocket(socket_);
  }
  DownloadConnection(const DownloadConnection&) = delete;
  DownloadConnection& operator=(const DownloadConnection&) = delete;

  bool Connect(NetAddress address) {
    socket_ = platform::OpenTcpSocket();
    if (socket_ == kNoSocket || !platform::SetSocketNonBlocking(socket_, true)) return Failed();
    if (platform::ConnectSocket(socket_, platform::SocketAddress{address.ip, address.port}) == 0) return true;
    if (platform::LastSocketError() != platform::kSocketWouldBlock) return Failed();
    const int left = MsLeft(deadline_);
    const int connected = left > 0 ? platform::WaitConnected(socket_, left) : 0;
    if (connected < 0) return Failed();
    if (connected == 0) NetSetLastError(kNetErrorConnectTimeout);
    return connected > 0;
  }

  // Every byte, or false; a peer that does not read fails it at the deadline.
  bool SendAll(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const long n = platform::SendSocket(socket_, bytes.data() + sent, bytes.size() - sent);
      if (n >= 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (platform::LastSocketError() != platform::kSocketWouldBlock) return Failed();
      if (!WaitUntilReady(false)) return false;
    }
    return true;
  }

  // n > 0 bytes read, 0 when the server closed, -1 on failure (a reset too).
  long Receive(uint8_t* bytes, size_t length) {
    for (;;) {
      const long n = platform::ReceiveSocket(socket_, bytes, length);
      if (n >= 0) return n;
      if (platform::LastSocketError() != platform::kSocketWouldBlock) {
        Failed();
        return -1;
      }
      if (!WaitUntilReady(true)) return -1;
    }
  }

 private:
  bool WaitUntilReady(bool forReading) {
    const int left = MsLeft(deadline_);
    int ready = 0;
    if (left > 0) ready = forReading ? platform::WaitReadable(socket_, left) : platform::WaitWritable(socket_, left);
    if (ready < 0) return Failed();
    if (ready == 0) NetSetLastError(kNetErrorStalled);
    return ready > 0;
  }
  // Keeps the system's code of the failed call; always false.
  static bool Failed() {
    const uint32_t code = platform::LastSocketError();
    NetSetLastError(code != 0 ? code : static_cast<uint32_t>(platform::kSocketOtherError));
    return false;
  }

  SocketHandle socket_ = kNoSocket;
  double deadline_;
};

// Reads the response into sink until the body is whole, the text is full or
// the server closes; false on any failure or once the deadline passed.
bool ReceiveResponse(DownloadConnection& connection, HttpResponseSink& sink) {
  uint8_t chunk[kChunkBytes];
  for (;;) {
    const long n = connection.Receive(chunk, kChunkBytes);
    if (n < 0) return false;
    if (n == 0) return sink.Finish() == HttpResponseSink::kDone;
    const HttpResponseSink::Result result = sink.Take(chunk, static_cast<size_t>(n));
    if (result != HttpResponseSink::kMore) return result == HttpResponseSink::kDone;
  }
}

}  // namespace

// --- the response ---

HttpResponseSink::HttpResponseSink(platform::FileHandle file, char* text, uint32_t textSize)
    : file_(file), text_(textSize > 0 ? text : nullptr), textLeft_(text ? textSize : 0) {
  if (text_) *text_ = '\0';
}

HttpResponseSink::Result HttpResponseSink::Take(const uint8_t* chunk, size_t n) {
  size_t at = 0;
  Result result = kMore;
  while (result == kMore) {
    if (stage_ == Stage::kComplete) return kDone;
    if (stage_ == Stage::kBroken) return kFailed;
    if (at == n) return kMore;
    switch (stage_) {
      case Stage::kHeader:
        result = TakeHeader(chunk, n, at);
        break;
      case Stage::kChunkSize:
        result = TakeChunkSizeLine(chunk, n, at);
        break;
      case Stage::kTrailer:
        result = TakeTrailer(chunk, n, at);
        break;
      case Stage::kChunkDataEnd: {
        // the line end behind a chunk's data: "\r\n" or a bare "\n"
        const uint8_t byte = chunk[at++];
        if (byte == '\n') {
          stage_ = Stage::kChunkSize;
        } else if (byte != '\r' || lineEnds_++ > 0) {
          result = kFailed;
        }
        break;
      }
      case Stage::kBody:
      case Stage::kChunkData: {
        size_t take = n - at;
        const long long left = stage_ == Stage::kChunkData ? chunkLeft_
                               : contentLength_ >= 0       ? contentLength_ - bodyBytes_
                                                           : -1;
        if (left >= 0 && static_cast<unsigned long long>(left) < take) take = static_cast<size_t>(left);
        result = TakeBody(chunk + at, take);
        at += take;
        if (stage_ == Stage::kChunkData) {
          chunkLeft_ -= static_cast<long long>(take);
          if (chunkLeft_ == 0) {
            stage_ = Stage::kChunkDataEnd;
            lineEnds_ = 0;
          }
        } else if (contentLength_ >= 0 && bodyBytes_ == contentLength_) {
          stage_ = Stage::kComplete;
        }
        break;
      }
      case Stage::kComplete:
      case Stage::kBroken:
        break;
    }
  }
  if (result == kFailed) stage_ = Stage::kBroken;
  return result;
}

HttpResponseSink::Result HttpResponseSink::Finish() const {
  if (stage_ == Stage::kComplete) return kDone;
  // without a declared length or chunks, the close ends the body
  return stage_ == Stage::kBody && contentLength_ < 0 ? kDone : kFailed;
}

HttpResponseSink::Result HttpResponseSink::TakeHeader(const uint8_t* chunk, size_t n, size_t& at) {
  while (at < n) {
    const uint8_t byte = chunk[at++];
    if (byte == '\n')
      ++lineEnds_;
    else if (byte == '\0')
      return kFailed;
    else if (byte != '\r')
      lineEnds_ = 0;
    if (header_.size() >= kHttpMaxHeaderBytes) return kFailed;
    header_ += static_cast<char>(byte);
    if (lineEnds_ >= 2) return ReadHeader();
  }
  return kMore;
}

// A chunk's size in hex, then blanks and extensions after ';', which say
// nothing this download needs; anything else makes the size untrustworthy.
HttpResponseSink::Result HttpResponseSink::TakeChunkSizeLine(const uint8_t* chunk, size_t n, size_t& at) {
  while (at < n) {
    const char byte = static_cast<char>(chunk[at++]);
    if (byte != '\n') {
      if (header_.size() >= kHttpMaxChunkLineBytes) return kFailed;
      header_ += byte;
      continue;
    }
    if (!header_.empty() && header_.back() == '\r') header_.pop_back();
    size_t digits = 0;
    while (digits < header_.size() && HexDigitValue(static_cast<unsigned char>(header_[digits])) >= 0) ++digits;
    size_t rest = digits;
    while (rest < header_.size() && IsBlank(header_[rest])) ++rest;
    if (rest < header_.size() && header_[rest] != ';') return kFailed;
    uint64_t size = 0;
    if (!ParseUnsigned(header_, 0, digits, 16, kHttpMaxBodyBytes - static_cast<uint64_t>(bodyBytes_), &size))
      return kFailed;
    header_.clear();
    chunkLeft_ = static_cast<long long>(size);
    // the last chunk has size 0; trailer lines and an empty line follow it
    stage_ = size == 0 ? Stage::kTrailer : Stage::kChunkData;
    return kMore;
  }
  return kMore;
}

// Trailer lines are skipped (they may not change the body), up to the empty
// line that ends the response.
HttpResponseSink::Result HttpResponseSink::TakeTrailer(const uint8_t* chunk, size_t n, size_t& at) {
  while (at < n) {
    const uint8_t byte = chunk[at++];
    if (byte == '\n') {
      if (trailerLineEmpty_) {
        stage_ = Stage::kComplete;
        return kDone;
      }
      trailerLineEmpty_ = true;
    } else if (byte != '\r') {
      trailerLineEmpty_ = false;
    }
    if (++trailerBytes_ > kHttpMaxHeaderBytes) return kFailed;
  }
  return kMore;
}

// An error page is no body: only a 2xx status delivers one. The body's end
// must be certain: a length that is no number, two lengths that differ, a
// coding other than chunked, or a length beside chunks fail the download.
HttpResponseSink::Result HttpResponseSink::ReadHeader() {
  std::vector<std::string> lines;
  for (size_t start = 0; start < header_.size();) {
    size_t end = header_.find('\n', start);
    if (end == std::string::npos) end = header_.size();
    std::string line = header_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  header_.clear();
  header_.shrink_to_fit();
  // "HTTP/" major "." minor, blanks, three status digits
  if (lines.empty()) return kFailed;
  const std::string& statusLine = lines[0];
  const size_t dot = statusLine.find('.');
  const size_t space = statusLine.find(' ');
  uint64_t number = 0, status = 0;
  if (statusLine.compare(0, 5, "HTTP/") != 0 || dot == std::string::npos || space == std::string::npos ||
      dot > space || !ParseUnsigned(statusLine, 5, dot, 10, 99, &number) ||
      !ParseUnsigned(statusLine, dot + 1, space, 10, 99, &number))
    return kFailed;
  size_t code = space;
  while (code < statusLine.size() && statusLine[code] == ' ') ++code;
  const size_t codeEnd = code + 3;
  if (codeEnd > statusLine.size() || (codeEnd < statusLine.size() && statusLine[codeEnd] != ' ') ||
      !ParseUnsigned(statusLine, code, codeEnd, 10, 999, &status) || status < 200 || status > 299)
    return kFailed;

  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    size_t begin = colon + 1, end = line.size();
    while (begin < end && IsBlank(line[begin])) ++begin;
    while (end > begin && IsBlank(line[end - 1])) --end;
    if (EqualIgnoringCase(name, "Content-Length")) {
      uint64_t length = 0;
      if (!ParseUnsigned(line, begin, end, 10, kHttpMaxBodyBytes, &length)) return kFailed;
      if (contentLength_ >= 0 && static_cast<uint64_t>(contentLength_) != length) return kFailed;
      contentLength_ = static_cast<long long>(length);
    } else if (EqualIgnoringCase(name, "Transfer-Encoding")) {
      // chunked once, as the only coding: gzip and the like cannot be stored as the body
      if (chunked_ || !EqualIgnoringCase(line.substr(begin, end - begin), "chunked")) return kFailed;
      chunked_ = true;
    }
  }
  if (chunked_ && contentLength_ >= 0) return kFailed;
  if (status == 204 || contentLength_ == 0) {
    stage_ = Stage::kComplete;
    return kDone;
  }
  stage_ = chunked_ ? Stage::kChunkSize : Stage::kBody;
  return kMore;
}

HttpResponseSink::Result HttpResponseSink::TakeBody(const uint8_t* bytes, size_t n) {
  bodyBytes_ += static_cast<long long>(n);
  if (file_ != platform::kNoFile && !platform::WriteFile(file_, bytes, n)) return kFailed;
  if (text_ != nullptr) {
    const size_t copied = std::min<size_t>(n, textLeft_ - 1);
    std::memcpy(text_, bytes, copied);
    text_ += copied;
    *text_ = '\0';
    textLeft_ -= static_cast<uint32_t>(copied);
    // a full text wants nothing more; a file still takes the whole body
    if (textLeft_ <= 1 && file_ == platform::kNoFile) {
      stage_ = Stage::kComplete;
      return kDone;
    }
  }
  return kMore;
}

// --- the download ---

bool HttpGetToFile(NetSession*, const char* host, const char* path, uint16_t port, const char* fileName, char* text,
                   uint32_t textSize, int timeoutMs) {
  if (text && textSize > 0) *text = '\0';
  if (host == nullptr || path == nullptr || HasLineBreak(host) || HasLineBreak(path)) return false;
  if (port == 0) port = kDefaultHttpPort;
  const int waitMs = (timeoutMs < 1 || timeoutMs > kMaxWaitMs) ? kMaxWaitMs : timeoutMs;
  const double deadline = platform::MonotonicNowMs() + waitMs;
  FileReplacement file;
  if (fileName != nullptr) {
    // A memory block cannot take a download.
    if (std::strncmp(fileName, "mem://", 6) == 0) return false;
    std::string target;
    if (!LocatePath(fileName, &target) || !file.Begin(target)) return false;
  }
  if (!NetStartup()) return false;

  bool ok = false;
  const NetAddress address = NetResolveHost(host, port);
  if (address.ip != 0 || address.port != 0) {
    DownloadConnection connection(deadline);
    const std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost:" + host +
                                "\r\nAccept: */*\r\nUser-Agent: Tarvesh\r\n\r\n";
    HttpResponseSink sink(file.file(), text, text ? textSize : 0);
    ok = connection.Connect(address) && connection.SendAll(request) && ReceiveResponse(connection, sink);
  }
  if (ok && fileName != nullptr) ok = file.Commit();
  const uint32_t kept = NetLastError();
  NetShutdown();
  NetSetLastError(ok ? 0 : kept);
  return ok;
}
