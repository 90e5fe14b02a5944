// Shared by the network tests: loopback-only mode, a free loopback port, raw
// POSIX peers and a scripted one-connection server that stops by itself.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/net/loopback.h"
#include "runtime/net/commands.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/sockets.h"

namespace nettest {

// Under ThreadSanitizer every memory access is checked: work the test times
// takes several times longer, so bounds on wall-clock time for work (not for
// waits, which SchedulingLag below covers) stretch by this factor.
#if defined(__SANITIZE_THREAD__)
#define VALDREMO_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VALDREMO_TEST_UNDER_TSAN 1
#endif
#endif
#ifdef VALDREMO_TEST_UNDER_TSAN
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
constexpr double kTimingSlack = kUnderThreadSanitizer ? 8 : 1;

inline double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The pace of this run, for bounds on wall-clock time: a thread of the test
// program that sleeps 2 ms at a time and notes how late each sleep came back.
// When the machine is busy (two cores, a build or a second test run beside, a
// lower priority) every thread of the program waits to run alike, so a bound
// adds the lateness seen while what it bounds took place: Bound(idleMs,
// sinceMs) is the bound on an idle machine plus kLagWaits times the worst
// lateness of the sleeps between sinceMs and now, one for each thread
// hand-over in the chain the test times. A stall before or after the check
// loosens nothing; on an idle machine the lateness is below a millisecond and
// the bound stays tight enough to catch the fault it pins.
class SchedulingLag {
 public:
  static constexpr int kLagWaits = 4;
  SchedulingLag() { thread_ = std::thread([this] { Run(); }); }
  ~SchedulingLag() {
    stop_ = true;
    thread_.join();
  }
  SchedulingLag(const SchedulingLag&) = delete;
  SchedulingLag& operator=(const SchedulingLag&) = delete;
  // The worst lateness of the sleeps that overlapped fromMs..toMs (one still
  // under way counts as late as it is so far).
  double WorstMs(double fromMs, double toMs) const {
    std::lock_guard<std::mutex> lock(lock_);
    double worst = 0;
    auto at = std::lower_bound(late_.begin(), late_.end(), fromMs,
                               [](const Late& late, double from) { return late.toMs < from; });
    for (; at != late_.end() && at->fromMs <= toMs; ++at) worst = std::max(worst, at->lateMs);
    if (sleepingSinceMs_ <= toMs) worst = std::max(worst, NowMs() - sleepingSinceMs_ - kSleepMs);
    return worst;
  }
  double Bound(double idleMs, double sinceMs) const { return idleMs + kLagWaits * WorstMs(sinceMs, NowMs()); }

 private:
  static constexpr double kSleepMs = 2;
  struct Late {
    double fromMs, toMs, lateMs;
  };
  void Run() {
    while (!stop_) {
      const double before = NowMs();
      {
        std::lock_guard<std::mutex> lock(lock_);
        sleepingSinceMs_ = before;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const double after = NowMs();
      std::lock_guard<std::mutex> lock(lock_);
      if (after - before > kSleepMs) late_.push_back(Late{before, after, after - before - kSleepMs});
    }
  }

  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<Late> late_;  // in the order they happened
  double sleepingSinceMs_ = NowMs();
  std::thread thread_;
};

// A test's helper thread that is told to stop and joined when it goes out of
// scope, so that a failed ASSERT in the test ends that test only: a thread
// left joinable would end the whole program, and every test after it unrun.
class StoppingThread {
 public:
  template <typename Body, typename Stop>
  StoppingThread(Body body, Stop stop) : stop_(std::move(stop)), thread_(std::move(body)) {}
  ~StoppingThread() { Join(); }
  StoppingThread(const StoppingThread&) = delete;
  StoppingThread& operator=(const StoppingThread&) = delete;
  void Join() {
    if (!thread_.joinable()) return;
    stop_();
    thread_.join();
  }

 private:
  std::function<void()> stop_;
  std::thread thread_;
};

// Fails a socket call on a thread of its own and waits for it: the last error
// the calling thread reads afterwards must still be what its own call left.
inline void FailACallElsewhere() {
  std::thread([] { NetCloseSlot(-1); }).join();
}

// Every network test runs against 127.0.0.1 only, with a short stall time.
class LoopbackOnly {
 public:
  explicit LoopbackOnly(int stallMs = 400) : savedStall_(NetStallTimeout()) {
    platform::SetLoopbackOnly(true);
    NetSetStallTimeout(stallMs);
  }
  ~LoopbackOnly() {
    NetSetStallTimeout(savedStall_);
    platform::SetLoopbackOnly(false);
  }

 private:
  int savedStall_;
};

using netloop::Loopback;

// A raw listening socket on 127.0.0.1 with a port the system picked.
class RawListener {
 public:
  // receiveBuffer > 0: the accepted connections take only that much unread.
  explicit RawListener(int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in in = Loopback(0);
    bind(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in);
    listen(fd_, 200);
    socklen_t size = sizeof in;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &size);
    port_ = ntohs(in.sin_port);
  }
  ~RawListener() { Close(); }
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  uint16_t port() const { return port_; }
  // The next connection within waitMs, or -1.
  int Accept(int waitMs) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, waitMs) != 1) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that nobody listens on (just released by the system).
inline uint16_t FreeLoopbackPort() {
  RawListener listener;
  return listener.port();
}

using netloop::ConnectLoopback;

// The raw connections of a test, closed when it ends.
class RawPeers {
 public:
  RawPeers() = default;
  ~RawPeers() {
    for (int fd : open_) close(fd);
  }
  RawPeers(const RawPeers&) = delete;
  RawPeers& operator=(const RawPeers&) = delete;
  int Connect(uint16_t port, int receiveBuffer = 0) {
    int fd = ConnectLoopback(port, receiveBuffer);
    if (fd >= 0) open_.push_back(fd);
    return fd;
  }
  // Closes fd before the test ends.
  void Close(int fd) {
    close(fd);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
  }

 private:
  std::vector<int> open_;
};

inline bool RawSendAll(int fd, const void* bytes, size_t n) {
  const auto* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t sent = send(fd, at, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}
inline bool RawSendAll(int fd, const std::string& bytes) { return RawSendAll(fd, bytes.data(), bytes.size()); }

// Reads what arrives within waitMs (until the peer closes or n bytes came).
inline std::string RawReceive(int fd, size_t n, int waitMs) {
  std::string got;
  const double deadline = NowMs() + waitMs;
  char buffer[4096];
  while (got.size() < n) {
    int left = static_cast<int>(deadline - NowMs());
    pollfd entry{fd, POLLIN, 0};
    if (left <= 0 || poll(&entry, 1, left) != 1) break;
    ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
    if (r <= 0) break;
    got.append(buffer, static_cast<size_t>(r));
  }
  return got;
}

// Closes with a reset instead of an orderly close.
inline void RawReset(int fd) {
  linger now{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  close(fd);
}

// A one-connection server on its own thread: takes the request up to its empty
// line, then plays the steps (send bytes, pause) and closes. It gives up after
// a few seconds without a client, so it never outlives its test.
class ScriptedServer {
 public:
  struct Step {
    std::string bytes;
    int pauseMs = 0;     // after the bytes
    bool reset = false;  // then the connection is reset instead of closed
  };

  explicit ScriptedServer(std::vector<Step> steps) : steps_(std::move(steps)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
  }

  uint16_t port() const { return listener_.port(); }
  // Valid once the test's call returned.
  const std::string& request() const { return request_; }
  int connections() const { return connections_; }

 private:
  void Run() {
    int fd = -1;
    for (int waited = 0; fd < 0 && waited < 3000 && !stop_; waited += 20) fd = listener_.Accept(20);
    if (fd < 0) return;
    ++connections_;
    const double deadline = NowMs() + 2000;
    while (request_.find("\r\n\r\n") == std::string::npos && NowMs() < deadline) {
      std::string more = RawReceive(fd, 1, 50);
      request_ += more;
      if (more.empty() && stop_) break;
    }
    for (const Step& step : steps_) {
      if (!step.bytes.empty() && !RawSendAll(fd, step.bytes)) break;
      for (int waited = 0; waited < step.pauseMs && !stop_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (step.reset) {
        RawReset(fd);
        return;
      }
    }
    close(fd);
  }

  RawListener listener_;
  std::vector<Step> steps_;
  std::string request_;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace nettest

#include <gtest/gtest.h>

#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"

namespace nettest {

// The runtime's session for one test, ended and freed afterwards.
class SessionForTest {
 public:
  SessionForTest() { NetSessionObject = NetCreateSession(); }
  ~SessionForTest() {
    NetDestroySession(NetSessionObject);
    NetSessionObject = nullptr;
  }
};

inline std::string FrameBytes(uint8_t type, uint16_t to, uint16_t from, const std::string& payload = "") {
  NetFrameBuffer frame;
  frame.Set(type, to, from, payload.data(), static_cast<uint16_t>(payload.size()));
  return std::string(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size()));
}

// A raw peer's announcement of a player called name.
inline std::string Announcement(const char* name) {
  std::string payload(kAnnouncePayload, '\0');
  payload.replace(0, 4, "\xFF\xFF\xFF\xFF");
  payload.replace(8, std::strlen(name), name);
  return FrameBytes(kFrameAnnounce, 0, 0, payload);
}

// A header whose length passes the largest payload: the bytes read are out of
// step with the frames (the host garbled its stream, or a reader lost bytes).
// It fails the test instead of being trusted as a size.
inline bool FrameLengthFits(const NetFrameBuffer& header) {
  if (header.length() <= kNetMaxPayload) return true;
  ADD_FAILURE() << "a frame header announces " << header.length() << " payload bytes (at most " << kNetMaxPayload
                << "): the stream is out of step";
  return false;
}

// One whole frame from a raw connection within waitMs; type 0 when none came.
// It reads exactly the frame's bytes, never ahead, so a reader made later
// for the same connection starts at the next frame.
inline NetFrameBuffer RawReceiveFrame(int fd, int waitMs) {
  NetFrameBuffer frame;
  std::string header = RawReceive(fd, kNetHeaderBytes, waitMs);
  if (header.size() != kNetHeaderBytes) return NetFrameBuffer{};
  std::memcpy(frame.bytes, header.data(), kNetHeaderBytes);
  if (!FrameLengthFits(frame)) return NetFrameBuffer{};
  std::string payload = RawReceive(fd, frame.length(), waitMs);
  if (payload.size() != frame.length()) return NetFrameBuffer{};
  std::memcpy(frame.payload(), payload.data(), payload.size());
  return frame;
}

inline void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what the connection holds now, up to most bytes, adding their count
// to *got; false when the host closed it.
inline bool RawTakeNow(int fd, size_t most, size_t* got) {
  char scratch[65536];
  while (most > 0) {
    const ssize_t n = recv(fd, scratch, std::min(sizeof scratch, most), MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    *got += static_cast<size_t>(n);
    most -= static_cast<size_t>(n);
  }
  return true;
}

// Reads and forgets what the connection holds now; false when it closed.
inline bool RawDrain(int fd) {
  size_t got = 0;
  return RawTakeNow(fd, ~size_t{0}, &got);
}

// Sends what the connection takes now of pending from *at, round and round;
// false when it failed.
inline bool RawSendSome(int fd, const std::string& pending, size_t* at) {
  const ssize_t n = send(fd, pending.data() + *at, pending.size() - *at, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) *at = (*at + static_cast<size_t>(n)) % pending.size();
  return n > 0 || errno == EAGAIN || errno == EWOULDBLOCK;
}

// Each connection of the crowd sends batches of framesPerBatch frames of
// payload bytes to `to` (kToEverybody: broadcasts) as fast as it goes,
// reading all it is sent at once, until stop.
inline void RawFlood(const std::vector<int>& crowd, const std::vector<uint16_t>& firstIds, uint16_t to,
                     size_t payload, size_t framesPerBatch, const std::atomic<bool>& stop) {
  std::vector<std::string> batches(crowd.size());
  std::vector<size_t> at(crowd.size(), 0);
  for (size_t i = 0; i < crowd.size(); ++i) {
    SetNonBlocking(crowd[i]);
    for (size_t n = 0; n < framesPerBatch; ++n)
      batches[i] += FrameBytes(kFrameMessage, to, firstIds[i], std::string(payload, 'x'));
  }
  while (!stop) {
    for (size_t i = 0; i < crowd.size(); ++i) {
      RawSendSome(crowd[i], batches[i], &at[i]);
      RawDrain(crowd[i]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// A raw connection with count announced players; their ids in *ids (fewer
// when the host gave fewer). It reads exactly the answers: a reader made later
// for the connection starts at the next frame.
inline int RawAnnouncedConnection(RawPeers& peers, uint16_t port, int count, std::vector<uint16_t>* ids,
                                  int receiveBuffer = 0) {
  int fd = peers.Connect(port, receiveBuffer);
  std::string announcements;
  for (int i = 0; i < count; ++i) announcements += Announcement("Gast");
  RawSendAll(fd, announcements);
  for (int i = 0; i < count; ++i) {
    NetFrameBuffer answer = RawReceiveFrame(fd, 5000);
    if (answer.type() != kFramePlayerId) break;
    ids->push_back(answer.to());
  }
  return fd;
}

// connections raw connections of players each; the first id of each in
// *firstIds.
inline std::vector<int> RawCrowd(RawPeers& peers, uint16_t port, int connections, int players,
                                 std::vector<uint16_t>* firstIds) {
  std::vector<int> crowd;
  for (int i = 0; i < connections; ++i) {
    std::vector<uint16_t> ids;
    crowd.push_back(RawAnnouncedConnection(peers, port, players, &ids));
    EXPECT_EQ(ids.size(), static_cast<size_t>(players)) << i;
    firstIds->push_back(ids.empty() ? 0 : ids[0]);
  }
  return crowd;
}

// A test of the hosting session over raw connections: the port it hosts on
// and the test's connections, announced one by one or as a crowd.
class RawHostTest : public ::testing::Test {
 protected:
  int AnnouncedConnection(int count, std::vector<uint16_t>* ids, int receiveBuffer = 0) {
    return RawAnnouncedConnection(peers_, port_, count, ids, receiveBuffer);
  }
  int AnnouncedPeer(uint16_t* id, int receiveBuffer = 0) {
    std::vector<uint16_t> ids;
    int fd = AnnouncedConnection(1, &ids, receiveBuffer);
    *id = ids.empty() ? 0 : ids[0];
    return fd;
  }
  std::vector<int> Crowd(int connections, int players, std::vector<uint16_t>* firstIds) {
    return RawCrowd(peers_, port_, connections, players, firstIds);
  }

  uint16_t port_ = 0;
  RawPeers peers_;
};

// A clock that runs with the real one, put forward by the test.
inline std::atomic<double> clockAheadMs{0};
inline double AheadNowMs() { return NowMs() + clockAheadMs.load(); }
inline void RealSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
inline const platform::ClockSource kAheadClock = {AheadNowMs, RealSleep};
// The runtime on that clock, from no lead, for one test; the session ends
// before the real clock comes back, so no network thread reads it meanwhile.
struct AheadClockInUse {
  AheadClockInUse() {
    clockAheadMs = 0;
    platform::SetClockSource(&kAheadClock);
  }
  ~AheadClockInUse() {
    NetEndSession();
    platform::SetClockSource(nullptr);
  }
};

// Whole frames out of a raw connection, however the bytes come. It reads
// ahead, so it must live as long as the connection is read: a second reader
// of the same connection would start inside a frame.
class RawFrames {
 public:
  explicit RawFrames(int fd) : fd_(fd) {}
  // The next frame within waitMs; type 0 when none came, the host closed or
  // the stream is out of step (a test failure).
  NetFrameBuffer Next(int waitMs) {
    const double deadline = NowMs() + waitMs;
    for (;;) {
      NetFrameBuffer frame;
      const size_t held = held_.size() - start_;
      if (held >= kNetHeaderBytes) {
        std::memcpy(frame.bytes, held_.data() + start_, kNetHeaderBytes);
        if (!FrameLengthFits(frame)) {
          closed_ = true;
          return NetFrameBuffer{};
        }
        const size_t size = static_cast<size_t>(frame.size());
        if (held >= size) {
          std::memcpy(frame.bytes, held_.data() + start_, size);
          start_ += size;
          return frame;
        }
      }
      // past the deadline (at once for 0) it still takes what has come
      const int left = static_cast<int>(deadline - NowMs());
      pollfd entry{fd_, POLLIN, 0};
      if (closed_ || left < 0 || poll(&entry, 1, left) != 1) return NetFrameBuffer{};
      char buffer[16384];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        return NetFrameBuffer{};
      }
      // the frames handed out go before more bytes come in
      held_.erase(0, start_);
      start_ = 0;
      held_.append(buffer, static_cast<size_t>(n));
    }
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  std::string held_;
  size_t start_ = 0;  // held_[start_..] are not handed out yet
  bool closed_ = false;
};

// Polls check every 10 ms until it holds or waitMs passed.
template <typename Check>
bool WaitUntil(Check check, int waitMs) {
  const double deadline = NowMs() + waitMs;
  while (!check()) {
    if (NowMs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True when the peer closed the raw connection within waitMs.
inline bool RawClosedByPeer(int fd, int waitMs) {
  const double deadline = NowMs() + waitMs;
  char buffer[256];
  for (;;) {
    int left = static_cast<int>(deadline - NowMs());
    pollfd entry{fd, POLLIN, 0};
    if (left <= 0 || poll(&entry, 1, left) != 1) return false;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

}  // namespace nettest
