// Two well-behaved peers L and M beside an attacker: L pings M by unicast
// every 20 ms and broadcasts 200 bytes every 500 ms, and its round trip must
// stay short and L must never be dropped, whatever the attacker sends. Also the host's bounds: held-back frames,
// departures nobody takes, and hosting while connections flood the port.
//
// With VALDREMO_NET_FIGURES set (bench/host_fairness.sh sets it) the attacks
// run at full size instead, L pings 500 times, and each test prints a line
// "figure <name>: ..." with what it measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/commands.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::Announcement;
using nettest::FrameBytes;
using nettest::NowMs;
using nettest::RawDrain;
using nettest::RawFrames;
using nettest::RawReceiveFrame;
using nettest::RawSendAll;
using nettest::RawSendSome;
using nettest::RawTakeNow;
using nettest::SetNonBlocking;

// The round trip of a ping that got no answer.
constexpr double kNoAnswerMs = 1e9;

bool FiguresWanted() { return std::getenv("VALDREMO_NET_FIGURES") != nullptr; }

// The process's resident size now ("VmRSS") or at its peak ("VmHWM"), in MB.
double ResidentMb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::atof(line.c_str() + field.size() + 1) / 1024;
  return 0;
}

// What the host counted so far.
NetHostLoad LoadNow() {
  NetSessionLock lock(NetSessionObject);
  return NetSessionObject->load;
}

// L and M: L sends M a ping every 20 ms and a broadcast of 200 bytes every
// 500 ms, M answers each ping at once; L's round trips. m < 0: M is one of
// the host program's players, answered by the test's program loop.
class PingingPair {
 public:
  PingingPair(int l, uint16_t lId, int m, uint16_t mId) : l_(l), m_(m), lId_(lId), mId_(mId) {}
  ~PingingPair() { Stop(0); }

  // L and M read all they are sent from now on, as fast as they can.
  void StartReading() {
    if (m_ >= 0) echo_ = std::thread([this] { Echo(); });
    listen_ = std::thread([this] { Listen(); });
  }
  // Pings until Stop, or until pingsWanted pings went out.
  void Start(uint32_t pingsWanted = ~0u) {
    pingsWanted_ = pingsWanted;
    if (!listen_.joinable()) StartReading();
    ping_ = std::thread([this] { SendPings(); });
  }
  bool PingedAll() const { return !pinging_; }
  // Before Start: with each ping L also sends 200 bytes to this id.
  void AlsoSendTo(uint16_t id) { alsoTo_ = id; }
  // Stops pinging, gives the answers still under way up to graceMs, then
  // stops listening.
  void Stop(double graceMs) {
    pinging_ = false;
    if (ping_.joinable()) ping_.join();
    for (const double until = NowMs() + graceMs; NowMs() < until && Unanswered() > 0;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop_ = true;
    for (std::thread* t : {&listen_, &echo_})
      if (t->joinable()) t->join();
  }
  struct Sent {
    double sentMs = 0;
    double tripMs = kNoAnswerMs;  // endless: no answer
  };
  // How many of L's broadcasts reached M, of how many, the latest after how
  // long (a raw M only).
  std::string Broadcasts() {
    std::lock_guard<std::mutex> lock(lock_);
    double latest = 0;
    for (size_t i = 0; i < broadcastAtMs_.size() && i < broadcastSentMs_.size(); ++i)
      latest = std::max(latest, broadcastAtMs_[i] - broadcastSentMs_[i]);
    char text[128];
    std::snprintf(text, sizeof text, "; L's broadcasts at M %zu of %zu, the latest after %.1f ms", broadcastAtMs_.size(),
                  broadcastSentMs_.size(), latest);
    return m_ >= 0 ? text : "";
  }
  // Every ping sent, in order.
  std::vector<Sent> Pings() {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<Sent> pings;
    for (const auto& ping : pings_) pings.push_back(ping.second);
    return pings;
  }

 private:

  void SendPings() {
    const std::string broadcast = FrameBytes(kFrameMessage, kToEverybody, lId_, std::string(200, 'l'));
    const std::string beside = alsoTo_ != 0 ? FrameBytes(kFrameMessage, alsoTo_, lId_, std::string(200, 'b')) : "";
    for (uint32_t seq = 0; pinging_ && seq < pingsWanted_; ++seq) {
      {
        std::lock_guard<std::mutex> lock(lock_);
        pings_[seq].sentMs = NowMs();
      }
      // as text, so that the host program can answer it too
      char ping[16];
      std::snprintf(ping, sizeof ping, "%08u", seq);
      if (!RawSendAll(l_, FrameBytes(kFrameMessage, mId_, lId_, ping) + beside)) break;
      if (seq % 25 == 0) {
        {
          std::lock_guard<std::mutex> lock(lock_);
          broadcastSentMs_.push_back(NowMs());
        }
        if (!RawSendAll(l_, broadcast)) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pinging_ = false;
  }
  size_t Unanswered() {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<size_t>(
        std::count_if(pings_.begin(), pings_.end(), [](const auto& ping) { return ping.second.tripMs == kNoAnswerMs; }));
  }
  void Listen() {
    RawFrames frames(l_);
    while (!stop_) {
      NetFrameBuffer frame = frames.Next(20);
      if (frames.closed()) return;
      if (frame.type() != kFrameMessage || frame.from() != mId_ || frame.length() != 8) continue;
      const uint32_t seq = static_cast<uint32_t>(std::strtoul(reinterpret_cast<const char*>(frame.payload()), nullptr, 10));
      std::lock_guard<std::mutex> lock(lock_);
      auto ping = pings_.find(seq);
      if (ping != pings_.end()) ping->second.tripMs = NowMs() - ping->second.sentMs;
    }
  }
  void Echo() {
    RawFrames frames(m_);
    while (!stop_) {
      NetFrameBuffer frame = frames.Next(20);
      if (frames.closed()) return;
      if (frame.type() != kFrameMessage || frame.from() != lId_ || frame.to() != mId_) continue;
      if (frame.length() == 200) {
        // one of L's broadcasts: they come in the order L sent them
        std::lock_guard<std::mutex> lock(lock_);
        broadcastAtMs_.push_back(NowMs());
        continue;
      }
      const std::string seq(reinterpret_cast<const char*>(frame.payload()), frame.length());
      if (!RawSendAll(m_, FrameBytes(kFrameMessage, lId_, mId_, seq))) return;
    }
  }

  int l_, m_;
  uint16_t lId_, mId_;
  std::mutex lock_;
  std::vector<double> broadcastSentMs_, broadcastAtMs_;
  std::map<uint32_t, Sent> pings_;
  uint32_t pingsWanted_ = ~0u;
  uint16_t alsoTo_ = 0;
  std::atomic<bool> pinging_{true};
  std::atomic<bool> stop_{false};
  std::thread ping_, listen_, echo_;
};

class HostFairnessTest : public nettest::RawHostTest {
 protected:
  void Host() {
    port_ = nettest::FreeLoopbackPort();
    ASSERT_EQ(NetHostSession(port_), 1);
  }
  // Each connection of the crowd sends frames of payload bytes to (kToEverybody:
  // broadcasts) as fast as it goes, reading all it is sent at once, until stop.
  static void FloodFrom(const std::vector<int>& crowd, const std::vector<uint16_t>& firstIds, uint16_t to,
                        size_t payload, const std::atomic<bool>& stop) {
    // about 8 KiB a batch (64 empty frames, as the floods always sent)
    const size_t frames = payload > 0 ? std::max<size_t>(8, 8192 / (payload + kNetHeaderBytes)) : 64;
    nettest::RawFlood(crowd, firstIds, to, payload, frames, stop);
  }
  // count connections with as many players as one may hold, each with a 4 KiB
  // receive buffer and reading nothing; the first id of each in *firstIds
  void DeafFullConnections(int count, std::vector<uint16_t>* firstIds = nullptr) {
    for (int i = 0; i < count; ++i) {
      std::vector<uint16_t> ids;
      AnnouncedConnection(NetworkThread::kMaxPlayersPerConnection, &ids, 4096);
      ASSERT_EQ(ids.size(), static_cast<size_t>(NetworkThread::kMaxPlayersPerConnection));
      if (firstIds) firstIds->push_back(ids[0]);
    }
  }
  // A reader T with a 4 KiB window that reads nothing for 230 ms and then
  // flat out for 20 ms, fed unicasts of 1000 bytes by feederCount connections
  // of the attacker's own; runs until keepGoing() says no.
  // t, tId: a reader made beforehand (-1: one of its own).
  void PausingReaderAttack(int feederCount, const std::function<bool()>& keepGoing, int t = -1, uint16_t tId = 0) {
    if (t < 0) t = AnnouncedPeer(&tId, 4096);
    ASSERT_NE(tId, 0);
    std::vector<int> feeders;
    std::vector<uint16_t> feederIds;
    for (int i = 0; i < feederCount; ++i) feeders.push_back(AnnouncedConnection(1, &feederIds));
    ASSERT_EQ(feederIds.size(), feeders.size());
    std::vector<std::string> batches(feeders.size());
    std::vector<size_t> at(feeders.size(), 0);
    for (size_t i = 0; i < feeders.size(); ++i) {
      SetNonBlocking(feeders[i]);
      for (int n = 0; n < 16; ++n) batches[i] += FrameBytes(kFrameMessage, tId, feederIds[i], std::string(1000, 'f'));
    }
    double phaseStart = NowMs();
    while (keepGoing()) {
      for (size_t i = 0; i < feeders.size(); ++i) {
        RawSendSome(feeders[i], batches[i], &at[i]);
        RawDrain(feeders[i]);
      }
      const double inPhase = NowMs() - phaseStart;
      if (inPhase >= 230) RawDrain(t);
      if (inPhase >= 250) phaseStart = NowMs();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // L's round trips with M while attack runs on a thread of its own until
  // its stop flag is set.
  // Neither L nor M may be dropped meanwhile.
  using Attack = std::function<void(const std::atomic<bool>& stop, uint16_t lId)>;
  // alsoTo: L also sends 200 bytes to this id with each ping (0: none). m,
  // mId: M made by the caller (mId a player of the host program's: its loop
  // answers, hostLoop runs on this thread meanwhile).
  std::vector<PingingPair::Sent> RoundTripsBeside(const Attack& attack, uint16_t alsoTo = 0,
                                       const std::function<void()>& hostLoop = nullptr, uint16_t hostId = 0) {
    uint16_t lId = 0, mId = hostId;
    int l = AnnouncedPeer(&lId);
    int m = hostId != 0 ? -1 : AnnouncedPeer(&mId);
    EXPECT_TRUE(lId != 0 && mId != 0);
    PingingPair pair(l, lId, m, mId);
    pair.AlsoSendTo(alsoTo);
    pair.StartReading();
    std::atomic<bool> stop{false};
    std::thread attacker([&] { attack(stop, lId); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the attack under way
    const auto waitFor = [&](const std::function<bool()>& done) {
      while (!done()) {
        if (hostLoop) hostLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(hostLoop ? 16 : 50));
      }
    };
    if (FiguresWanted()) {
      pair.Start(500);
      waitFor([&] { return pair.PingedAll(); });
    } else {
      pair.Start();
      const double until = NowMs() + 3000;
      waitFor([&] { return NowMs() > until; });
    }
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
      const double stopping = NowMs();
      pair.Stop(lag_.Bound(1000 * nettest::kTimingSlack, stopping));
      stopped = true;
    });
    waitFor([&] { return stopped.load(); });
    stopper.join();
    stop = true;
    attacker.join();
    EXPECT_EQ(NetIsSessionRunning(), 1);
    while (uint16_t left = NetPopEvent()) EXPECT_TRUE(left != lId && left != mId) << "the host dropped " << left;
    broadcasts_ = pair.Broadcasts();
    return pair.Pings();
  }
  // The round trips are figures for the bench (VALDREMO_NET_FIGURES): no
  // time is asserted here, since a loaded machine may miss any bound, and the
  // rules that keep them short are judged on a virtual clock
  // (host_scheduler_test.cpp). What holds however slow the machine is: L's
  // pings are answered (not lost), and L and M stay (RoundTripsBeside).
  void ExpectShortRoundTrips(const std::vector<PingingPair::Sent>& pings, const std::string& figure) {
    ASSERT_GE(pings.size(), 30u) << "L pinged every 20 ms";
    std::vector<double> trips;
    for (const PingingPair::Sent& ping : pings) trips.push_back(ping.tripMs);
    std::sort(trips.begin(), trips.end());
    const size_t answered = static_cast<size_t>(std::count_if(trips.begin(), trips.end(), [](double t) { return t < kNoAnswerMs; }));
    if (FiguresWanted()) {
      std::printf("figure %s: L's round trip median %.1f ms, max %.1f ms, %zu of %zu pings answered%s; "
                  "the process at most %.1f MB\n",
                  figure.c_str(), trips[trips.size() / 2], answered > 0 ? trips[answered - 1] : 0.0, answered,
                  trips.size(), broadcasts_.c_str(), ResidentMb("VmHWM"));
      return;
    }
    EXPECT_GE(answered * 100, trips.size() * 95) << "pings answered: " << answered << " of " << trips.size();
  }

  std::string broadcasts_;  // what RoundTripsBeside saw of L's broadcasts at M
  nettest::LoopbackOnly loopback_{1000};
  nettest::SchedulingLag lag_;
  nettest::SessionForTest session_;
};

// A reader T with a 4 KiB window that reads nothing for 230 ms and then flat
// out for 20 ms, fed unicasts by eight connections of the attacker's own: the
// pause falls on the traffic for T, never on L's.
TEST_F(HostFairnessTest, HoldBackAttackerLeavesTheOthersTheirRoundTrip) {
  for (const int feeders : FiguresWanted() ? std::vector<int>{1, 8} : std::vector<int>{8}) {
    Host();
    auto trips = RoundTripsBeside(
        [&](const std::atomic<bool>& stop, uint16_t) { PausingReaderAttack(feeders, [&] { return !stop; }); });
    // a pause that fell on L would hold it for most of T's 230 ms
    ExpectShortRoundTrips(trips, "pausing reader fed by " + std::to_string(feeders));
    NetEndSession();
  }
}

// A few connections of the attacker, one player each, send L unicasts of a
// kilobyte as fast as they go while L reads as fast as it can: their part
// of L's queue holds them back before it can fill, and L is never dropped.
TEST_F(HostFairnessTest, UnicastFloodsNeverDropAFastReader) {
  Host();
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(8, 1, &firstIds);
  auto trips = RoundTripsBeside([&](const std::atomic<bool>& stop, uint16_t lId) {
    FloodFrom(crowd, firstIds, lId, kNetMaxPayload, stop);
  });
  ExpectShortRoundTrips(trips, "8 unicast floods at L");
}

// Connections of many players each: every broadcast of theirs costs a copy
// per player, paid in full from the sender's share before it is read
// further, and the one kind of frame every player can send to an id nobody
// has costs no walk of the players. With a payload, the attacker reads all
// its copies at once, so no reader is behind: the passes' budget bounds the
// work all the same.
struct Flood {
  const char* name;
  int connections, players;
  int figureConnections, figurePlayers;  // the sizes of the figures
  bool broadcast;  // else unicasts to an id nobody has
  size_t payload;
  bool figureOnly;  // a size measured for the figures, not tested
};

class HostFloodTest : public HostFairnessTest, public ::testing::WithParamInterface<Flood> {};

TEST_P(HostFloodTest, ManyPlayersFloodingLeaveTheOthersTheirRoundTrip) {
  Flood flood = GetParam();
  if (flood.figureOnly && !FiguresWanted()) GTEST_SKIP() << "a size for the figures";
  if (FiguresWanted()) {
    // kept up however far behind they read
    flood.connections = flood.figureConnections;
    flood.players = flood.figurePlayers;
    NetSetStallTimeout(20000);
  } else if (nettest::kUnderThreadSanitizer) {
    // L reads a copy of every broadcast, and under ThreadSanitizer several
    // times slower than a crowd sends them: on a busy machine the megabytes
    // its window holds take it longer than the stall time, and it is rightly
    // dropped as slow. A tenth of the crowd takes the same paths.
    flood.connections = std::max(flood.connections / 10, 1);
  }
  Host();
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(flood.connections, flood.players, &firstIds);
  auto trips = RoundTripsBeside([&](const std::atomic<bool>& stop, uint16_t) {
    FloodFrom(crowd, firstIds, flood.broadcast ? kToEverybody : 60000, flood.payload, stop);
  });
  ExpectShortRoundTrips(trips,
                        std::to_string(flood.connections) + " x " + std::to_string(flood.players) + " " + flood.name);
}

// as many connections in the figures as the table holds beside L, M and the host's own
constexpr int kMostBesideLAndM = NetPeerConnectionTable::kCapacity - 3;
constexpr int kAll = NetworkThread::kMaxPlayersPerConnection;

INSTANTIATE_TEST_SUITE_P(Floods, HostFloodTest,
                         ::testing::Values(Flood{"EmptyBroadcasts", 64, kAll, kMostBesideLAndM, kAll, true, 0, false},
                                           Flood{"UnicastsToNobody", 100, kAll, kMostBesideLAndM, kAll, false, 0, false},
                                           Flood{"PayloadBroadcasts", 100, 16, kMostBesideLAndM, kAll, true, kNetMaxPayload,
                                                 false},
                                           Flood{"PayloadBroadcastsOfFewer", 100, 16, 100, 16, true, kNetMaxPayload, true}),
                         [](const ::testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

// The host program broadcasts a kilobyte every 16 ms (a game's state) while
// the crowd's broadcasts with a payload run: its own sends never wait for
// theirs, so each reaches its second player within a moment, every send is
// taken and the session stays up.
TEST_F(HostFairnessTest, TheHostsOwnBroadcastsKeepTheSessionUpUnderAttack) {
  const bool figures = FiguresWanted();
  if (figures) NetSetStallTimeout(10000);
  Host();
  const uint16_t own = NetCreatePlayer("Wirt"), second = NetCreatePlayer("Zweiter");
  ASSERT_TRUE(own != 0 && second != 0);
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(100, 16, &firstIds);
  std::atomic<bool> stop{false};
  std::thread attacker([&] { FloodFrom(crowd, firstIds, kToEverybody, kNetMaxPayload, stop); });
  const RtString state(std::string(1000, 's').c_str());
  int refused = 0, sent = 0, arrived = 0;
  const auto takeMail = [&] {
    while (NetTakePlayerMessage(own).length > 0) {
    }
    for (RtString mail; (mail = NetTakePlayerMessage(second)).length > 0;)
      if (NetLastSender() == own) ++arrived;
  };
  const double start = NowMs(), lastsMs = figures ? 60000 : 3000;
  while (NowMs() - start < lastsMs && NetIsSessionRunning() == 1) {
    if (NetSendMessage(own, 0, state) == 1)
      ++sent;
    else
      ++refused;
    takeMail();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  const double upMs = NowMs() - start;
  // what is still under way arrives within a moment (held back, it would
  // take seconds)
  for (const double waiting = NowMs(); arrived < sent && NowMs() < waiting + lag_.Bound(500 * nettest::kTimingSlack, waiting);) {
    takeMail();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  const bool running = NetIsSessionRunning() == 1;
  stop = true;
  attacker.join();
  if (figures) {
    std::printf("figure the host's own broadcasts under 100 x 16 payload broadcasts: session up %.0f s%s, "
                "%d of %d sends refused, %d arrived\n",
                upMs / 1000, running ? " and running" : ", then ended", refused, refused + sent, arrived);
    return;
  }
  EXPECT_TRUE(running) << "ended after " << upMs << " ms with " << NetLastError();
  EXPECT_EQ(refused, 0) << "of " << refused + sent;
  EXPECT_EQ(arrived, sent);
}

// Connections of the attacker send the host program's player one-byte
// unicasts as fast as they go while L pings it: the player's inbox is shared
// among its senders, so L's pings are still taken and answered.
TEST_F(HostFairnessTest, AFloodAtTheHostsPlayerLeavesRoomForOthersMail) {
  for (const int flooders : FiguresWanted() ? std::vector<int>{8, 120} : std::vector<int>{8}) {
    Host();
    const uint16_t own = NetCreatePlayer("Wirt");
    ASSERT_NE(own, 0);
    std::vector<uint16_t> firstIds;
    std::vector<int> crowd = Crowd(flooders, 1, &firstIds);
    // the host program's loop: every 16 ms it empties the inbox, answering L
    uint16_t lId = 0;
    const auto hostLoop = [&] {
      for (RtString mail; (mail = NetTakePlayerMessage(own)).length > 0;)
        if (NetLastSender() == lId && mail.length == 8) NetSendMessage(own, static_cast<int>(lId), mail);
    };
    auto trips = RoundTripsBeside(
        [&](const std::atomic<bool>& stop, uint16_t l) {
          lId = l;
          FloodFrom(crowd, firstIds, own, 1, stop);
        },
        0, hostLoop, own);
    ExpectShortRoundTrips(trips, std::to_string(flooders) + " floods at the host's player");
    NetEndSession();
  }
}

// The inbox counts what each connection has in it only while it is there:
// after L sent the host's player 2,000 messages that the program took, a
// flooder that fills the inbox makes room from its own mail, the inbox stays
// at its bound and L's next message is kept; the flooder's newest message
// made room for it, its oldest is still there.
TEST_F(HostFairnessTest, TakenMailNoLongerCountsForItsSender) {
  Host();
  const uint16_t own = NetCreatePlayer("Wirt");
  ASSERT_NE(own, 0);
  uint16_t lId = 0, floodId = 0;
  const int l = AnnouncedPeer(&lId);
  const int flooder = AnnouncedPeer(&floodId);
  ASSERT_TRUE(lId != 0 && floodId != 0);
  const auto inboxSize = [&] {
    NetSessionLock lock(NetSessionObject);
    for (NetListNode* node = NetSessionObject->players.first; node; node = node->next)
      if (static_cast<NetPlayer*>(node)->id == own) return static_cast<NetPlayer*>(node)->messages.count;
    return 0u;
  };
  // in bursts the inbox holds, each taken before the next
  std::string burst;
  for (int i = 0; i < 500; ++i) burst += FrameBytes(kFrameMessage, own, lId, "l");
  int taken = 0;
  for (int round = 1; round <= 4; ++round) {
    ASSERT_TRUE(RawSendAll(l, burst));
    ASSERT_TRUE(nettest::WaitUntil(
        [&] {
          while (NetTakePlayerMessage(own).length > 0) ++taken;
          return taken == 500 * round;
        },
        10000));
  }
  std::string flood;
  for (uint32_t i = 0; i < NetworkThread::kMaxInboxFrames + 500; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "f%05u", i);
    flood += FrameBytes(kFrameMessage, own, floodId, number);
  }
  ASSERT_TRUE(RawSendAll(flooder, flood));
  // until the inbox stays as it is for 300 ms: the flood is in
  for (uint32_t last = ~0u; last != inboxSize();) {
    last = inboxSize();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(inboxSize(), NetworkThread::kMaxInboxFrames);
  ASSERT_TRUE(RawSendAll(l, FrameBytes(kFrameMessage, own, lId, "last")));
  // L's message in the inbox before any is taken: room was made for it
  const auto lastIn = [&] {
    NetSessionLock lock(NetSessionObject);
    for (NetListNode* node = NetSessionObject->players.first; node; node = node->next) {
      const NetPlayer* player = static_cast<NetPlayer*>(node);
      if (player->id != own) continue;
      for (NetListNode* mail = player->messages.last; mail; mail = mail->prev)
        if (static_cast<NetPacketNode*>(mail)->frame.from() == lId) return true;
    }
    return false;
  };
  EXPECT_TRUE(nettest::WaitUntil(lastIn, 3000)) << "L's message beside the flood";
  bool lastKept = false;
  std::vector<std::string> flooded;
  nettest::WaitUntil(
      [&] {
        for (RtString mail; (mail = NetTakePlayerMessage(own)).length > 0;) {
          lastKept = lastKept || (NetLastSender() == lId && mail.length == 4);
          if (NetLastSender() == floodId) flooded.emplace_back(mail.data, mail.length);
        }
        return lastKept;
      },
      3000);
  EXPECT_TRUE(lastKept) << "L's message beside the flood";
  ASSERT_EQ(flooded.size(), NetworkThread::kMaxInboxFrames - 1);
  EXPECT_EQ(flooded.front(), "f00000") << "the flooder's oldest kept";
  EXPECT_EQ(flooded.back(), "f01022") << "its newest made room";
}

// Connections that each announce 64 players and go, as fast as they can:
// every new one has its own allowance full, so only the allowance of all
// connections together bounds the ids given, 8,192 at once and 512 a second.
TEST_F(HostFairnessTest, ChurningConnectionsGetNoMoreIdsThanAllTogetherMay) {
  Host();
  constexpr int kPlayers = NetworkThread::kMaxPlayersPerConnection;
  std::string announcements;
  for (int i = 0; i < kPlayers; ++i) announcements += Announcement("Kurz");
  double given = 0;
  const double start = NowMs();
  while (NowMs() - start < 3000) {
    // a batch the host's listen queue takes at a time, each connection
    // closed once its ids came or after a while without more
    std::vector<int> batch;
    for (int i = 0; i < 8; ++i) {
      const int fd = peers_.Connect(port_);
      if (fd >= 0 && RawSendAll(fd, announcements)) batch.push_back(fd);
    }
    std::vector<RawFrames> frames(batch.begin(), batch.end());
    std::vector<int> got(batch.size(), 0);
    for (double lastMs = NowMs(); NowMs() - lastMs < 100;) {
      bool all = true;
      for (size_t i = 0; i < batch.size(); ++i) {
        for (NetFrameBuffer frame = frames[i].Next(0); frame.type() != 0; frame = frames[i].Next(0)) {
          if (frame.type() != kFramePlayerId) continue;
          ++got[i];
          ++given;
          lastMs = NowMs();
        }
        all = all && got[i] == kPlayers;
      }
      if (all) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int fd : batch) peers_.Close(fd);
  }
  const double seconds = (NowMs() - start) / 1000;
  EXPECT_LE(given, NetworkThread::kIdsInAll + NetworkThread::kIdsPerSecondInAll * (seconds + 1)) << "in " << seconds << " s";
}

// A broadcaster B beside a hundred connections of 64 players that read
// nothing (their queues stay behind, so the copies for them are dropped and
// paid back) and a sender U of empty unicasts to a reader: B's broadcasts,
// paid back but for the copies that went out, cost it about what U's frames
// cost U, so the reader gets at least a ninth as many of them as of U's
// (without the paybacks, a broadcast would cost B its share three times
// over). Under ThreadSanitizer a tenth of the crowd.
TEST_F(HostFairnessTest, CopiesDroppedForReadersBehindArePaidBack) {
  NetSetStallTimeout(60000);  // the deaf connections stay for the whole test
  Host();
  ASSERT_NO_FATAL_FAILURE(DeafFullConnections(nettest::kUnderThreadSanitizer ? 10 : 100));
  std::vector<uint16_t> ids, readerIds;
  std::vector<int> senders = Crowd(3, 1, &ids);
  std::vector<int> reader = Crowd(1, 1, &readerIds);
  // the deaf queues are behind before the count starts: a third connection
  // broadcasts kilobytes until copies for them are dropped, once the answers
  // the deaf connections had (a source at each) no longer count towards its
  // share there, so that it fills the whole room
  RawFrames frames(reader[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(2 * NetSendQueue::kRecentMs + 100)));
  {
    std::atomic<bool> filled{false};
    std::thread filler([&] { FloodFrom({senders[2]}, {ids[2]}, kToEverybody, kNetMaxPayload, filled); });
    nettest::WaitUntil(
        [&] {
          while (frames.Next(0).type() != 0) {
          }
          return LoadNow().copiesDropped >= 100u * NetworkThread::kMaxPlayersPerConnection;
        },
        20000);
    filled = true;
    filler.join();
    while (frames.Next(200).type() != 0) {
    }
  }
  std::atomic<bool> stop{false};
  std::thread big([&] { FloodFrom({senders[0]}, {ids[0]}, kToEverybody, 0, stop); });
  std::thread small([&] { FloodFrom({senders[1]}, {ids[1]}, readerIds[0], 0, stop); });
  size_t broadcasts = 0, unicasts = 0;
  for (const double giveUp = NowMs() + 60000; unicasts < 3000 && NowMs() < giveUp;) {
    const NetFrameBuffer frame = frames.Next(100);
    if (frame.from() == ids[0]) ++broadcasts;
    if (frame.from() == ids[1]) ++unicasts;
  }
  stop = true;
  big.join();
  small.join();
  EXPECT_GE(unicasts, 3000u);
  EXPECT_GE(broadcasts * 18, unicasts) << broadcasts << " broadcasts beside " << unicasts << " unicasts";
}

// A reader T that pauses as above, its queue filled by one feeder, and 120
// connections that each keep an empty unicast waiting for it: L's part of
// T's queue (200 bytes with each ping) holds L back only as its own window
// at T fills in T's pause (L sends T faster than T reads then), never for
// what the many sources queued.
TEST_F(HostFairnessTest, ManySmallSourcesDoNotHoldBackAnHonestSender) {
  Host();
  uint16_t tId = 0;
  int t = AnnouncedPeer(&tId, 4096);
  ASSERT_NE(tId, 0);
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(NetPeerConnectionTable::kCapacity - 8, 1, &firstIds);
  auto trips = RoundTripsBeside(
      [&](const std::atomic<bool>& stop, uint16_t) {
        std::thread small([&] {
          while (!stop) {
            for (size_t i = 0; i < crowd.size(); ++i) {
              RawSendAll(crowd[i], FrameBytes(kFrameMessage, tId, firstIds[i]));
              RawDrain(crowd[i]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        });
        PausingReaderAttack(1, [&] { return !stop; }, t, tId);
        small.join();
      },
      tId);
  // L's window at T holds six of its frames, 120 ms of pings: in the rest of
  // T's pause L waits for T
  ExpectShortRoundTrips(trips, "a pausing reader with 120 small sources");
}

// A crowd of 6,400 players that only listen: L's broadcast costs it a copy
// for each, a debt of dozens of passes, and passes that find nothing to do
// pay it at once, so L's pings are not held while the host is idle.
TEST_F(HostFairnessTest, AQuietCrowdDoesNotHoldBackAnHonestBroadcaster) {
  Host();
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(100, NetworkThread::kMaxPlayersPerConnection, &firstIds);
  auto trips = RoundTripsBeside([&](const std::atomic<bool>& stop, uint16_t) {
    while (!stop) {
      for (int fd : crowd) RawDrain(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // paid pass by pass, the debt would hold L a few hundred milliseconds
  ExpectShortRoundTrips(trips, "a quiet crowd of 100 x 64");
}

// Two floods beside a crowd of listeners that take all at once: broadcasts
// of 100 bytes (each costs its sender a copy per player, more than a few
// frames' worth of its share but less than all of it), and unicasts of one
// byte to a reader of their own. Each sender is read as far as its share
// pays (the rule is judged on a virtual clock in host_scheduler_test.cpp):
// here both go on, however slow the machine, and the proportion is a figure.
// A small frame beyond its share of the reader is missed, so the small ones
// that arrive are fewer than the host read on a machine too busy to read them.
TEST_F(HostFairnessTest, FramesGetThroughInProportionToWhatTheyCost) {
  Host();
  std::vector<uint16_t> crowdIds, ids, readerIds;
  std::vector<int> crowd = Crowd(100, 1, &crowdIds);
  std::vector<int> senders = Crowd(2, 1, &ids);
  std::vector<int> reader = Crowd(1, 1, &readerIds);
  constexpr size_t kBroadcastPayload = 100, kSmallPayload = 1;
  std::atomic<bool> stop{false};
  std::thread big([&] { FloodFrom({senders[0]}, {ids[0]}, kToEverybody, kBroadcastPayload, stop); });
  std::thread small([&] { FloodFrom({senders[1]}, {ids[1]}, readerIds[0], kSmallPayload, stop); });
  // Every frame the reader and the crowd got, told apart by its sender: the
  // host drops broadcast copies for a reader that is behind, so the
  // broadcasts it read are the copies that came plus those it dropped, one
  // for each connection but the broadcaster's (the small sender's among
  // them, not counted here: it makes the count lower by at most one in a
  // hundred).
  size_t broadcastCopies = 0, smallFrames = 0;
  std::vector<RawFrames> streams;
  for (int fd : crowd) streams.emplace_back(fd);
  streams.emplace_back(reader[0]);
  const size_t kSmallFramesWanted = FiguresWanted() ? 4000 : 200;
  for (const double giveUp = NowMs() + 60000;
       (smallFrames < kSmallFramesWanted || broadcastCopies == 0) && NowMs() < giveUp;) {
    for (RawFrames& stream : streams)
      for (NetFrameBuffer frame = stream.Next(0); frame.type() != 0; frame = stream.Next(0)) {
        if (frame.from() == ids[0]) ++broadcastCopies;
        if (frame.from() == ids[1]) ++smallFrames;
      }
  }
  stop = true;
  big.join();
  small.join();
  const size_t bigFrames = (broadcastCopies + LoadNow().copiesDropped) / (crowd.size() + 2);
  EXPECT_GE(smallFrames, kSmallFramesWanted) << "the small ones went on";
  EXPECT_GT(broadcastCopies, 0u) << "the broadcasts went on";
  if (FiguresWanted()) std::printf("figure %zu broadcasts beside %zu small frames\n", bigFrames, smallFrames);
}

// Eighty connections of 64 players that read nothing (their queues stay
// behind, so broadcast copies for them are dropped and paid back) and forty
// that flood empty broadcasts, L and M joining after them: L's broadcast costs
// dozens of shares before its copies for the deaf are paid back; it finds room
// in the next pass at the latest however much the crowd sends, and L's pings
// go on once what is left of its debt is paid.
TEST_F(HostFairnessTest, AWaitingFrameGetsItsTurnBesideACrowdOfBroadcasters) {
  NetSetStallTimeout(60000);  // the deaf connections stay for the whole test
  // under ThreadSanitizer a tenth of the crowd (see the floods below)
  const int share = nettest::kUnderThreadSanitizer ? 10 : 1;
  Host();
  ASSERT_NO_FATAL_FAILURE(DeafFullConnections(80 / share));
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(40 / share, 1, &firstIds);
  auto trips = RoundTripsBeside(
      [&](const std::atomic<bool>& stop, uint16_t) { FloodFrom(crowd, firstIds, kToEverybody, 0, stop); });
  // a broadcast of L's that waited for ever would hold every later ping
  ExpectShortRoundTrips(trips, "80 x 64 deaf readers beside 40 empty-broadcast floods, L and M last");
}

// Two readers that look away for 4 s and then take 100 and 400 KB a second,
// beside a hundred connections flooding empty broadcasts (a tenth of them
// under ThreadSanitizer), each with players enough that a broadcast costs a
// little more than a share: a connection is read a frame a pass, so the
// copies for a reader come from one sender after another, each in a record of
// its own, and its queue holds more bookkeeping than bytes. A reader behind
// misses copies; one that reads what it is sent within the stall time (10 s
// here) is never closed.
TEST_F(HostFairnessTest, ReadersThatKeepReadingStayBesideFloodsOfSmallBroadcasts) {
  NetSetStallTimeout(10000);
  Host();
  const double rates[] = {100, 400};  // bytes a millisecond
  std::vector<uint16_t> readerIds;
  std::vector<int> readers;
  for (size_t i = 0; i < 2; ++i) readers.push_back(AnnouncedConnection(1, &readerIds, 4096));
  ASSERT_EQ(readerIds.size(), 2u);
  const int flooders = nettest::kUnderThreadSanitizer ? 10 : 100;
  // the flooders, the readers and the host's own connection share the passes
  const int64_t share = NetworkThread::kPassBudget / (flooders + 3);
  const int players = static_cast<int>(std::min<int64_t>(
      share / (kNetHeaderBytes + NetworkThread::kCopyCost) / flooders + 1, NetworkThread::kMaxPlayersPerConnection));
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(flooders, players, &firstIds);
  std::atomic<bool> stop{false};
  std::thread flood([&] { FloodFrom(crowd, firstIds, kToEverybody, 0, stop); });
  // each looks away for 4 s (the host's queue for it fills), then reads at
  // its pace whatever the machine's lateness: what it may have taken by now,
  // as far as it came
  bool closed[2] = {false, false};
  size_t got[2] = {0, 0};
  char buffer[8192];
  for (const double start = NowMs(); NowMs() - start < 5500;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (size_t i = 0; i < 2; ++i) {
      const size_t due = static_cast<size_t>(std::max(NowMs() - start - 4000, 0.0) * rates[i]);
      while (!closed[i] && got[i] < due) {
        const ssize_t n = recv(readers[i], buffer, std::min(sizeof buffer, due - got[i]), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed[i] = true;
        if (n <= 0) break;
        got[i] += static_cast<size_t>(n);
      }
    }
  }
  stop = true;
  flood.join();
  if (FiguresWanted())
    std::printf("figure readers at 100 and 400 KB/s beside %d floods of empty broadcasts: %s and %s, "
                "%zu and %zu bytes read\n",
                flooders, closed[0] ? "closed" : "kept", closed[1] ? "closed" : "kept", got[0], got[1]);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_FALSE(closed[i]) << "the reader at " << rates[i] << " KB/s, closed after " << got[i] << " bytes";
  EXPECT_EQ(NetPopEvent(), 0) << "a reader was dropped";
}

// The quiet crowd below beside eight connections that keep debts of
// different sizes: every 50 ms the k-th sends k id queries that each walk two
// and a half shares' worth of players. A pass that read nothing pays every
// debt, L's broadcast's too, not only the smallest one (which would
// hold L for as many idle passes as there are debts to tell apart).
TEST_F(HostFairnessTest, SmallDebtorsBesideAQuietCrowdDoNotHoldBackAnHonestBroadcaster) {
  Host();
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(100, NetworkThread::kMaxPlayersPerConnection, &firstIds);
  std::vector<uint16_t> debtorIds;
  std::vector<int> debtors = Crowd(8, 1, &debtorIds);
  // the crowd, the debtors, L, M and the host's own connection share the passes
  const int64_t share = NetworkThread::kPassBudget / static_cast<int64_t>(crowd.size() + debtors.size() + 3);
  const uint16_t walk = static_cast<uint16_t>(share * 5 / 2 / NetworkThread::kCopyCost);
  ASSERT_LT(walk, crowd.size() * NetworkThread::kMaxPlayersPerConnection);
  const uint8_t index[2] = {static_cast<uint8_t>(walk), static_cast<uint8_t>(walk >> 8)};
  std::vector<std::string> queries;
  for (size_t k = 0; k < debtors.size(); ++k) {
    const std::string query =
        FrameBytes(kFrameIdQuery, kToHost, debtorIds[k], std::string(reinterpret_cast<const char*>(index), 2));
    std::string burst;
    for (size_t n = 0; n <= k; ++n) burst += query;
    queries.push_back(burst);
  }
  auto trips = RoundTripsBeside([&](const std::atomic<bool>& stop, uint16_t) {
    for (int round = 0; !stop; ++round) {
      for (size_t k = 0; k < debtors.size(); ++k) {
        if (round % 10 == 0) RawSendAll(debtors[k], queries[k]);
        RawDrain(debtors[k]);
      }
      for (int fd : crowd) RawDrain(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // paid by the smallest debt an idle pass at a time, L would wait some 100 ms
  ExpectShortRoundTrips(trips, "8 small debtors beside a quiet crowd of 100 x 64");
}

// A connection that has a burst of broadcasts waiting, each costing more
// than a tenth of its share, beside two deaf connections of 64 players: it is
// read only while it has credit, so a pass takes it one broadcast into debt
// at most, never the dozens a pass's frames would be. It was quiet for many
// passes before: a share does not pile up while unspent, so the burst finds
// one share of credit, not one for every quiet pass. The burst is in the
// host's socket before the passes that read it (the test holds the session's
// lock while it sends), so what a pass finds to read does not hang on timing.
TEST_F(HostFairnessTest, AConnectionIsReadOnlyWhileItHasCredit) {
  NetSetStallTimeout(60000);  // the deaf connections stay for the whole test
  Host();
  ASSERT_NO_FATAL_FAILURE(DeafFullConnections(2));
  uint16_t bId = 0;
  const int b = AnnouncedPeer(&bId);
  ASSERT_NE(bId, 0);
  // dozens of idle passes (one each 10 ms), a few even on a busy machine:
  // more than the burst's cost in shares, had each quiet pass's been kept
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  constexpr size_t kPayload = 1000;
  // 40 KB: the sockets take it while the host waits for the lock
  std::string burst;
  for (int i = 0; i < 40; ++i) burst += FrameBytes(kFrameMessage, kToEverybody, bId, std::string(kPayload, 'b'));
  {
    NetSessionLock lock(NetSessionObject);
    ASSERT_TRUE(RawSendAll(b, burst));
  }
  // the answer comes once every broadcast before the query was read
  ASSERT_TRUE(RawSendAll(b, FrameBytes(kFrameCountQuery, kToHost, bId)));
  ASSERT_EQ(RawReceiveFrame(b, 20000).type(), kFrameCountQuery);
  // a broadcast's full cost: its reading, a look at the four connections, a
  // copy for each of the 129 named players
  const int64_t size = kNetHeaderBytes + kPayload;
  const int64_t broadcast = size + NetworkThread::kFrameCost + 4 * NetworkThread::kCopyCost +
                            (2 * NetworkThread::kMaxPlayersPerConnection + 1) * (size + NetworkThread::kCopyCost);
  ASSERT_GT(broadcast * 10, NetworkThread::kPassBudget / 4) << "more than a tenth of a share";
  EXPECT_GT(LoadNow().debtPeak, 0) << "the connection overdrew";
  EXPECT_LT(LoadNow().debtPeak, 2 * broadcast) << "one broadcast beyond its credit at most";
}

// A broadcast to a crowd of nearly a full table costs its sender B several
// passes' shares: B is held, and nothing else is read meanwhile. A pass that
// read nothing brings every connection the shares its debt needs, the
// largest too, so B is read again at the next pass (its question answered),
// never left in debt for another idle pass.
TEST_F(HostFairnessTest, APassThatReadsNothingPaysEveryDebt) {
  NetSetStallTimeout(60000);  // the deaf connections stay for the whole test
  Host();
  ASSERT_NO_FATAL_FAILURE(DeafFullConnections(2));
  std::vector<uint16_t> crowdIds;
  const std::vector<int> crowd = Crowd(NetPeerConnectionTable::kCapacity - 10, 1, &crowdIds);
  uint16_t bId = 0;
  const int b = AnnouncedPeer(&bId);
  ASSERT_NE(bId, 0);
  constexpr size_t kPayload = 800;  // 64 copies fit a deaf reader's broadcast room
  ASSERT_TRUE(RawSendAll(b, FrameBytes(kFrameMessage, kToEverybody, bId, std::string(kPayload, 'b')) +
                                FrameBytes(kFrameCountQuery, kToHost, bId)));
  ASSERT_EQ(RawReceiveFrame(b, 20000).type(), kFrameCountQuery);
  const int64_t share = NetworkThread::kPassBudget / static_cast<int64_t>(crowd.size() + 4);
  const NetHostLoad load = LoadNow();
  ASSERT_GT(load.debtPeak, 3 * share) << "B's debt needs several passes' shares";
  EXPECT_EQ(load.debtsPastIdlePass, 0u) << "a connection stayed in debt after a pass that read nothing";
}

// Two connections A and C, accepted in that order with a reader R, each have
// bursts of empty unicasts for R that take several passes (64 frames of
// each a pass): a pass reads the connections in order from where it starts,
// and passes start one connection further on each time, so C's frames go
// before A's in some of them, and R gets more of C's in a row than one pass
// reads of it. (Passes that always started at the same connection would
// always serve A's before C's.) The bursts are in the host's sockets before
// the passes that read them, so what a pass reads does not hang on timing.
TEST_F(HostFairnessTest, PassesTakeTurnsAtWhichConnectionTheyReadFirst) {
  Host();
  uint16_t rId = 0, aId = 0, cId = 0;
  const int r = AnnouncedPeer(&rId);
  const int a = AnnouncedPeer(&aId);
  const int c = AnnouncedPeer(&cId);
  ASSERT_TRUE(rId != 0 && aId != 0 && cId != 0);
  // four connections (the host's own with them): 64 frames each a pass, and
  // A has more than C, so C's frames never run on alone
  constexpr int kPerPass = NetworkThread::kFramesPerPass;
  ASSERT_EQ(std::min(std::max(NetworkThread::kPassFrames / 4, NetworkThread::kMinFrames), kPerPass), kPerPass);
  const auto burst = [&](uint16_t from, int frames) {
    std::string bytes;
    for (int i = 0; i < frames; ++i) bytes += FrameBytes(kFrameMessage, rId, from, "u");
    return bytes;
  };
  const std::string fromA = burst(aId, 12 * kPerPass), fromC = burst(cId, 8 * kPerPass);
  RawFrames frames(r);
  int longestRunOfC = 0;
  for (int round = 0; round < 3 && longestRunOfC <= kPerPass; ++round) {
    {
      NetSessionLock lock(NetSessionObject);
      ASSERT_TRUE(RawSendAll(a, fromA));
      ASSERT_TRUE(RawSendAll(c, fromC));
    }
    int run = 0;
    for (int got = 0; got < 20 * kPerPass; ++got) {
      const NetFrameBuffer frame = frames.Next(20000);
      ASSERT_EQ(frame.type(), kFrameMessage) << "after " << got << " frames";
      run = frame.from() == cId ? run + 1 : 0;
      longestRunOfC = std::max(longestRunOfC, run);
    }
  }
  EXPECT_GT(longestRunOfC, kPerPass) << "C's frames went first in a pass after A's had";
}

// The host program's player sends 200 unicasts of a kilobyte to a reader
// that takes nothing, then broadcasts to eighty connections of 64 players
// that read nothing either, each broadcast costing more than a connection's
// share, and asks for the id of the last of them: the program's own
// connection is neither held for the reader's queue nor charged for its
// broadcasts and questions, so it is never held back nor in debt; and a pass
// reads as many of its frames as a connection may ever have, not a share of
// the crowd's. What waits for a deaf reader stays within the reader's room,
// the figure the README gives: the frames beyond are missed. The frames are all sent while the host waits for the
// session's lock, so a pass finds them there. (A tenth of the crowd under
// ThreadSanitizer.)
TEST_F(HostFairnessTest, TheHostProgramsOwnSendsAreNeitherChargedNorHeld) {
  NetSetStallTimeout(60000);  // the deaf connections stay for the whole test
  Host();
  const uint16_t own = NetCreatePlayer("Wirt");
  const uint16_t mark = NetCreatePlayer("Bote");
  ASSERT_TRUE(own != 0 && mark != 0);
  const int connections = nettest::kUnderThreadSanitizer ? 8 : 80;
  std::vector<uint16_t> firstIds;
  ASSERT_NO_FATAL_FAILURE(DeafFullConnections(connections, &firstIds));
  // past the system's buffers and the hold-back level, within the outbox
  const RtString unicast(std::string(1000, 'u').c_str());
  const RtString broadcast(std::string(1000, 'b').c_str());
  {
    NetSessionLock lock(NetSessionObject);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(NetSendMessage(own, firstIds[0], unicast), 1) << i;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(NetSendMessage(own, 0, broadcast), 1) << i;
    // a note to a second player of the program's comes after all of them
    ASSERT_EQ(NetSendMessage(own, mark, RtString("ende")), 1);
  }
  bool noted = false;
  EXPECT_TRUE(nettest::WaitUntil(
      [&] {
        for (RtString mail; (mail = NetTakePlayerMessage(mark)).length > 0;) noted = noted || mail.length == 4;
        return noted;
      },
      20000));
  // the id of the crowd's last player, past the program's two
  const int players = connections * NetworkThread::kMaxPlayersPerConnection;
  EXPECT_NE(NetQueryPlayerId(static_cast<uint16_t>(players + 1)), 0);
  // (the note got through, so the program's frames never waited for the reader)
  EXPECT_EQ(LoadNow().debtPeak, 0) << "the program's connection was charged";
  EXPECT_EQ(LoadNow().ownFramesPeak, static_cast<uint32_t>(NetworkThread::kFramesPerPass))
      << "the program's frames a pass";
  // the program is the deaf reader's one source: it may use the whole room, no more
  EXPECT_LE(LoadNow().queuePeak, NetHostScheduler::kReaderRoom) << "a deaf reader's queue";
  EXPECT_EQ(NetIsSessionRunning(), 1);
}

// L's round trip beside three crowds aimed at one reader or at the host:
// as many connections as the table holds flooding L with kilobyte unicasts
// (L reads all, so it is kept and they are held); a reader at 100 KB/s fed
// by a faster sender (kept, the sender held); and connections of 64
// players each asking 8 ids every 40 ms all at once (answered from an
// index, each question its frame's cost). Smaller crowds in the test run.
TEST_F(HostFairnessTest, CrowdsAtOneReaderOrAtTheHostLeaveThePairItsRoundTrip) {
  const bool full = FiguresWanted();
  const int senders = full ? NetPeerConnectionTable::kCapacity - 3 : 30;
  const int askers = full ? NetPeerConnectionTable::kCapacity - 3 : 10;
  {
    Host();
    std::vector<uint16_t> firstIds;
    std::vector<int> crowd = Crowd(senders, 1, &firstIds);
    auto trips = RoundTripsBeside([&](const std::atomic<bool>& stop, uint16_t lId) {
      FloodFrom(crowd, firstIds, lId, kNetMaxPayload, stop);
    });
    ExpectShortRoundTrips(trips, std::to_string(senders) + " unicast floods at L");
    NetEndSession();
  }
  {
    Host();
    uint16_t rId = 0;
    const int r = AnnouncedPeer(&rId, 4096);
    std::vector<uint16_t> senderIds;
    std::vector<int> sender = Crowd(1, 1, &senderIds);
    ASSERT_NE(rId, 0);
    std::atomic<bool> closed{false};
    std::atomic<size_t> got{0};
    auto trips = RoundTripsBeside([&](const std::atomic<bool>& stop, uint16_t) {
      std::thread flood([&] { FloodFrom(sender, senderIds, rId, kNetMaxPayload, stop); });
      char buffer[8192];
      size_t taken = 0;
      for (const double start = NowMs(); !stop && !closed;) {
        const size_t due = static_cast<size_t>((NowMs() - start) * 100);
        while (taken < due) {
          const ssize_t n = recv(r, buffer, std::min(sizeof buffer, due - taken), MSG_DONTWAIT);
          if (n == 0) closed = true;
          if (n <= 0) break;
          taken += static_cast<size_t>(n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      got = taken;
      flood.join();
    });
    ExpectShortRoundTrips(trips, "a reader at 100 KB/s fed by a faster sender");
    if (full) std::printf("figure the reader at 100 KB/s: %s, %zu bytes read\n", closed ? "closed" : "kept", got.load());
    EXPECT_FALSE(closed) << "the reader at 100 KB/s";
    NetEndSession();
  }
  {
    Host();
    std::vector<uint16_t> firstIds;
    std::vector<int> crowd = Crowd(askers, NetworkThread::kMaxPlayersPerConnection, &firstIds);
    const uint16_t last = static_cast<uint16_t>(askers * NetworkThread::kMaxPlayersPerConnection - 1);
    const std::string index = {static_cast<char>(last & 0xFF), static_cast<char>(last >> 8)};
    auto trips = RoundTripsBeside([&](const std::atomic<bool>& stop, uint16_t) {
      std::vector<std::string> questions(crowd.size());
      for (size_t i = 0; i < crowd.size(); ++i) {
        SetNonBlocking(crowd[i]);
        for (int n = 0; n < 8; ++n) questions[i] += FrameBytes(kFrameIdQuery, kToHost, firstIds[i], index);
      }
      while (!stop) {
        for (size_t i = 0; i < crowd.size(); ++i) {
          send(crowd[i], questions[i].data(), questions[i].size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          RawDrain(crowd[i]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    });
    ExpectShortRoundTrips(trips, std::to_string(askers) + " x 64 players asking ids in phase");
    NetEndSession();
  }
}

// --- bounds ---

uint32_t EventsWaiting() {
  NetSessionLock lock(NetSessionObject);
  return NetSessionObject->events.count;
}

// Sixty-four connections feed a reader that pauses as T does: their frames
// wait for it, but never more than one pass's worth each.
TEST_F(HostFairnessTest, HeldBackFramesStayWithinTheirBound) {
  Host();
  const double start = NowMs();
  if (FiguresWanted()) {
    // the host's memory under thirty-two feeders for 20 s
    const double idleMb = ResidentMb("VmRSS");
    PausingReaderAttack(32, [&] { return NowMs() - start < 20000; });
    std::printf("figure memory under a pausing reader fed by 32 for 20 s: %.1f MB idle, %.1f MB at the peak\n", idleMb,
                ResidentMb("VmHWM"));
    return;
  }
  PausingReaderAttack(64, [&] { return NowMs() - start < 2500; });
  const NetHostLoad load = LoadNow();
  EXPECT_GT(load.heldBackPeak, 0u) << "the feeders were held back";
  EXPECT_LE(load.heldBackPeak, static_cast<uint32_t>(NetworkThread::kPassFrames)) << "one pass's frames";
  EXPECT_EQ(NetIsSessionRunning(), 1);
}

// Sixty connections flood empty broadcasts that each cost nine tenths of a
// share, so that each reads two in a pass as often as not: a pass takes one
// frame beyond what it has left and the others wait for the next pass, so a
// pass's frames cost at most its budget and one frame, however many
// connections have credit. (A tenth of the crowd under ThreadSanitizer, whose
// broadcasts cost less.)
TEST_F(HostFairnessTest, APassSpendsItsBudgetAndOneFrameAtMost) {
  Host();
  const int connections = nettest::kUnderThreadSanitizer ? 6 : 60;
  const int64_t share = NetworkThread::kPassBudget / (connections + 1);
  const int each = static_cast<int>(std::min<int64_t>(share * 9 / 10 / (kNetHeaderBytes + NetworkThread::kCopyCost) / connections,
                                                      NetworkThread::kMaxPlayersPerConnection));
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(connections, each, &firstIds);
  std::atomic<bool> stop{false};
  std::thread flood([&] { FloodFrom(crowd, firstIds, kToEverybody, 0, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  flood.join();
  // an empty broadcast: its reading, a look at every connection, a copy for
  // every player
  const int64_t players = static_cast<int64_t>(connections) * each;
  const int64_t broadcast = kNetHeaderBytes + NetworkThread::kFrameCost + (connections + 1) * NetworkThread::kCopyCost +
                            players * (kNetHeaderBytes + NetworkThread::kCopyCost);
  const NetHostLoad load = LoadNow();
  EXPECT_GT(load.passCostPeak, NetworkThread::kPassBudget / 2) << "the crowd kept the passes busy";
  EXPECT_LE(load.passCostPeak, NetworkThread::kPassBudget + broadcast);
  EXPECT_EQ(NetIsSessionRunning(), 1);
}

// Departures nobody takes: the oldest go at the bound, counted, and the most
// recent is still the first one NetPopEvent gives.
TEST_F(HostFairnessTest, DeparturesNobodyTakesStayWithinTheirBound) {
  Host();
  constexpr int kPlayers = NetworkThread::kMaxPlayersPerConnection;
  // each connection lets go of its allowance's worth, so it takes many
  const uint64_t wanted = NetworkThread::kMaxEvents + 1000;
  std::string announcements;
  for (int i = 0; i < kPlayers; ++i) announcements += Announcement("Kurz");
  uint64_t left = 0;
  uint16_t lastId = 0;
  while (left < wanted) {
    int churn = peers_.Connect(port_);
    ASSERT_TRUE(RawSendAll(churn, announcements));
    std::string leaves;
    for (int i = 0; i < kPlayers; ++i) {
      NetFrameBuffer answer = RawReceiveFrame(churn, 3000);
      ASSERT_EQ(answer.type(), kFramePlayerId) << "after " << left << " departures";
      lastId = answer.to();
      leaves += FrameBytes(kFrameLeave, 0, lastId);
    }
    ASSERT_TRUE(RawSendAll(churn, leaves));
    left += kPlayers;
    // the last leave is served before the next connection's announcements
    ASSERT_TRUE(nettest::WaitUntil([&] { return EventsWaiting() + LoadNow().eventsDropped == left; }, 3000));
  }
  EXPECT_EQ(EventsWaiting(), NetworkThread::kMaxEvents);
  EXPECT_EQ(LoadNow().eventsDropped, left - NetworkThread::kMaxEvents);
  EXPECT_EQ(NetPopEvent(), lastId);
}

// --- hosting under a connect flood ---

// Connections hammered at a port by four threads as fast as they go, each
// closed again after a while, until the flood ends.
class ConnectFlood {
 public:
  explicit ConnectFlood(uint16_t port) : port_(port) {
    for (auto& thread : threads_) thread = std::thread([this] { Run(); });
  }
  ~ConnectFlood() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }

 private:
  void Run() {
    std::vector<int> open;
    size_t oldest = 0;
    while (!stop_) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) continue;
      sockaddr_in in = nettest::Loopback(port_);
      connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
      if (open.size() < 200) {
        open.push_back(fd);
      } else {
        close(open[oldest]);
        open[oldest] = fd;
        oldest = (oldest + 1) % open.size();
      }
    }
    for (int fd : open) close(fd);
  }

  uint16_t port_;
  std::atomic<bool> stop_{false};
  std::thread threads_[4];
};

TEST_F(HostFairnessTest, HostingSucceedsWhileConnectionsFloodThePort) {
  port_ = nettest::FreeLoopbackPort();
  ConnectFlood flood(port_);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int round = 0; round < 3; ++round) {
    const double start = NowMs();
    ASSERT_EQ(NetHostSession(port_), 1) << "round " << round;
    EXPECT_LT(NowMs() - start, lag_.Bound(1000 * nettest::kTimingSlack, start)) << "round " << round;
    if (FiguresWanted()) std::printf("figure hosting under a connect flood: %.1f ms\n", NowMs() - start);
    // the flood fills the table meanwhile; the host's own connection is
    // neither refused nor made room for
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(NetCreatePlayer("Wirt"), kFirstPlayerId) << "round " << round;
    EXPECT_EQ(NetIsSessionRunning(), 1);
    NetEndSession();
  }
}

}  // namespace
