// The HTTP/1.0 GET over the socket layer. The body goes to a temporary file
// beside the target that replaces it only when the whole body of a 2xx answer
// arrived, so a failed download never costs the earlier file. The file and
// its folder are synced around the rename, through the platform's file calls.
#include "runtime/net/http_download.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/files/file_paths.h"
#include "runtime/net/socket_layer.h"
#include "runtime/net/threads_and_mutexes.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/files.h"
#include "runtime/platform/sockets.h"

namespace {

constexpr uint16_t kDefaultHttpPort = 80;
constexpr int kChunkBytes = 1023;
constexpr int kMaxWaitMs = 30000;
constexpr uint32_t kPollStepMs = 5;

bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The body's file: written under a temporary name, put in place by Commit.
class DownloadFile {
 public:
  ~DownloadFile() {
    if (file_) std::fclose(file_);
    if (!temporary_.empty()) std::remove(temporary_.c_str());
  }
  bool Open(const char* name) {
    if (!LocatePath(name, &target_)) return false;
    temporary_ = target_ + ".~download";
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (file_ == nullptr) temporary_.clear();
    return file_ != nullptr;
  }
  std::FILE* stream() const { return file_; }
  // The body reaches the disk before it takes the old file's place.
  bool Commit() {
    bool ok = platform::SyncStream(file_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok) ok = platform::RenameFile(temporary_, target_);
    if (ok) {
      temporary_.clear();
      // the folder's entry of the renamed file lasts only once the folder is synced
      platform::SyncFolderOf(target_);
    }
    return ok;
  }

 private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temporary_;
};

// Reads the response into sink until the server closes, the body is whole or
// the text is full; the whole download ends by deadline.
bool ReceiveResponse(int slot, HttpResponseSink& sink, double deadline) {
  uint8_t chunk[kChunkBytes];
  for (;;) {
    if (platform::MonotonicNowMs() >= deadline) {
      NetSetLastError(kNetErrorStalled);
      return false;
    }
    int n = NetReceive(slot, chunk, kChunkBytes, false);
    if (n == -2) {
      RtSleep(kPollStepMs);
      continue;
    }
    if (n == 0 && NetLastReceiveWasReset()) {
      NetSetLastError(platform::kSocketConnectionReset);
      return false;
    }
    if (n == 0) return sink.Finish() == HttpResponseSink::kDone;
    if (n < 0) return false;
    HttpResponseSink::Result result = sink.Take(chunk, static_cast<size_t>(n));
    if (result != HttpResponseSink::kMore) return result == HttpResponseSink::kDone;
  }
}

}  // namespace

HttpResponseSink::HttpResponseSink(std::FILE* file, char* text, uint32_t textSize)
    : file_(file), text_(textSize > 0 ? text : nullptr), textLeft_(text ? textSize : 0) {
  if (text_) *text_ = '\0';
}

HttpResponseSink::Result HttpResponseSink::Take(const uint8_t* chunk, size_t n) {
  size_t at = 0;
  while (!inBody_ && at < n) {
    const uint8_t byte = chunk[at++];
    if (byte == '\n')
      ++lineEnds_;
    else if (byte == '\0')
      return kFailed;
    else if (byte != '\r')
      lineEnds_ = 0;
    if (header_.size() >= kHttpMaxHeaderBytes) return kFailed;
    header_ += static_cast<char>(byte);
    inBody_ = lineEnds_ >= 2;
    if (inBody_ && ReadHeader() == kFailed) return kFailed;
  }
  if (inBody_ && contentLength_ == 0) return kDone;
  return at < n ? TakeBody(chunk + at, n - at) : kMore;
}

// An error page is no body: only a 2xx status delivers one.
HttpResponseSink::Result HttpResponseSink::ReadHeader() {
  int major = 0, minor = 0, status = 0;
  if (std::sscanf(header_.c_str(), "HTTP/%d.%d %3d", &major, &minor, &status) != 3) return kFailed;
  if (status < 200 || status > 299) return kFailed;
  for (size_t line = header_.find('\n'); line != std::string::npos; line = header_.find('\n', line + 1)) {
    const char* field = header_.c_str() + line + 1;
    if (!EqualIgnoringCase(header_.substr(line + 1, 15), "Content-Length:")) continue;
    char* end = nullptr;
    const long long length = std::strtoll(field + 15, &end, 10);
    if (end == field + 15 || length < 0) return kFailed;
    contentLength_ = length;
  }
  header_.clear();
  header_.shrink_to_fit();
  return kMore;
}

HttpResponseSink::Result HttpResponseSink::TakeBody(const uint8_t* bytes, size_t n) {
  // bytes past the announced length are not the body's
  if (contentLength_ >= 0 && static_cast<long long>(n) > contentLength_ - bodyBytes_)
    n = static_cast<size_t>(contentLength_ - bodyBytes_);
  bodyBytes_ += static_cast<long long>(n);
  const bool whole = contentLength_ >= 0 && bodyBytes_ == contentLength_;
  if (file_ && std::fwrite(bytes, 1, n, file_) != n) return kFailed;
  if (text_ != nullptr) {
    const size_t copied = std::min<size_t>(n, textLeft_ - 1);
    std::memcpy(text_, bytes, copied);
    text_ += copied;
    *text_ = '\0';
    textLeft_ -= static_cast<uint32_t>(copied);
    // a full text wants nothing more; a file still takes the whole body
    if (textLeft_ <= 1 && file_ == nullptr) return kDone;
  }
  return whole ? kDone : kMore;
}

bool HttpGetToFile(NetSession*, const char* host, const char* path, uint16_t port, const char* fileName, char* text,
                   uint32_t textSize, int timeoutMs) {
  if (text && textSize > 0) *text = '\0';
  if (host == nullptr || path == nullptr || HasLineBreak(host) || HasLineBreak(path)) return false;
  if (port == 0) port = kDefaultHttpPort;
  DownloadFile file;
  if (fileName != nullptr) {
    // A memory block cannot take a download.
    if (std::strncmp(fileName, "mem://", 6) == 0) return false;
    if (std::strlen(fileName) > kMaxPathLength || !file.Open(fileName)) return false;
  }
  if (!NetStartup()) return false;

  bool ok = false;
  int slot = -1;
  const int waitMs = (timeoutMs < 1 || timeoutMs > kMaxWaitMs) ? kMaxWaitMs : timeoutMs;
  const double deadline = platform::MonotonicNowMs() + waitMs;
  NetAddress address = NetResolveHost(host, port);
  if (address.ip != 0 || address.port != 0) slot = NetTcpConnect(&address, waitMs);
  if (slot >= 0) {
    NetSetBlocking(slot, false);
    std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost:" + host +
                          "\r\nAccept: */*\r\nUser-Agent: Tarvesh\r\n\r\n";
    HttpResponseSink sink(file.stream(), text, text ? textSize : 0);
    ok = NetSend(slot, request.data(), static_cast<int>(request.size()), nullptr) > 0 &&
         ReceiveResponse(slot, sink, deadline);
  }
  if (ok && fileName != nullptr) ok = file.Commit();
  const uint32_t kept = NetLastError();
  if (slot >= 0) NetCloseSlot(slot);
  NetShutdown();
  if (!ok) NetSetLastError(kept);
  return ok;
}
