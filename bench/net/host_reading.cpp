// The host's figures under readers that do not keep up, over loopback: L pings
// M every 20 ms and broadcasts, while a reader beside them is deaf, slow or
// alternating, or a connection floods broadcasts at a slow M. One line each:
//   figure <case>: L's round trip median, max, pings answered; whether L, M
//   and the others were dropped (and when); L's broadcasts that reached M;
//   in a game's mesh, the delays and losses between its honest players.
// The cases:
//  - L sends a reader T kilobyte unicasts at 200 Hz; T is deaf for 5 s and
//    then reads, is deaf for good, or reads 40 KB/s;
//  - a game's mesh of eight players, each sending 32 bytes to every other one
//    30 times a second (L and M two of them), the eighth deaf; and the same
//    mesh with the eighth connection holding 64 players, deaf for 9 s and
//    reading for 0.3 s in turn;
//  - L broadcasts 200 bytes 30 times a second beside one connection flooding
//    broadcasts (200 bytes, or a kilobyte) as fast as it goes; M reads 200,
//    64 or 20 KB/s (with what M's own system held unread as it read, the
//    part of each round trip that is M's).
// Every connection is a raw peer on a thread of its own that sends on
// schedule whatever the host takes (what it does not take waits in the
// peer's memory, so a ping's round trip runs from when it was due) and reads
// as its plan says; deaf and slow readers take 4 KiB unread (L, the fast M
// and the honest players the system's default). The host runs in this
// process with the program's stall time. Figures only, nothing is judged.
// Usage: host_reading [NAME_PART]: the cases whose name holds NAME_PART, all
// unless given. VALDREMO_NET_QUICK set: every time (the stall time too) but
// the rates and the grace for the last answers is a fifth, for a quick look
// that tells whether the cases run, not figures to compare.
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/net/raw_peers.h"
#include "runtime/net/commands.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/sockets.h"

namespace {

using netbench::FrameBytes;
using netbench::StreamClock;

// Every time of a case is multiplied by this (a fifth for a quick look).
double timeScale = 1;

// What a measured frame carries in its payload: what it is, its number and
// when it was due, in ms from the case's start.
enum Tag : char { kPing = 'P', kAnswer = 'A', kLsBroadcast = 'B', kHonestMesh = 'G', kOtherMesh = 'g', kFill = 'F' };
constexpr size_t kStampBytes = 1 + 4 + 8;

std::string Stamped(Tag tag, uint32_t seq, double dueMs, size_t payload) {
  std::string bytes(std::max(payload, kStampBytes), 'x');
  bytes[0] = tag;
  std::memcpy(&bytes[1], &seq, 4);
  std::memcpy(&bytes[5], &dueMs, 8);
  return bytes;
}

struct Stamp {
  Tag tag = kFill;
  uint32_t seq = 0;
  double dueMs = 0;
};

Stamp StampOf(const NetFrameBuffer& frame) {
  Stamp stamp;
  if (frame.type() != kFrameMessage || frame.length() < kStampBytes) return stamp;
  stamp.tag = static_cast<Tag>(frame.payload()[0]);
  std::memcpy(&stamp.seq, frame.payload() + 1, 4);
  std::memcpy(&stamp.dueMs, frame.payload() + 5, 8);
  return stamp;
}

// When a peer reads, from the case's start, and how fast.
struct ReadPlan {
  double deafFromMs = 0, deafUntilMs = 0;  // deaf in between (and in every cycle's first part)
  double cycleMs = 0;                      // > 0: the deaf part comes again each cycle
  double bytesPerSecond = 0;               // 0: as fast as it can
  static ReadPlan Full() { return {}; }
  static ReadPlan Deaf() { return {0, 1e300, 0, 0}; }
  static ReadPlan DeafFor(double ms) { return {0, ms, 0, 0}; }
  static ReadPlan Paced(double bytesPerSecond) { return {0, 0, 0, bytesPerSecond}; }
  static ReadPlan Alternating(double deafMs, double readingMs) { return {0, deafMs, deafMs + readingMs, 0}; }
  bool Reading(double atMs) const {
    const double at = cycleMs > 0 ? std::fmod(atMs, cycleMs) : atMs;
    return at < deafFromMs || at >= deafUntilMs;
  }
};

// Something a peer sends every periodMs: produce appends the frames due at
// dueMs (the seq-th time) to what the peer has to send.
struct Schedule {
  double periodMs;
  std::function<void(std::string* out, uint32_t seq, double dueMs)> produce;
  double nextMs = 0;
  uint32_t seq = 0;
};

class Peer {
 public:
  Peer(const char* name, uint16_t port, int players, int receiveBuffer)
      : name_(name), joiner_(port, players, receiveBuffer) {}
  bool joined(int players) const { return joiner_.fd >= 0 && static_cast<int>(joiner_.ids.size()) == players; }
  uint16_t id() const { return joiner_.id(); }
  const std::vector<uint16_t>& ids() const { return joiner_.ids; }
  const char* name() const { return name_; }

  ReadPlan read;
  std::vector<Schedule> schedules;
  std::string flood;  // frames it sends over and over as fast as the host takes them

  // What it saw, read once its thread ended.
  double droppedAtMs = -1;         // when it saw the host close it, -1: never
  double leftAtMs = -1;            // when the host reported its first player gone, -1: never
  std::vector<double> tripsMs;     // each ping's round trip when this is L (NaN: no answer)
  uint32_t lsBroadcasts = 0;       // L's broadcasts that reached it
  uint32_t broadcastsSent = 0;     // when this is L
  std::vector<double> meshDelaysMs;  // of honest mesh messages that reached it
  // paced: what its own system held as it read, summed, and those reads
  uint64_t heldAtReads = 0, reads = 0;
  uint64_t honestMeshSent = 0;     // mesh messages it sent to honest players

  // Sends and reads until stop; sends nothing due after stopSendingMs.
  void Run(StreamClock::time_point start, double stopSendingMs, const std::atomic<bool>& stop);

 private:
  bool Take(double nowMs);
  void Handle(const NetFrameBuffer& frame, double nowMs);

  const char* name_;
  netbench::RawJoiner joiner_;
  std::string out_;
  size_t outAt_ = 0;
  std::string in_;
  double tokens_ = 0, tokensAtMs_ = 0;
};

void Peer::Run(StreamClock::time_point start, double stopSendingMs, const std::atomic<bool>& stop) {
  const int fd = joiner_.fd;
  const auto nowMs = [&] { return std::chrono::duration<double, std::milli>(StreamClock::now() - start).count(); };
  while (!stop && droppedAtMs < 0) {
    const double now = nowMs();
    double nextMs = now + 2;
    for (Schedule& schedule : schedules) {
      for (; schedule.nextMs <= now && schedule.nextMs < stopSendingMs; schedule.nextMs += schedule.periodMs)
        schedule.produce(&out_, schedule.seq++, schedule.nextMs);
      if (schedule.nextMs < stopSendingMs) nextMs = std::min(nextMs, schedule.nextMs);
    }
    if (!flood.empty() && now < stopSendingMs && out_.size() - outAt_ < flood.size()) out_ += flood;
    if (outAt_ < out_.size()) {
      const ssize_t sent = send(fd, out_.data() + outAt_, std::min<size_t>(out_.size() - outAt_, 1 << 18),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) outAt_ += static_cast<size_t>(sent);
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) droppedAtMs = now;
      if (outAt_ == out_.size() || outAt_ > (1 << 20)) {
        out_.erase(0, outAt_);
        outAt_ = 0;
      }
    }
    const bool reading = read.Reading(now) && Take(now);
    if (droppedAtMs >= 0) break;
    // a connection the host closed shows at once, read or not
    pollfd watch{fd, static_cast<short>(POLLRDHUP | (reading ? POLLIN : 0) | (outAt_ < out_.size() ? POLLOUT : 0)), 0};
    const int waitMs = static_cast<int>(std::max(0.0, std::ceil(nextMs - nowMs())));
    if (poll(&watch, 1, waitMs) == 1 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR))) droppedAtMs = nowMs();
  }
}

// Reads what the connection holds now, within the plan's pace; false when
// the pace allows nothing more for now.
bool Peer::Take(double nowMs) {
  size_t most = 1 << 16;
  if (read.bytesPerSecond > 0) {
    // at most a twentieth of a second's bytes (and 2 KiB) come at once, and
    // no less than 512 bytes (the whole allowance when it is smaller)
    const double burst = std::max(2048.0, read.bytesPerSecond / 20);
    tokens_ = std::min(burst, tokens_ + (nowMs - tokensAtMs_) * read.bytesPerSecond / 1000);
    tokensAtMs_ = nowMs;
    if (tokens_ < std::min(512.0, burst)) return false;
    most = std::min(most, static_cast<size_t>(tokens_));
    int held = 0;
    if (ioctl(joiner_.fd, FIONREAD, &held) == 0 && held > 0) {
      heldAtReads += static_cast<uint64_t>(held);
      ++reads;
    }
  }
  char buffer[1 << 16];
  const ssize_t n = recv(joiner_.fd, buffer, most, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    droppedAtMs = nowMs;
    return false;
  }
  if (n < 0) return true;
  tokens_ -= static_cast<double>(n);
  in_.append(buffer, static_cast<size_t>(n));
  size_t at = 0;
  NetFrameBuffer frame;
  while (in_.size() - at >= static_cast<size_t>(kNetHeaderBytes)) {
    std::memcpy(frame.bytes, in_.data() + at, kNetHeaderBytes);
    if (frame.length() > kNetMaxPayload) {
      droppedAtMs = nowMs;  // out of step: the host's stream is garbled
      return false;
    }
    const size_t size = static_cast<size_t>(frame.size());
    if (in_.size() - at < size) break;
    std::memcpy(frame.bytes, in_.data() + at, size);
    at += size;
    Handle(frame, nowMs);
  }
  in_.erase(0, at);
  return true;
}

void Peer::Handle(const NetFrameBuffer& frame, double nowMs) {
  const Stamp stamp = StampOf(frame);
  switch (stamp.tag) {
    case kPing:
      out_ += FrameBytes(kFrameMessage, frame.from(), frame.to(), Stamped(kAnswer, stamp.seq, stamp.dueMs, 0));
      break;
    case kAnswer:
      if (stamp.seq < tripsMs.size()) tripsMs[stamp.seq] = nowMs - stamp.dueMs;
      break;
    case kLsBroadcast:
      ++lsBroadcasts;
      break;
    case kHonestMesh:
      meshDelaysMs.push_back(nowMs - stamp.dueMs);
      break;
    default:
      break;
  }
}

// --- the cases ---

// What deaf and paced readers take unread: a reader's system left at its
// default would hold seconds of a flood in front of what comes after it at
// tens of KB/s, whatever the host does.
constexpr int kDeafReceiveBuffer = 4096;

// A hosted session for one case, ended and freed with it.
class HostedCase {
 public:
  HostedCase() {
    NetSessionObject = NetCreateSession();
    for (int tries = 0; tries < 20 && port_ == 0; ++tries) {
      const uint16_t free = netbench::LoopbackListener().port;
      if (NetHostSession(free)) port_ = free;
    }
  }
  ~HostedCase() {
    peers_.clear();
    NetDestroySession(NetSessionObject);
    NetSessionObject = nullptr;
  }
  uint16_t port() const { return port_; }
  // A peer with players players (nullptr when it got fewer ids).
  Peer* Join(const char* name, int players = 1, int receiveBuffer = 0) {
    peers_.push_back(std::make_unique<Peer>(name, port_, players, receiveBuffer));
    if (!peers_.back()->joined(players)) return nullptr;
    return peers_.back().get();
  }
  // Runs every peer for seconds (scaled) and a grace of 2 s for what is
  // still under way, noting the departures the host reports (a deaf
  // peer does not see its connection close).
  void Run(double seconds) {
    std::atomic<bool> stop{false};
    const StreamClock::time_point start = StreamClock::now();
    const double stopSendingMs = seconds * 1000 * timeScale;
    std::vector<std::thread> threads;
    for (auto& peer : peers_) threads.emplace_back([&, p = peer.get()] { p->Run(start, stopSendingMs, stop); });
    for (double now = 0; now < stopSendingMs + 2000; now = netbench::Seconds(start) * 1000) {
      for (uint16_t id = NetPopEvent(); id != 0; id = NetPopEvent())
        for (auto& peer : peers_)
          if (peer->leftAtMs < 0 && peer->id() == id) peer->leftAtMs = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
  }
  const std::vector<std::unique_ptr<Peer>>& peers() const { return peers_; }

 private:
  uint16_t port_ = 0;
  std::vector<std::unique_ptr<Peer>> peers_;
};

// L pings M every 20 ms and broadcasts 200 bytes every broadcastMs.
void PingAndBroadcast(Peer* l, Peer* m, double broadcastMs) {
  l->schedules.push_back({20, [l, to = m->id(), from = l->id()](std::string* out, uint32_t seq, double dueMs) {
                            l->tripsMs.resize(seq + 1, NAN);
                            *out += FrameBytes(kFrameMessage, to, from, Stamped(kPing, seq, dueMs, 16));
                          }});
  l->schedules.push_back({broadcastMs, [l, from = l->id()](std::string* out, uint32_t seq, double dueMs) {
                            ++l->broadcastsSent;
                            *out += FrameBytes(kFrameMessage, kToEverybody, from, Stamped(kLsBroadcast, seq, dueMs, 200));
                          }});
}

std::string Fate(const Peer& peer) {
  char text[64];
  const double droppedAtMs = peer.leftAtMs >= 0 ? peer.leftAtMs : peer.droppedAtMs;
  if (droppedAtMs < 0) {
    std::snprintf(text, sizeof text, "%s kept", peer.name());
  } else {
    std::snprintf(text, sizeof text, "%s dropped at %.1f s", peer.name(), droppedAtMs / 1000);
  }
  return text;
}

// The figure's line: L's round trips, every peer's fate, L's broadcasts at M,
// and what more says.
void PrintFigure(const char* name, const HostedCase& hosted, const Peer& l, const Peer& m, const std::string& more = "") {
  std::vector<double> trips = l.tripsMs;
  const size_t answered = static_cast<size_t>(std::count_if(trips.begin(), trips.end(), [](double t) { return !std::isnan(t); }));
  // unanswered pings sort last, as endless round trips
  std::sort(trips.begin(), trips.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
  const double median = trips.empty() ? NAN : trips[trips.size() / 2];
  std::string fates;
  for (const auto& peer : hosted.peers()) fates += (fates.empty() ? "" : ", ") + Fate(*peer);
  char medianText[32] = "none (most unanswered)";
  if (!std::isnan(median)) std::snprintf(medianText, sizeof medianText, "%.1f ms", median);
  std::printf("figure %s: L's round trip median %s, max %.1f ms, %zu of %zu pings answered (%.1f%%); %s; "
              "L's broadcasts at M %u of %u (%u missed)%s\n",
              name, medianText, answered > 0 ? trips[answered - 1] : NAN, answered, trips.size(),
              trips.empty() ? 0.0 : 100.0 * static_cast<double>(answered) / static_cast<double>(trips.size()),
              fates.c_str(), m.lsBroadcasts, l.broadcastsSent, l.broadcastsSent - std::min(l.broadcastsSent, m.lsBroadcasts),
              more.c_str());
  std::fflush(stdout);
}

// L sends T kilobyte unicasts at 200 Hz beside its pings to M; T reads as
// its plan says.
void OneReader(const char* name, ReadPlan plan, double seconds) {
  HostedCase hosted;
  Peer* l = hosted.Join("L");
  Peer* m = hosted.Join("M");
  Peer* t = hosted.Join("T", 1, kDeafReceiveBuffer);
  if (!l || !m || !t) return (void)std::printf("figure %s: the peers got no ids\n", name);
  t->read = plan;
  PingAndBroadcast(l, m, 500);
  l->schedules.push_back({5, [to = t->id(), from = l->id()](std::string* out, uint32_t seq, double dueMs) {
                            *out += FrameBytes(kFrameMessage, to, from, Stamped(kFill, seq, dueMs, 1024));
                          }});
  hosted.Run(seconds);
  PrintFigure(name, hosted, *l, *m);
}

// A game's mesh: seven honest players (L and M among them) and an eighth
// connection of `players` players reading as its plan says; each sends 32
// bytes to every other player 30 times a second (the eighth from its first
// player). Adds the honest players' delays and losses among themselves.
void Mesh(const char* name, int players, ReadPlan plan, double seconds) {
  HostedCase hosted;
  static const char* const kNames[] = {"L", "M", "P3", "P4", "P5", "P6", "P7"};
  std::vector<Peer*> honest;
  for (const char* peerName : kNames) honest.push_back(hosted.Join(peerName));
  Peer* eighth = hosted.Join("the eighth", players, kDeafReceiveBuffer);
  if (std::count(honest.begin(), honest.end(), nullptr) > 0 || !eighth)
    return (void)std::printf("figure %s: the peers got no ids\n", name);
  eighth->read = plan;
  std::vector<Peer*> all = honest;
  all.push_back(eighth);
  for (Peer* sender : all) {
    std::string tick;  // one round of the sender's mesh messages, stamped as each is due
    std::vector<uint16_t> honestTo, otherTo;
    for (Peer* to : all) {
      if (to == sender) continue;
      for (uint16_t id : to->ids()) (to == eighth || sender == eighth ? otherTo : honestTo).push_back(id);
    }
    sender->schedules.push_back(
        {1000.0 / 30, [sender, honestTo, otherTo](std::string* out, uint32_t seq, double dueMs) {
           for (uint16_t to : honestTo) *out += FrameBytes(kFrameMessage, to, sender->id(), Stamped(kHonestMesh, seq, dueMs, 32));
           for (uint16_t to : otherTo) *out += FrameBytes(kFrameMessage, to, sender->id(), Stamped(kOtherMesh, seq, dueMs, 32));
           sender->honestMeshSent += honestTo.size();
         }});
  }
  PingAndBroadcast(honest[0], honest[1], 500);
  hosted.Run(seconds);
  std::vector<double> delays;
  uint64_t sent = 0;
  for (Peer* peer : honest) {
    delays.insert(delays.end(), peer->meshDelaysMs.begin(), peer->meshDelaysMs.end());
    sent += peer->honestMeshSent;
  }
  std::sort(delays.begin(), delays.end());
  char more[160];
  std::snprintf(more, sizeof more, "; between honest players: delay median %.1f ms, max %.1f ms, %zu of %llu arrived",
                delays.empty() ? NAN : delays[delays.size() / 2], delays.empty() ? NAN : delays.back(), delays.size(),
                static_cast<unsigned long long>(sent));
  PrintFigure(name, hosted, *honest[0], *honest[1], more);
}

// L broadcasts 200 bytes 30 times a second beside a connection that floods
// broadcasts of floodPayload bytes as fast as it goes; M reads mBytesPerSecond.
void BroadcastFlood(const char* name, double mBytesPerSecond, size_t floodPayload, double seconds) {
  HostedCase hosted;
  Peer* l = hosted.Join("L");
  Peer* m = hosted.Join("M", 1, kDeafReceiveBuffer);
  Peer* flooder = hosted.Join("the flood");
  if (!l || !m || !flooder) return (void)std::printf("figure %s: the peers got no ids\n", name);
  m->read = ReadPlan::Paced(mBytesPerSecond);
  PingAndBroadcast(l, m, 1000.0 / 30);
  for (int i = 0; i < 64; ++i)
    flooder->flood += FrameBytes(kFrameMessage, kToEverybody, flooder->id(), Stamped(kFill, 0, 0, floodPayload));
  hosted.Run(seconds);
  // what waited in M's own system is M's part of the round trip: the host
  // can put an honest source's frame before a flood's only while it waits
  // at the host
  const double held = m->reads == 0 ? 0 : static_cast<double>(m->heldAtReads) / static_cast<double>(m->reads);
  char more[128];
  std::snprintf(more, sizeof more, "; M's own system held %.0f bytes as it read, %.0f ms of its reading", held,
                held * 1000 / mBytesPerSecond);
  PrintFigure(name, hosted, *l, *m, more);
}

struct Case {
  const char* name;
  std::function<void(const char* name)> run;
};

}  // namespace

int main(int argc, char** argv) {
  const char* wanted = argc > 1 ? argv[1] : "";
  if (std::getenv("VALDREMO_NET_QUICK")) timeScale = 0.2;
  const double ms = timeScale * 1000;
  const Case cases[] = {
      {"a reader deaf for 5 s, then reading, fed kilobyte unicasts by L at 200 Hz",
       [&](const char* name) { OneReader(name, ReadPlan::DeafFor(5 * ms), 12); }},
      {"a reader deaf for good fed kilobyte unicasts by L at 200 Hz",
       [&](const char* name) { OneReader(name, ReadPlan::Deaf(), 15); }},
      {"a reader at 40 KB/s fed kilobyte unicasts by L at 200 Hz",
       [&](const char* name) { OneReader(name, ReadPlan::Paced(40000), 20); }},
      {"a mesh of eight players at 30 Hz, one deaf", [&](const char* name) { Mesh(name, 1, ReadPlan::Deaf(), 30); }},
      {"the mesh with 64 players on the eighth connection, 9 s deaf and 0.3 s reading in turn",
       [&](const char* name) { Mesh(name, 64, ReadPlan::Alternating(9 * ms, 0.3 * ms), 30); }},
      {"L broadcasting 30/s beside a flood of 200-byte broadcasts, M reading 200 KB/s",
       [&](const char* name) { BroadcastFlood(name, 200000, 200, 15); }},
      {"L broadcasting 30/s beside a flood of kilobyte broadcasts, M reading 64 KB/s",
       [&](const char* name) { BroadcastFlood(name, 64000, 1024, 15); }},
      {"L broadcasting 30/s beside a flood of 200-byte broadcasts, M reading 20 KB/s",
       [&](const char* name) { BroadcastFlood(name, 20000, 200, 20); }},
  };
  platform::SetLoopbackOnly(true);
  NetSetStallTimeout(static_cast<int>(NetStallTimeout() * timeScale));
  for (const Case& c : cases)
    if (std::strstr(c.name, wanted)) c.run(c.name);
  return 0;
}
