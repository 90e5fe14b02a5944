// A host's rule of fairness driven on a virtual clock, without sockets: the
// scheduler of net_fairness.h between simulated peers. Each step of kStepMs is
// one pass: the host reads the frames the peers sent (up to kFramesPerRead of
// each, asking the scheduler before each unicast), serves them, each reader
// takes what its pace allows, parked frames join their queues, and the clocks
// judge the readers. Frames carry their source, a sequence number per
// (source, addressee) stream and the time they were sent, so a test sees
// every frame lost between two peers, every gap in order and every round trip.
//
//   SimHost host(4);                    // four connections, one player each
//   host.peers[2].pace = SimHost::Deaf; // the third reads nothing
//   host.Every(20, [&] { host.Ping(0, 1); });  // L pings M, M answers at once
//   host.Every(5, [&] { host.Send(0, host.PlayerOf(2), 1024); });
//   host.Run(10000);
//   EXPECT_LE(host.RoundTrips(0).Max(), 500);
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/net/net_fairness.h"
#include "runtime/net/net_frames.h"

namespace simhost {

class SimHost {
 public:
  static constexpr double kStepMs = 5;
  // a step stands for the several passes a host makes in 5 ms: 4 x 64 frames
  static constexpr int kFramesPerRead = 256;
  static constexpr uint16_t kFirstId = 200;
  // What a peer's system holds of what it sent and the host did not read:
  // beyond it, its sends are refused.
  static constexpr size_t kPipeBytes = 256 * 1024;

  // How many bytes a ms a reader takes at a time (All: everything it is sent).
  using Pace = std::function<double(double nowMs)>;
  static double All(double) { return -1; }
  static double Deaf(double) { return 0; }
  static Pace Steady(double bytesPerSecond) {
    return [bytesPerSecond](double) { return bytesPerSecond / 1000; };
  }
  // Deaf for deafMs, then reading everything for readMs, over and over.
  static Pace Alternating(double deafMs, double readMs) {
    return [=](double now) { return std::fmod(now, deafMs + readMs) < deafMs ? 0.0 : -1.0; };
  }

  struct Peer {
    int players = 1;
    Pace pace = All;
    bool dropped = false;
    double droppedAtMs = -1;
    NetHostScheduler::Drop droppedFor = NetHostScheduler::Drop::kKeep;
    bool announcedLate = false;  // its ids are unknown to the host until announced
    std::deque<std::string> pipe;  // sent, not yet read by the host
    size_t pipeBytes = 0;
    double allowance = 0;
    std::string inbound;  // taken, not yet whole
    uint64_t refused = 0;  // sends refused: its pipe was full
  };

  struct Figures {
    std::vector<double> samples;
    double Median() const {
      if (samples.empty()) return 0;
      std::vector<double> sorted = samples;
      std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
      return sorted[sorted.size() / 2];
    }
    double Max() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
  };

  explicit SimHost(int connections, double stallMs = 10000) : peers(connections), stallMs_(stallMs) {
    for (int i = 0; i < connections; ++i) rules.Open(i, 0, false);
    for (int i = 0; i < connections; ++i) rules.Idle(i).Joined();
  }

  NetHostScheduler rules{8192};
  double now = 0;

  // The id of the k-th player of connection c.
  static uint16_t PlayerOf(int c, int k = 0) { return static_cast<uint16_t>(kFirstId + c * 64 + k); }

  // A frame of size bytes (the header's 7 included, at least 20) from
  // connection from to player to (kToEverybody: a broadcast).
  void Send(int from, uint16_t to, size_t size, uint8_t kind = kData, double sentMs = -1) {
    Peer& peer = peers[static_cast<size_t>(from)];
    if (peer.dropped) return;
    size = std::max<size_t>(size, kNetHeaderBytes + kBody);
    if (peer.pipeBytes + size > kPipeBytes) {
      ++peer.refused;
      if (kind == kPing) ++pingsRefused_;
      return;
    }
    const int reader = to == kToEverybody ? -1 : (to - kFirstId) / 64;
    uint32_t& seq = sequence_[{from, reader}];
    const uint32_t number = seq++;
    const double sent = sentMs >= 0 ? sentMs : now;
    const uint16_t length = static_cast<uint16_t>(size - kNetHeaderBytes);
    const uint16_t fromId = PlayerOf(from);
    std::string frame(size, '\0');
    const char header[kNetHeaderBytes] = {static_cast<char>(kFrameMessage), static_cast<char>(length & 0xFF),
                                          static_cast<char>(length >> 8),   static_cast<char>(to & 0xFF),
                                          static_cast<char>(to >> 8),       static_cast<char>(fromId & 0xFF),
                                          static_cast<char>(fromId >> 8)};
    std::memcpy(&frame[0], header, kNetHeaderBytes);
    char* body = &frame[kNetHeaderBytes];
    std::memcpy(body, &number, 4);
    std::memcpy(body + 4, &sent, 8);
    body[12] = static_cast<char>(kind);
    body[13] = static_cast<char>(from);
    body[14] = to == kToEverybody ? 1 : 0;
    peer.pipeBytes += size;
    peer.pipe.push_back(std::move(frame));
    if (kind == kPing) ++pingsSent_[from];
  }
  // from pings to's first player; to answers as it takes the ping.
  void Ping(int from, int to) { Send(from, PlayerOf(to), 32, kPing); }

  // Runs action every periodMs (from the first step on).
  void Every(double periodMs, std::function<void()> action) {
    timers_.push_back(Timer{periodMs, 0, std::move(action)});
  }

  // No more sends from the timers (what was sent still goes).
  void StopTraffic() { timers_.clear(); }

  void Run(double forMs) {
    const double end = now + forMs;
    while (now < end) Step();
  }

  // --- what happened ---
  const Figures& RoundTrips(int from) { return roundTrips_[from]; }
  uint64_t PingsSent(int from) { return pingsSent_[from]; }
  uint64_t pingsRefused() const { return pingsRefused_; }
  // Frames of from's to connection to that never arrived while the ones
  // behind them did (gaps).
  uint64_t Lost(int from, int to) const {
    auto it = lost_.find({from, to});
    return it == lost_.end() ? 0 : it->second;
  }
  uint64_t OutOfOrder(int from, int to) const {
    auto it = outOfOrder_.find({from, to});
    return it == outOfOrder_.end() ? 0 : it->second;
  }
  // Frames from sent to to: its unicasts to it and its broadcasts.
  uint64_t Sent(int from, int to) const {
    auto unicasts = sequence_.find({from, to});
    auto broadcasts = sequence_.find({from, -1});
    return (unicasts == sequence_.end() ? 0 : unicasts->second) +
           (broadcasts == sequence_.end() ? 0 : broadcasts->second);
  }
  uint64_t Received(int from, int to) const {
    auto it = received_.find({from, to});
    return it == received_.end() ? 0 : it->second;
  }
  // The bytes the host holds for readers at most, parked frames included.
  size_t HeldPeak() const { return heldPeak_; }

  std::vector<Peer> peers;

 private:
  static constexpr uint8_t kData = 0, kPing = 1, kPong = 2;
  static constexpr size_t kBody = 15;  // number, time sent, kind, source, broadcast
  struct Timer {
    double periodMs;
    double dueMs;
    std::function<void()> action;
  };

  int ReaderOf(uint16_t to) const {
    if (to < kFirstId) return -1;
    const int c = (to - kFirstId) / 64, k = (to - kFirstId) % 64;
    if (c >= static_cast<int>(peers.size()) || k >= peers[static_cast<size_t>(c)].players) return -1;
    const Peer& peer = peers[static_cast<size_t>(c)];
    return peer.dropped || peer.announcedLate ? -1 : c;
  }

  void Step() {
    for (Timer& timer : timers_)
      while (timer.dueMs <= now) {
        timer.action();
        timer.dueMs += timer.periodMs;
      }
    rules.BeginPass();
    // reading: each connection as far as the scheduler lets it
    std::vector<std::pair<int, std::string>> staged;
    const int count = static_cast<int>(peers.size());
    for (int k = 0; k < count; ++k) {
      const int c = (start_ + k) % count;
      Peer& peer = peers[static_cast<size_t>(c)];
      for (int n = 0; n < kFramesPerRead && !peer.dropped && !peer.pipe.empty(); ++n) {
        const std::string& bytes = peer.pipe.front();
        const uint16_t to = Get16(bytes, 3);
        if (to != kToEverybody && !rules.MayTake(c, ReaderOf(to), bytes.size(), now)) break;
        peer.pipeBytes -= bytes.size();
        staged.emplace_back(c, std::move(peer.pipe.front()));
        peer.pipe.pop_front();
      }
    }
    start_ = count > 0 ? (start_ + 1) % count : 0;
    // the list phase: ids announced late are known now
    for (Peer& peer : peers) peer.announcedLate = false;
    for (const auto& frame : staged) Serve(frame.first, frame.second);
    // the readers take what their pace allows
    for (int c = 0; c < count; ++c) Take(c);
    rules.Unpark(now);
    size_t held = 0;
    for (int c = 0; c < count; ++c)
      if (!peers[static_cast<size_t>(c)].dropped) held += rules.Out(c).Footprint() + rules.ParkedBytes(c);
    heldPeak_ = std::max(heldPeak_, held);
    for (int c = 0; c < count; ++c) {
      Peer& peer = peers[static_cast<size_t>(c)];
      if (peer.dropped) continue;
      const NetHostScheduler::Drop verdict = rules.Judge(c, now, stallMs_);
      if (verdict == NetHostScheduler::Drop::kKeep) continue;
      peer.dropped = true;
      peer.droppedAtMs = now;
      peer.droppedFor = verdict;
      rules.Close(c);
    }
    now += kStepMs;
  }

  void Serve(int from, const std::string& bytes) {
    const uint16_t to = Get16(bytes, 3);
    const auto* frame = reinterpret_cast<const uint8_t*>(bytes.data());
    if (to != kToEverybody) {
      const int reader = ReaderOf(to);
      if (reader >= 0) rules.Unicast(from, reader, frame, bytes.size(), now);
      return;
    }
    for (int c = 0; c < static_cast<int>(peers.size()); ++c) {
      const Peer& peer = peers[static_cast<size_t>(c)];
      if (c == from || peer.dropped) continue;
      uint16_t tos[64];
      for (int k = 0; k < peer.players; ++k) tos[k] = PlayerOf(c, k);
      rules.QueueCopies(from, c, frame, bytes.size(), tos, static_cast<size_t>(peer.players), now);
    }
  }

  void Take(int c) {
    Peer& peer = peers[static_cast<size_t>(c)];
    if (peer.dropped) return;
    NetSendQueue& out = rules.Out(c);
    const double pace = peer.pace(now);
    size_t n = out.Pending();
    if (pace >= 0) {
      peer.allowance = std::min(peer.allowance + pace * kStepMs, pace * kStepMs + kNetFrameBytes);
      n = std::min(n, static_cast<size_t>(peer.allowance));
      peer.allowance -= static_cast<double>(n);
    }
    while (n > 0 && out.FrontSize() > 0) {
      const size_t part = std::min(n, out.FrontSize());
      peer.inbound.append(reinterpret_cast<const char*>(out.Front()), part);
      rules.Took(c, part, now);
      n -= part;
    }
    size_t at = 0;
    while (peer.inbound.size() - at >= static_cast<size_t>(kNetHeaderBytes)) {
      const size_t size = kNetHeaderBytes + Get16(peer.inbound, at + 1);
      if (peer.inbound.size() - at < size) break;
      Arrived(c, peer.inbound.data() + at);
      at += size;
    }
    peer.inbound.erase(0, at);
  }

  void Arrived(int c, const char* frame) {
    const char* body = frame + kNetHeaderBytes;
    uint32_t number;
    double sent;
    std::memcpy(&number, body, 4);
    std::memcpy(&sent, body + 4, 8);
    const uint8_t kind = static_cast<uint8_t>(body[12]);
    const int from = static_cast<uint8_t>(body[13]);
    const bool broadcast = body[14] != 0;
    // a broadcast comes as a copy to each player: its stream is counted at
    // the connection's first player
    if (!broadcast || Get16(frame, 3) == PlayerOf(c, 0)) Count(from, c, broadcast, number);
    if (kind == kPing) Send(c, PlayerOf(from), 32, kPong, sent);
    if (kind == kPong) roundTrips_[c].samples.push_back(now - sent);
  }

  // The frame in its stream (from's unicasts to c, or from's broadcasts at
  // c): a gap counts as lost, a step back as out of order.
  void Count(int from, int to, bool broadcast, uint32_t number) {
    uint32_t& next = expected_[{from, broadcast ? -1 - to : to}];
    ++received_[{from, to}];
    if (number > next) lost_[{from, to}] += number - next;
    if (number < next) ++outOfOrder_[{from, to}];
    next = number + 1;
  }

  static uint16_t Get16(const char* bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  }
  static uint16_t Get16(const std::string& bytes, size_t at) { return Get16(bytes.data(), at); }

  double stallMs_;
  int start_ = 0;
  std::vector<Timer> timers_;
  std::map<std::pair<int, int>, uint32_t> sequence_;
  std::map<std::pair<int, int>, uint32_t> expected_;
  std::map<std::pair<int, int>, uint64_t> lost_, received_, outOfOrder_;
  std::map<int, Figures> roundTrips_;
  std::map<int, uint64_t> pingsSent_;
  uint64_t pingsRefused_ = 0;
  size_t heldPeak_ = 0;
};

// Bytes a NetFrameReader receives as a connection sent them, as much as it
// asks for at a time: reader.Read(ByteSource::Receive, &source, nowMs, stallMs).
struct ByteSource {
  std::string bytes;
  static int Receive(void* self, uint8_t* into, int want) {
    std::string& bytes = static_cast<ByteSource*>(self)->bytes;
    if (bytes.empty()) return -2;
    const int n = std::min<int>(want, static_cast<int>(bytes.size()));
    std::memcpy(into, bytes.data(), static_cast<size_t>(n));
    bytes.erase(0, static_cast<size_t>(n));
    return n;
  }
};

}  // namespace simhost
