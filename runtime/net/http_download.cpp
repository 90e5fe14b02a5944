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

// The characters of a token: a field's name, a chunk extension's name.
bool IsTokenChar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

size_t SkipBlanks(const std::string& text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// At least one token character from at; the index behind them, or npos.
size_t SkipToken(const std::string& text, size_t at) {
  const size_t begin = at;
  while (at < text.size() && IsTokenChar(static_cast<unsigned char>(text[at]))) ++at;
  return at > begin ? at : std::string::npos;
}

// A quoted string from at (which holds the opening quote); the index behind
// its closing quote, or npos.
size_t SkipQuotedString(const std::string& text, size_t at) {
  for (++at; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"') return at + 1;
    if (c == '\\') {
      if (++at == text.size()) return std::string::npos;
      const unsigned char quoted = static_cast<unsigned char>(text[at]);
      if (quoted < 0x20 && quoted != '\t') return std::string::npos;
      if (quoted == 0x7F) return std::string::npos;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return std::string::npos;
    }
  }
  return std::string::npos;
}

// Chunk extensions from at to the end: each ";" name ["=" token or quoted
// string], blanks allowed around the marks. They say nothing this download
// needs, but anything else leaves the chunk's size in doubt.
bool ValidChunkExtensions(const std::string& line, size_t at) {
  for (at = SkipBlanks(line, at); at < line.size(); at = SkipBlanks(line, at)) {
    if (line[at] != ';') return false;
    at = SkipToken(line, SkipBlanks(line, at + 1));
    if (at == std::string::npos) return false;
    at = SkipBlanks(line, at);
    if (at == line.size() || line[at] != '=') continue;
    at = SkipBlanks(line, at + 1);
    at = at < line.size() && line[at] == '"' ? SkipQuotedString(line, at) : SkipToken(line, at);
    if (at == std::string::npos) return false;
  }
  return true;
}

// A field line: a token, the colon right behind it, then the value. Its name
// and value (blanks around it dropped) go to name and value.
bool SplitField(const std::string& line, std::string* name, std::string* value) {
  const size_t colon = SkipToken(line, 0);
  if (colon == std::string::npos || colon == line.size() || line[colon] != ':') return false;
  size_t begin = SkipBlanks(line, colon + 1), end = line.size();
  while (end > begin && IsBlank(line[end - 1])) --end;
  *name = line.substr(0, colon);
  *value = line.substr(begin, end - begin);
  return true;
}

// The download's connection: a non-blocking socket whose every wait ends by
// the download's deadline, and which reports the deadline passed after every
// read and write, so that a peer that is always ready cannot outlast it.
// Failures keep their code (error()): the system's, or 10036 for a connect and
// 10060 for a transfer that ran out of time.
class DownloadConnection {
 public:
  explicit DownloadConnection(double deadline) : deadline_(deadline) {}
  ~DownloadConnection() {
    if (socket_ != kNoSocket) platform::CloseSocket(socket_);
  }
  DownloadConnection(const DownloadConnection&) = delete;
  DownloadConnection& operator=(const DownloadConnection&) = delete;

  uint32_t error() const { return error_; }

  bool Connect(NetAddress address) {
    socket_ = platform::OpenTcpSocket();
    if (socket_ == kNoSocket || !platform::SetSocketNonBlocking(socket_, true)) return Failed();
    if (platform::ConnectSocket(socket_, platform::SocketAddress{address.ip, address.port}) == 0) return true;
    if (platform::LastSocketError() != platform::kSocketWouldBlock) return Failed();
    const int left = MsLeft(deadline_);
    const int connected = left > 0 ? platform::WaitConnected(socket_, left) : 0;
    if (connected < 0) return Failed();
    if (connected == 0) return Failed(kNetErrorConnectTimeout);
    return true;
  }

  // Every byte, or false; a peer that does not read, or reads too slowly, fails
  // it at the deadline.
  bool SendAll(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const long n = platform::SendSocket(socket_, bytes.data() + sent, bytes.size() - sent);
      if (n >= 0) {
        sent += static_cast<size_t>(n);
      } else if (platform::LastSocketError() != platform::kSocketWouldBlock) {
        return Failed();
      } else if (!WaitUntilReady(false)) {
        return false;
      }
      if (TimedOut()) return false;
    }
    return true;
  }

  // n > 0 bytes read, 0 when the server closed, -1 on failure (a reset too)
  // or once the deadline passed.
  long Receive(uint8_t* bytes, size_t length) {
    for (;;) {
      if (TimedOut()) return -1;
      const long n = platform::ReceiveSocket(socket_, bytes, length);
      if (n >= 0) return n;
      if (platform::LastSocketError() != platform::kSocketWouldBlock) {
        Failed();
        return -1;
      }
      if (!WaitUntilReady(true)) return -1;
    }
  }

  // True (with 10060) once the deadline passed.
  bool TimedOut() {
    if (MsLeft(deadline_) > 0) return false;
    Failed(kNetErrorStalled);
    return true;
  }

 private:
  bool WaitUntilReady(bool forReading) {
    const int left = MsLeft(deadline_);
    int ready = 0;
    if (left > 0) ready = forReading ? platform::WaitReadable(socket_, left) : platform::WaitWritable(socket_, left);
    if (ready < 0) return Failed();
    if (ready == 0) return Failed(kNetErrorStalled);
    return true;
  }
  // Keeps code, or the system's code of the failed call; always false.
  bool Failed(uint32_t code = 0) {
    if (code == 0) code = platform::LastSocketError();
    error_ = code != 0 ? code : static_cast<uint32_t>(platform::kSocketOtherError);
    return false;
  }

  SocketHandle socket_ = kNoSocket;
  double deadline_;
  uint32_t error_ = 0;
};

uint32_t ErrorOf(HttpResponseSink::Failure failure) {
  switch (failure) {
    case HttpResponseSink::Failure::kRefusedStatus:
      return kNetErrorRefusedStatus;
    case HttpResponseSink::Failure::kShortResponse:
      return kNetErrorShortResponse;
    case HttpResponseSink::Failure::kWriteFailed:
      return kNetErrorFileNotWritten;
    case HttpResponseSink::Failure::kMalformed:
    case HttpResponseSink::Failure::kNone:
      break;
  }
  return kNetErrorMalformedResponse;
}

// Reads the response into sink until the body is whole, the text is full or
// the server closes; false with the reason in error on any failure or once the
// deadline passed, however fast the bytes come.
bool ReceiveResponse(DownloadConnection& connection, HttpResponseSink& sink, uint32_t* error) {
  uint8_t chunk[kChunkBytes];
  for (;;) {
    const long n = connection.Receive(chunk, kChunkBytes);
    if (n < 0) {
      *error = connection.error();
      return false;
    }
    const HttpResponseSink::Result result = n == 0 ? sink.Finish() : sink.Take(chunk, static_cast<size_t>(n));
    if (result == HttpResponseSink::kDone) return true;
    if (result == HttpResponseSink::kFailed) {
      *error = ErrorOf(sink.failure());
      return false;
    }
  }
}

}  // namespace

// --- the response ---

HttpResponseSink::HttpResponseSink(platform::FileHandle file, char* text, uint32_t textSize)
    : file_(file), text_(textSize > 0 ? text : nullptr), textLeft_(text ? textSize : 0) {
  if (text_) *text_ = '\0';
}

HttpResponseSink::Result HttpResponseSink::Fail(Failure why) {
  failure_ = why;
  return kFailed;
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
          result = Fail(Failure::kMalformed);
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

HttpResponseSink::Result HttpResponseSink::Finish() {
  if (stage_ == Stage::kComplete) return kDone;
  if (stage_ == Stage::kBroken) return kFailed;
  // without a declared length or chunks, the close ends the body
  if (stage_ == Stage::kBody && contentLength_ < 0) {
    stage_ = Stage::kComplete;
    return kDone;
  }
  stage_ = Stage::kBroken;
  return Fail(Failure::kShortResponse);
}

// Lines end at "\n", a CR only right before it; the header ends at its first
// empty line.
HttpResponseSink::Result HttpResponseSink::TakeHeader(const uint8_t* chunk, size_t n, size_t& at) {
  while (at < n) {
    const char byte = static_cast<char>(chunk[at++]);
    if (byte == '\0') return Fail(Failure::kMalformed);
    if (!header_.empty() && header_.back() == '\r' && byte != '\n') return Fail(Failure::kMalformed);
    if (header_.size() >= kHttpMaxHeaderBytes) return Fail(Failure::kMalformed);
    header_ += byte;
    if (byte != '\n') continue;
    size_t end = header_.size() - 1;
    if (end > lineStart_ && header_[end - 1] == '\r') --end;
    if (end == lineStart_) return ReadHeader();
    lineStart_ = header_.size();
  }
  return kMore;
}

// A chunk's size in hex, then blanks and extensions, which say nothing this
// download needs; anything else makes the size untrustworthy.
HttpResponseSink::Result HttpResponseSink::TakeChunkSizeLine(const uint8_t* chunk, size_t n, size_t& at) {
  while (at < n) {
    const char byte = static_cast<char>(chunk[at++]);
    if (!header_.empty() && header_.back() == '\r' && byte != '\n') return Fail(Failure::kMalformed);
    if (byte != '\n') {
      if (header_.size() >= kHttpMaxChunkLineBytes) return Fail(Failure::kMalformed);
      header_ += byte;
      continue;
    }
    if (!header_.empty() && header_.back() == '\r') header_.pop_back();
    size_t digits = 0;
    while (digits < header_.size() && HexDigitValue(static_cast<unsigned char>(header_[digits])) >= 0) ++digits;
    uint64_t size = 0;
    if (!ValidChunkExtensions(header_, digits) ||
        !ParseUnsigned(header_, 0, digits, 16, kHttpMaxBodyBytes - static_cast<uint64_t>(bodyBytes_), &size))
      return Fail(Failure::kMalformed);
    header_.clear();
    chunkLeft_ = static_cast<long long>(size);
    // the last chunk has size 0; trailer lines and an empty line follow it
    stage_ = size == 0 ? Stage::kTrailer : Stage::kChunkData;
    return kMore;
  }
  return kMore;
}

// Trailer lines are field lines like the header's (folds too), read and
// dropped: they may not change the body. The empty line ends the response.
HttpResponseSink::Result HttpResponseSink::TakeTrailer(const uint8_t* chunk, size_t n, size_t& at) {
  while (at < n) {
    const char byte = static_cast<char>(chunk[at++]);
    if (byte == '\0' || ++trailerBytes_ > kHttpMaxHeaderBytes) return Fail(Failure::kMalformed);
    if (!header_.empty() && header_.back() == '\r' && byte != '\n') return Fail(Failure::kMalformed);
    if (byte != '\n') {
      header_ += byte;
      continue;
    }
    if (!header_.empty() && header_.back() == '\r') header_.pop_back();
    if (header_.empty()) {
      stage_ = Stage::kComplete;
      return kDone;
    }
    std::string name, value;
    if (IsBlank(header_[0]) ? !trailerHasField_ : !SplitField(header_, &name, &value))
      return Fail(Failure::kMalformed);
    trailerHasField_ = true;
    header_.clear();
  }
  return kMore;
}

// An error page is no body: only a 2xx status delivers one. The body's end
// must be certain: a length that is no number, two lengths that differ, a
// coding other than chunked, chunks in an HTTP/1.0 response or a length
// beside chunks fail the download.
HttpResponseSink::Result HttpResponseSink::ReadHeader() {
  // the lines without their ends; the last one is the empty line
  std::vector<std::string> lines;
  for (size_t start = 0; start < header_.size();) {
    const size_t end = header_.find('\n', start);
    std::string line = header_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  lines.pop_back();
  header_.clear();
  header_.shrink_to_fit();
  // "HTTP/" digit "." digit, blanks, three status digits, then a blank or the end
  if (lines.empty()) return Fail(Failure::kMalformed);
  const std::string& statusLine = lines[0];
  uint64_t major = 0, minor = 0, status = 0;
  const size_t space = 8;
  if (statusLine.size() <= space || statusLine.compare(0, 5, "HTTP/") != 0 || statusLine[6] != '.' ||
      statusLine[space] != ' ' || !ParseUnsigned(statusLine, 5, 6, 10, 9, &major) ||
      !ParseUnsigned(statusLine, 7, space, 10, 9, &minor))
    return Fail(Failure::kMalformed);
  size_t code = space;
  while (code < statusLine.size() && statusLine[code] == ' ') ++code;
  const size_t codeEnd = code + 3;
  if (codeEnd > statusLine.size() || (codeEnd < statusLine.size() && statusLine[codeEnd] != ' ') ||
      !ParseUnsigned(statusLine, code, codeEnd, 10, 999, &status))
    return Fail(Failure::kMalformed);
  if (status < 200 || status > 299) return Fail(Failure::kRefusedStatus);

  // A folded line continues the field before it: the fold reads as one blank.
  std::vector<std::string> fields;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!IsBlank(lines[i][0])) {
      fields.push_back(std::move(lines[i]));
    } else if (fields.empty()) {
      return Fail(Failure::kMalformed);
    } else {
      fields.back() += ' ';
      fields.back() += lines[i];
    }
  }
  for (const std::string& field : fields) {
    std::string name, value;
    if (!SplitField(field, &name, &value)) return Fail(Failure::kMalformed);
    if (EqualIgnoringCase(name, "Content-Length")) {
      uint64_t length = 0;
      if (!ParseUnsigned(value, 0, value.size(), 10, kHttpMaxBodyBytes, &length)) return Fail(Failure::kMalformed);
      if (contentLength_ >= 0 && static_cast<uint64_t>(contentLength_) != length) return Fail(Failure::kMalformed);
      contentLength_ = static_cast<long long>(length);
    } else if (EqualIgnoringCase(name, "Transfer-Encoding")) {
      // chunked once, as the only coding: gzip and the like cannot be stored as
      // the body; an HTTP/1.0 server cannot frame with it at all
      if (chunked_ || !EqualIgnoringCase(value, "chunked") || (major == 1 && minor == 0))
        return Fail(Failure::kMalformed);
      chunked_ = true;
    }
  }
  if (chunked_ && contentLength_ >= 0) return Fail(Failure::kMalformed);
  if (status == 204 || contentLength_ == 0) {
    stage_ = Stage::kComplete;
    return kDone;
  }
  stage_ = chunked_ ? Stage::kChunkSize : Stage::kBody;
  return kMore;
}

HttpResponseSink::Result HttpResponseSink::TakeBody(const uint8_t* bytes, size_t n) {
  bodyBytes_ += static_cast<long long>(n);
  if (file_ != platform::kNoFile && !platform::WriteFile(file_, bytes, n)) return Fail(Failure::kWriteFailed);
  if (text_ != nullptr) {
    size_t copied = std::min<size_t>(n, textLeft_ - 1);
    // a text ends at its first NUL: a body with one cannot come back whole;
    // what came before it is kept, so the text does not depend on how the
    // body was cut into reads
    const void* nul = std::memchr(bytes, 0, copied);
    if (nul != nullptr) copied = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
    std::memcpy(text_, bytes, copied);
    text_ += copied;
    *text_ = '\0';
    textLeft_ -= static_cast<uint32_t>(copied);
    if (nul != nullptr) return Fail(Failure::kMalformed);
    // a full text wants nothing more; a file still takes the whole body
    if (textLeft_ <= 1 && file_ == platform::kNoFile) {
      stage_ = Stage::kComplete;
      return kDone;
    }
  }
  return kMore;
}

// --- the download ---

namespace {

bool Refuse(uint32_t error) {
  NetSetLastError(error);
  return false;
}

}  // namespace

bool HttpGetToFile(NetSession*, const char* host, const char* path, uint16_t port, const char* fileName, char* text,
                   uint32_t textSize, int timeoutMs) {
  if (text && textSize > 0) *text = '\0';
  if (host == nullptr || path == nullptr || HasLineBreak(host) || HasLineBreak(path))
    return Refuse(platform::kSocketBadArgument);
  if (port == 0) port = kDefaultHttpPort;
  const int waitMs = (timeoutMs < 1 || timeoutMs > kMaxWaitMs) ? kMaxWaitMs : timeoutMs;
  const double deadline = platform::MonotonicNowMs() + waitMs;
  FileReplacement file;
  if (fileName != nullptr) {
    // A memory block cannot take a download.
    if (std::strncmp(fileName, "mem://", 6) == 0) return Refuse(kNetErrorFileNotWritten);
    std::string target;
    if (!LocatePath(fileName, &target) || !file.Begin(target)) return Refuse(kNetErrorFileNotWritten);
  }
  if (!NetStartup()) return false;

  uint32_t error = 0;
  const NetAddress address = NetResolveHost(host, port);
  if (address.ip == 0 && address.port == 0) {
    error = NetLastError() != 0 ? NetLastError() : static_cast<uint32_t>(platform::kSocketHostNotFound);
  } else {
    DownloadConnection connection(deadline);
    const std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost:" + host +
                                "\r\nAccept: */*\r\nUser-Agent: Tarvesh\r\n\r\n";
    HttpResponseSink sink(file.file(), text, text ? textSize : 0);
    if (!connection.Connect(address) || !connection.SendAll(request)) {
      error = connection.error();
    } else if (ReceiveResponse(connection, sink, &error) && fileName != nullptr) {
      // writing the file counts in the download's time: one not on the disk
      // by the deadline is not put in place
      if (!file.Seal())
        error = kNetErrorFileNotWritten;
      else if (MsLeft(deadline) == 0)
        error = kNetErrorStalled;
      else if (!file.Commit())
        error = kNetErrorFileNotWritten;
    }
  }
  NetShutdown();
  NetSetLastError(error);
  return error == 0;
}
