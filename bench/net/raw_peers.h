// Raw peers of a hosted session for the network benchmarks: session frames
// written to and read from plain loopback sockets, joiners that announce
// themselves to a host, and streams of frames timed from a writer to a
// reader, through the host or through the bare relay they are set against.
// It uses only the frame format and the sockets, so the same streams run
// against any build's host (bench/stream_versus.sh builds them against two).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "runtime/net/net_frames.h"

namespace netbench {

using StreamClock = std::chrono::steady_clock;

inline double Seconds(StreamClock::time_point since) {
  return std::chrono::duration<double>(StreamClock::now() - since).count();
}

using netloop::ConnectLoopback;
using netloop::Loopback;

// A listening socket on 127.0.0.1 at a port the system picked.
struct LoopbackListener {
  int fd = -1;
  uint16_t port = 0;
  LoopbackListener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in = Loopback(0);
    socklen_t size = sizeof in;
    bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    listen(fd, 16);
    getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size);
    port = ntohs(in.sin_port);
  }
  ~LoopbackListener() { close(fd); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int Accept() const { return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// Blocking: false when the connection failed.
inline bool WriteAll(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}
inline bool WriteAll(int fd, const std::string& bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

inline std::string FrameBytes(uint8_t type, uint16_t to, uint16_t from, const std::string& payload = "") {
  NetFrameBuffer frame;
  frame.Set(type, to, from, payload.data(), static_cast<uint16_t>(payload.size()));
  return std::string(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size()));
}

// count messages of the same text, one after the other.
inline std::string Frames(uint16_t to, uint16_t from, const std::string& text, int count) {
  const std::string one = FrameBytes(kFrameMessage, to, from, text);
  std::string all;
  for (int i = 0; i < count; ++i) all += one;
  return all;
}

// Whole frames out of a blocking connection, read the way the network thread
// reads one: a receive takes up to kReadAheadBytes, and the frames it brought
// are handed out from memory.
class FrameReader {
 public:
  explicit FrameReader(int fd = -1) : fd_(fd) {}
  void Attach(int fd) {
    fd_ = fd;
    start_ = end_ = 0;
  }
  bool Next(NetFrameBuffer* frame) {
    for (;;) {
      if (Held(frame)) return true;
      if (!ReadMore()) return false;
    }
  }
  // The next frame already read, if a whole one is.
  bool Held(NetFrameBuffer* frame) {
    const int held = end_ - start_;
    if (held < kNetHeaderBytes) return false;
    const int size = kNetHeaderBytes + (buffer_[start_ + 1] | buffer_[start_ + 2] << 8);
    if (size > kNetFrameBytes || held < size) return false;
    std::memcpy(frame->bytes, buffer_ + start_, static_cast<size_t>(size));
    start_ += size;
    return true;
  }
  // One receive of what the connection holds; false when it closed or the
  // stream is out of step.
  bool ReadMore() {
    const int held = end_ - start_;
    if (held >= kNetHeaderBytes && kNetHeaderBytes + (buffer_[start_ + 1] | buffer_[start_ + 2] << 8) > kNetFrameBytes)
      return false;
    if (start_ > 0) {
      std::memmove(buffer_, buffer_ + start_, static_cast<size_t>(held));
      start_ = 0;
      end_ = held;
    }
    const ssize_t n = recv(fd_, buffer_ + end_, sizeof buffer_ - static_cast<size_t>(end_), 0);
    if (n <= 0) return false;
    end_ += static_cast<int>(n);
    return true;
  }

 private:
  static constexpr int kReadAheadBytes = NetFrameReader::kReadAheadBytes;
  int fd_;
  uint8_t buffer_[kReadAheadBytes];
  int start_ = 0, end_ = 0;
};

// A raw joiner: a connection to the host that announced count players and
// got their ids (fewer when the host gave fewer). fd -1: refused.
struct RawJoiner {
  int fd = -1;
  std::vector<uint16_t> ids;
  FrameReader frames;  // what it reads, for the whole connection
  RawJoiner() = default;
  RawJoiner(uint16_t port, int count = 1, int receiveBuffer = 0) { Join(port, count, receiveBuffer); }
  ~RawJoiner() {
    if (fd >= 0) close(fd);
  }
  RawJoiner(const RawJoiner&) = delete;
  RawJoiner& operator=(const RawJoiner&) = delete;
  uint16_t id() const { return ids.empty() ? 0 : ids[0]; }
  void Join(uint16_t port, int count = 1, int receiveBuffer = 0) {
    fd = ConnectLoopback(port, receiveBuffer);
    if (fd < 0) return;
    frames.Attach(fd);
    std::string payload(kAnnouncePayload, '\0');
    payload.replace(0, 6, "\xFF\xFF\xFF\xFF\xFE\xFF", 6);
    payload.replace(8, 4, "Gast");
    std::string announcements;
    for (int i = 0; i < count; ++i) announcements += FrameBytes(kFrameAnnounce, 0, 0, payload);
    if (!WriteAll(fd, announcements)) return;
    NetFrameBuffer answer;
    while (static_cast<int>(ids.size()) < count && frames.Next(&answer) && answer.type() == kFramePlayerId)
      ids.push_back(answer.to());
  }
};

// --- streams: frames from a writer to a reader, timed ---

// Frames of one size streamed from a writer to a reader, one send per frame as
// a program sends its messages, at most kStreamWindow frames under way.
constexpr int kStreamWindow = 256;

inline void AwaitWindow(const std::atomic<int>& received, int sent) {
  while (sent - received.load(std::memory_order_acquire) >= kStreamWindow) std::this_thread::yield();
}

// Seconds to stream count frames to a reader of frames, sendOne putting one
// frame on its way each call (false stops the stream). 0 when the reader
// lost its connection before the last frame.
template <typename SendOne>
double StreamToReaderSeconds(FrameReader& frames, int count, SendOne sendOne) {
  std::atomic<int> received{0};
  std::atomic<bool> whole{false};
  const StreamClock::time_point start = StreamClock::now();
  std::thread reader([&] {
    NetFrameBuffer in;
    for (int i = 0; i < count; ++i) {
      if (!frames.Next(&in)) {
        received.store(count + kStreamWindow, std::memory_order_release);  // frees the writer
        return;
      }
      received.store(i + 1, std::memory_order_release);
    }
    whole = true;
  });
  for (int sent = 0; sent < count; ++sent) {
    AwaitWindow(received, sent);
    if (!sendOne()) break;
  }
  reader.join();
  return whole ? Seconds(start) : 0;
}

// Seconds to stream count messages of payload bytes from joiner from to
// joiner to through their host; 0 when the stream broke.
inline double JoinerToJoinerSeconds(RawJoiner& from, RawJoiner& to, int payload, int count) {
  const std::string frame = FrameBytes(kFrameMessage, to.id(), from.id(), std::string(static_cast<size_t>(payload), 'p'));
  return StreamToReaderSeconds(to.frames, count, [&] { return WriteAll(from.fd, frame); });
}

// The bare reference of a host between two joiners: a relay on a thread of
// its own with a connection from each, reading and relaying the way the
// network thread does (a receive takes up to 8 KiB, each whole frame in it
// is checked: a message from the writer's player to the reader's is passed
// on, and what one receive brought is sent in one blocking send), with poll
// to wait for either connection. So it does the host's work for this stream
// and nothing else: no windows, no shares, no other peers.
class BareRelay {
 public:
  static constexpr uint16_t kWriterId = 102, kReaderId = 103;
  BareRelay() {
    writer_ = ConnectLoopback(listener_.port);
    fromWriter_ = listener_.Accept();
    reader_ = ConnectLoopback(listener_.port);
    toReader_ = listener_.Accept();
    readerFrames.Attach(reader_);
    thread_ = std::thread([this] { Run(); });
  }
  ~BareRelay() {
    shutdown(writer_, SHUT_RDWR);
    thread_.join();
    for (int fd : {writer_, fromWriter_, reader_, toReader_}) close(fd);
  }
  BareRelay(const BareRelay&) = delete;
  BareRelay& operator=(const BareRelay&) = delete;

  // Seconds to stream count messages of payload bytes through the relay.
  double StreamSeconds(int payload, int count) {
    const std::string frame = FrameBytes(kFrameMessage, kReaderId, kWriterId, std::string(static_cast<size_t>(payload), 'p'));
    return StreamToReaderSeconds(readerFrames, count, [&] { return WriteAll(writer_, frame); });
  }

 private:
  void Run() {
    FrameReader in(fromWriter_);
    std::string out;
    pollfd watch[2] = {{fromWriter_, POLLIN, 0}, {toReader_, POLLIN, 0}};
    for (;;) {
      if (poll(watch, 2, -1) < 0) return;
      if (watch[1].revents & POLLIN) {
        char drained[512];
        if (recv(toReader_, drained, sizeof drained, MSG_DONTWAIT) == 0) return;
      }
      if (!(watch[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (!in.ReadMore()) return;
      NetFrameBuffer frame;
      while (in.Held(&frame))
        if (frame.type() == kFrameMessage && frame.from() == kWriterId && frame.to() == kReaderId)
          out.append(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size()));
      if (!WriteAll(toReader_, out)) return;
      out.clear();
    }
  }

  LoopbackListener listener_;
  int writer_ = -1, fromWriter_ = -1, reader_ = -1, toReader_ = -1;
  FrameReader readerFrames;
  std::thread thread_;
};

}  // namespace netbench
