// The HTTP/1.0 GET over the socket layer. The body goes to a temporary file
// beside the target that replaces it only when the whole body arrived, so a
// failed download never costs the earlier file.
#include "runtime/net/http_download.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/files/file_paths.h"
#include "runtime/net/socket_layer.h"
#include "runtime/net/threads_and_mutexes.h"
#include "runtime/platform/clock.h"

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
  bool Commit() {
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (ok) ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (ok) temporary_.clear();
    return ok;
  }

 private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temporary_;
};

// Reads the response into sink until the server closes or the text is full.
bool ReceiveResponse(int slot, HttpResponseSink& sink, int waitMs) {
  uint8_t chunk[kChunkBytes];
  double deadline = platform::MonotonicNowMs() + waitMs;
  for (;;) {
    int n = NetReceive(slot, chunk, kChunkBytes, false);
    if (n == -2) {
      if (platform::MonotonicNowMs() >= deadline) {
        NetSetLastError(kNetErrorStalled);
        return false;
      }
      RtSleep(kPollStepMs);
      continue;
    }
    if (n == 0) return sink.Finish() == HttpResponseSink::kDone;
    if (n < 0) return false;
    deadline = platform::MonotonicNowMs() + waitMs;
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
    if (++headerBytes_ > kHttpMaxHeaderBytes) return kFailed;
    inBody_ = lineEnds_ >= 2;
  }
  return at < n ? TakeBody(chunk + at, n - at) : kMore;
}

HttpResponseSink::Result HttpResponseSink::TakeBody(const uint8_t* bytes, size_t n) {
  if (file_ && std::fwrite(bytes, 1, n, file_) != n) return kFailed;
  if (text_ == nullptr) return kMore;
  const size_t copied = std::min<size_t>(n, textLeft_ - 1);
  std::memcpy(text_, bytes, copied);
  text_ += copied;
  *text_ = '\0';
  textLeft_ -= static_cast<uint32_t>(copied);
  return textLeft_ <= 1 ? kDone : kMore;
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
  NetAddress address = NetResolveHost(host, port);
  if (address.ip != 0 || address.port != 0) slot = NetTcpConnect(&address, timeoutMs);
  if (slot >= 0) {
    NetSetBlocking(slot, false);
    std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost:" + host +
                          "\r\nAccept: */*\r\nUser-Agent: Tarvesh\r\n\r\n";
    const int waitMs = (timeoutMs < 1 || timeoutMs > kMaxWaitMs) ? kMaxWaitMs : timeoutMs;
    HttpResponseSink sink(file.stream(), text, text ? textSize : 0);
    ok = NetSend(slot, request.data(), static_cast<int>(request.size()), nullptr) > 0 &&
         ReceiveResponse(slot, sink, waitMs);
  }
  if (ok && fileName != nullptr) ok = file.Commit();
  const uint32_t kept = NetLastError();
  if (slot >= 0) NetCloseSlot(slot);
  NetShutdown();
  if (!ok) NetSetLastError(kept);
  return ok;
}
