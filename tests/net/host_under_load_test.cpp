// A host under load from raw peers on loopback keeps serving everybody else:
// broadcasters at full speed, a reader too slow for what it is sent, a
// connection that announces and lets go of players round after round, and a
// crowd of connections that never announce.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/commands.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/platform/clock.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::Announcement;
using nettest::FrameBytes;
using nettest::NowMs;
using nettest::ConnectLoopback;
using nettest::RawFrames;
using nettest::RawReceiveFrame;
using nettest::RawSendAll;

class HostUnderLoadTest : public ::testing::Test {
 protected:
  // stallMs: the session's stall time for this test
  void Host(int stallMs, bool withPlayer = true) {
    NetSetStallTimeout(stallMs);
    port_ = nettest::FreeLoopbackPort();
    ASSERT_EQ(NetHostSession(port_), 1);
    if (withPlayer) {
      hostPlayer_ = NetCreatePlayer("Wirt");
      ASSERT_EQ(hostPlayer_, 101);
    }
  }
  int Connect() { return peers_.Connect(port_); }
  // A raw peer with one announced player; its id in *id (0 when none came).
  int AnnouncedPeer(const char* name, uint16_t* id) {
    int fd = Connect();
    RawSendAll(fd, Announcement(name));
    // read exactly: the peer's later reader must start at the next frame
    NetFrameBuffer answer = RawReceiveFrame(fd, 3000);
    *id = answer.type() == kFramePlayerId ? answer.to() : 0;
    return fd;
  }

  // Sends count announcements on fd, then a join check for checker (0: none);
  // the ids the answers gave, up to the join check's answer.
  static std::vector<uint16_t> AnnounceAndTakeIds(int fd, RawFrames& answers, int count, uint16_t checker) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += Announcement("Kurz");
    if (checker != 0) bytes += FrameBytes(kFrameJoinCheck, 0, checker);
    EXPECT_TRUE(RawSendAll(fd, bytes));
    std::vector<uint16_t> ids;
    for (NetFrameBuffer frame; (frame = answers.Next(3000)).type() == kFramePlayerId;) {
      ids.push_back(frame.to());
      if (checker == 0 && ids.size() == static_cast<size_t>(count)) break;
    }
    return ids;
  }

  nettest::LoopbackOnly loopback_;
  nettest::SessionForTest session_;
  uint16_t port_ = 0;
  uint16_t hostPlayer_ = 0;
  nettest::RawPeers peers_;
  // a peer's wait for the host's answer: bounded for an idle machine,
  // stretched by the lateness this run's threads saw
  nettest::SchedulingLag lag_;
};

// A peer on a thread of its own that asks the host a join check every 100 ms
// and reads everything else it is sent; the longest wait for an answer, each
// wait less what the machine's lateness meanwhile allows (lag.Bound).
class Prober {
 public:
  Prober(int fd, uint16_t id, const nettest::SchedulingLag& lag) : fd_(fd), id_(id), lag_(lag) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Prober() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double longestWaitMs() const { return longestWaitMs_; }
  int answers() const { return answers_; }

 private:
  void Run() {
    RawFrames frames(fd_);
    while (!stop_) {
      const double asked = NowMs();
      if (!RawSendAll(fd_, FrameBytes(kFrameJoinCheck, 0, id_))) break;
      bool answered = false;
      // waits as long as the test runs: an answer that never comes counts
      // as the whole wait, so the bound judges it, not a give-up of its own
      while (!answered && !stop_) {
        NetFrameBuffer frame = frames.Next(50);
        if (frames.closed()) break;
        answered = frame.type() == kFrameJoinCheck && frame.to() == id_;
      }
      const double waited = NowMs() - asked - lag_.Bound(0, asked);
      longestWaitMs_ = std::max(longestWaitMs_.load(), answered || stop_ ? waited : 1e9);
      if (!answered) break;
      ++answers_;
      while (!stop_ && NowMs() - asked < 100) frames.Next(10);
    }
  }

  int fd_;
  uint16_t id_;
  const nettest::SchedulingLag& lag_;
  std::atomic<bool> stop_{false};
  std::atomic<double> longestWaitMs_{0};
  std::atomic<int> answers_{0};
  std::thread thread_;
};

// Checks every 50 ms that the session runs, for at least minMs and then until
// done() holds: a busy machine takes longer to get there, and only a test that
// never gets there gives up, after 30 s. False at the first look that finds
// the session ended.
bool SessionRunsUntil(int minMs, const std::function<bool()>& done) {
  const double start = NowMs();
  while (NowMs() - start < minMs || (!done() && NowMs() - start < 30000)) {
    if (NetIsSessionRunning() != 1) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return NetIsSessionRunning() == 1;
}

// --- overload: broadcasts and slow readers ---

// A peer that broadcasts 1000-byte messages as fast as the host takes them
// and reads what it is sent, on a thread of its own.
class Broadcaster {
 public:
  Broadcaster(int fd, uint16_t id) : fd_(fd) {
    for (int i = 0; i < 16; ++i) batch_ += FrameBytes(kFrameMessage, kToEverybody, id, std::string(1000, 'b'));
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
  }
  ~Broadcaster() {
    stop_ = true;
    thread_.join();
  }
  long long sent() const { return sent_; }

 private:
  void Run() {
    size_t at = 0;
    char scratch[65536];
    while (!stop_) {
      pollfd entry{fd_, POLLIN | POLLOUT, 0};
      if (poll(&entry, 1, 10) <= 0) continue;
      if (entry.revents & (POLLERR | POLLHUP)) return;
      if (entry.revents & POLLIN) {
        if (recv(fd_, scratch, sizeof scratch, 0) == 0) return;
      }
      if (entry.revents & POLLOUT) {
        ssize_t n = send(fd_, batch_.data() + at, batch_.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
          sent_ += n;
          at = (at + static_cast<size_t>(n)) % batch_.size();
        }
      }
    }
  }

  int fd_;
  std::string batch_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> sent_{0};
  std::thread thread_;
};

TEST_F(HostUnderLoadTest, FourBroadcastersLeaveTheSessionAndAFifthPeerServed) {
  Host(1000);
  std::vector<std::unique_ptr<Broadcaster>> broadcasters;
  for (int i = 0; i < 4; ++i) {
    uint16_t id = 0;
    int fd = AnnouncedPeer("Rufer", &id);
    ASSERT_NE(id, 0) << i;
    broadcasters.emplace_back(new Broadcaster(fd, id));
  }
  uint16_t probeId = 0;
  int probe = AnnouncedPeer("F\xFCnfter", &probeId);
  ASSERT_NE(probeId, 0);
  Prober prober(probe, probeId, lag_);
  auto everybodyServed = [&] {
    for (const auto& b : broadcasters)
      if (b->sent() <= 100000) return false;
    return prober.answers() >= 10;
  };
  EXPECT_TRUE(SessionRunsUntil(3000, everybodyServed)) << "the host's own connection must never end the session";
  prober.Stop();
  EXPECT_LT(prober.longestWaitMs(), 1500);
  EXPECT_GE(prober.answers(), 10);
  for (const auto& b : broadcasters) EXPECT_GT(b->sent(), 100000) << "every broadcaster was read";
  // the host's own player is served too: it got broadcasts and its name is known
  EXPECT_GT(NetTakePlayerMessage(hostPlayer_).length, 0u);
  broadcasters.clear();
  EXPECT_EQ(std::string(NetQueryPlayerName(hostPlayer_).c_str()), "Wirt");
}

// A reader that takes about 13 KB/s, below the floor of 32 KB/s, while its
// sender keeps it fed is dropped after a stall time of it (2 s here), and
// nobody else; the test waits for the drop however long a busy machine takes.
TEST_F(HostUnderLoadTest, SlowReaderIsDroppedWhileAThirdPeerIsServed) {
  Host(2000);
  // a receive window of 2 KiB from the start, read 4 KiB every 300 ms
  int slow = peers_.Connect(port_, 2048);
  ASSERT_GE(slow, 0);
  RawSendAll(slow, Announcement("Langsam"));
  const uint16_t slowId = RawReceiveFrame(slow, 3000).to();
  ASSERT_TRUE(IsAssignedId(slowId));
  std::atomic<bool> stop{false};
  nettest::StoppingThread reader(
      [&] {
        char buffer[4096];
        while (!stop) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          if (recv(slow, buffer, sizeof buffer, MSG_DONTWAIT) == 0) return;
        }
      },
      [&] { stop = true; });
  uint16_t senderId = 0;
  int sender = AnnouncedPeer("Schnell", &senderId);
  ASSERT_NE(senderId, 0);
  uint16_t probeId = 0;
  int probe = AnnouncedPeer("Dritter", &probeId);
  ASSERT_NE(probeId, 0);
  Prober prober(probe, probeId, lag_);
  // 1 MB/s: a hundred 1000-byte messages every 100 ms
  std::string tenth;
  for (int i = 0; i < 100; ++i) tenth += FrameBytes(kFrameMessage, slowId, senderId, std::string(993, 's'));
  std::vector<uint16_t> left;
  bool slowLeft = false;
  const double start = NowMs();
  for (int step = 0; step < 30 || !slowLeft || prober.answers() < 10; ++step) {
    if (NowMs() - start > 20000) break;  // ten stall times: it never came
    ASSERT_TRUE(RawSendAll(sender, tenth)) << step;
    ASSERT_EQ(NetIsSessionRunning(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (uint16_t id = NetPopEvent()) {
      left.push_back(id);
      slowLeft = slowLeft || id == slowId;
    }
  }
  prober.Stop();
  reader.Join();
  EXPECT_LT(prober.longestWaitMs(), 1500);
  EXPECT_GE(prober.answers(), 10);
  EXPECT_TRUE(slowLeft) << "below the floor for a stall time";
  EXPECT_EQ(left, std::vector<uint16_t>{slowId}) << "the slow reader is dropped, nobody else";
}

// --- ids that leave go to nobody for the quarantine ---

// A connection that announces and lets go of players as fast as it can gets
// its allowance and no more, and no id that left goes to it: mail for a
// departed player reaches nobody.
TEST_F(HostUnderLoadTest, IdsThatLeftGoToNobodyHoweverFastAConnectionChurns) {
  Host(1000);
  uint16_t watcherId = 0, leaverId = 0;
  int watcher = AnnouncedPeer("W\xE4" "chter", &watcherId);
  int leaver = AnnouncedPeer("Weg", &leaverId);
  ASSERT_TRUE(watcherId != 0 && leaverId != 0);
  ASSERT_TRUE(RawSendAll(leaver, FrameBytes(kFrameLeave, 0, leaverId)));
  ASSERT_TRUE(nettest::WaitUntil([&] { return NetPopEvent() == leaverId; }, 3000));
  uint16_t ownId = 0;
  int churn = AnnouncedPeer("Kurz", &ownId);
  ASSERT_NE(ownId, 0);
  RawFrames answers(churn);
  constexpr int kPerRound = NetworkThread::kMaxPlayersPerConnection - 1;
  std::string announcements;
  for (int i = 0; i < kPerRound; ++i) announcements += Announcement("Kurz");
  // a join check behind them: its answer comes after every answer to them
  announcements += FrameBytes(kFrameJoinCheck, 0, ownId);
  std::map<uint16_t, int> given = {{watcherId, 0}, {leaverId, 0}, {ownId, 0}};
  const double start = NowMs();
  size_t total = 0;
  std::vector<uint16_t> previous;
  // today's ids run out after 65,181: beyond, one must have come back
  for (int round = 0; total < 70000; ++round) {
    std::string write = announcements;
    for (uint16_t id : previous) write = FrameBytes(kFrameLeave, 0, id) + write;
    ASSERT_TRUE(RawSendAll(churn, write));
    std::vector<uint16_t> ids;
    for (;;) {
      NetFrameBuffer frame = answers.Next(3000);
      if (frame.type() == kFrameJoinCheck) break;
      ASSERT_EQ(frame.type(), kFramePlayerId) << "round " << round << ": no mail for departed ids";
      const uint16_t id = frame.to();
      ASSERT_TRUE(id >= kFirstPlayerId && id <= kLastAssignableId) << id;
      ASSERT_EQ(given.count(id), 0u) << "id " << id << " given again " << (NowMs() - start) / 1000
                                     << " s after it left, after " << total << " ids";
      given[id] = round;
      ids.push_back(id);
    }
    total += ids.size();
    if (round % 10 == 0 && !previous.empty()) {
      std::string mail = FrameBytes(kFrameMessage, leaverId, watcherId, "zu sp\xE4t");
      for (uint16_t id : previous) mail += FrameBytes(kFrameMessage, id, watcherId, "zu sp\xE4t");
      ASSERT_TRUE(RawSendAll(watcher, mail));
    }
    if (ids.empty()) break;
    previous = ids;
  }
  // the allowance: a connection's most players at once, and a few a second
  // (the time measured in this run)
  const double seconds = (NowMs() - start) / 1000;
  EXPECT_LE(total, kPerRound + NetworkThread::kIdsPerSecond * seconds + 1) << "in " << seconds << " s";
  uint16_t newcomerId = 0;
  AnnouncedPeer("Neu", &newcomerId);
  EXPECT_TRUE(newcomerId >= kFirstPlayerId && newcomerId <= kLastAssignableId) << newcomerId;
  EXPECT_EQ(NetIsSessionRunning(), 1);
}

using nettest::AheadClockInUse;
using nettest::AheadNowMs;
using nettest::clockAheadMs;

// How long an id that left goes to nobody, as the README promises: the tests
// hold the host to this value, not to whatever its constant says.
constexpr double kQuarantineMs = 60000;

// Once the ids never given are used up, one that left comes back after 60 s
// by the clock, not before, however few left after it.
TEST_F(HostUnderLoadTest, AnIdComesBackOnlyAfterTheQuarantine) {
  AheadClockInUse clock;
  Host(3600 * 1000);
  {
    NetSessionLock lock(NetSessionObject);
    NetSessionObject->nextId = kLastAssignableId - 2;
  }
  int churn = Connect();
  RawFrames answers(churn);
  const auto announce = [&](int count, uint16_t checker) { return AnnounceAndTakeIds(churn, answers, count, checker); };
  const std::vector<uint16_t> first = announce(3, 0);
  ASSERT_EQ(first, (std::vector<uint16_t>{kLastAssignableId - 2, kLastAssignableId - 1, kLastAssignableId}));
  const uint16_t keeper = first[0];
  ASSERT_TRUE(RawSendAll(churn, FrameBytes(kFrameLeave, 0, first[1]) + FrameBytes(kFrameLeave, 0, first[2])));
  ASSERT_TRUE(nettest::WaitUntil([] { return NetPopEvent() == kLastAssignableId; }, 3000));
  clockAheadMs = kQuarantineMs - 1000;
  EXPECT_TRUE(announce(1, keeper).empty()) << "no id is left before the quarantine ends";
  clockAheadMs = kQuarantineMs + 1000;
  EXPECT_EQ(announce(1, keeper), std::vector<uint16_t>{first[1]}) << "the one that left first comes back";
}

// A connection gets ids at the rate the README promises: the test holds the
// host to it, not to whatever its constant says.
constexpr double kIdsASecond = 2;

// A connection that used its most players, let them go and asks again 10 s
// later by the clock gets the 20 ids that time brought back and no more. The
// host program's own connection has no allowance: its players leave and come
// again at once, as many as it holds at most.
TEST_F(HostUnderLoadTest, IdsComeBackAtTheirRateButNeverRunOutForTheHostProgram) {
  AheadClockInUse clock;
  Host(3600 * 1000);
  constexpr int kMost = NetworkThread::kMaxPlayersPerConnection;
  // the program holds "Wirt" and the rest of its most, twice in a row
  for (int round = 0; round < 2; ++round) {
    std::vector<uint16_t> own;
    for (int i = 1; i < kMost; ++i) {
      own.push_back(NetCreatePlayer("Gast"));
      ASSERT_NE(own.back(), 0) << "round " << round << ": the program's player " << i << " got no id";
    }
    for (uint16_t id : own) NetRemovePlayer(id);
  }
  int churn = Connect();
  RawFrames answers(churn);
  const auto announce = [&](int count, uint16_t checker) { return AnnounceAndTakeIds(churn, answers, count, checker); };
  const double start = NowMs();
  const std::vector<uint16_t> first = announce(kMost, 0);
  ASSERT_EQ(first.size(), static_cast<size_t>(kMost));
  // all but one go, which stays to ask the join check
  std::string leaves;
  for (size_t i = 1; i < first.size(); ++i) leaves += FrameBytes(kFrameLeave, 0, first[i]);
  ASSERT_TRUE(RawSendAll(churn, leaves));
  clockAheadMs = 10000;
  const std::vector<uint16_t> again = announce(kMost - 1, first[0]);
  // the real time the test took brings a few more
  const double seconds = 10 + (NowMs() - start) / 1000;
  EXPECT_GE(again.size(), static_cast<size_t>(kIdsASecond * 10));
  EXPECT_LE(again.size(), static_cast<size_t>(kIdsASecond * seconds) + 1) << "in " << seconds << " s";
}

// Every connection the table holds churns as fast as its allowance lets it,
// for long enough that ids must come back: each round every announcement
// gets an id, none that left within the quarantine. The clock is put forward
// by the time the allowance needs to fill again after each round.
TEST_F(HostUnderLoadTest, IdsNeverRunDryUnderTheChurnEveryConnectionMayMake) {
  AheadClockInUse clock;
  Host(3600 * 1000);
  constexpr int kConnections = NetPeerConnectionTable::kCapacity - 4;
  constexpr int kPerRound = NetworkThread::kMaxPlayersPerConnection;
  const double refillMs = 1000.0 * kPerRound / NetworkThread::kIdsPerSecond;
  std::vector<int> churn;
  std::vector<std::unique_ptr<RawFrames>> answers;
  for (int i = 0; i < kConnections; ++i) {
    churn.push_back(Connect());
    answers.push_back(std::make_unique<RawFrames>(churn.back()));
  }
  std::string announcements;
  for (int i = 0; i < kPerRound; ++i) announcements += Announcement("Kurz");
  std::map<uint16_t, double> leftAt;  // by the clock, when its leave was sent
  std::vector<std::string> leaves(churn.size());
  size_t reused = 0;
  const int rounds = static_cast<int>(2 * (kLastAssignableId - kFirstPlayerId) / (kConnections * kPerRound)) + 1;
  for (int round = 0; round < rounds; ++round) {
    for (size_t c = 0; c < churn.size(); ++c) ASSERT_TRUE(RawSendAll(churn[c], leaves[c] + announcements));
    for (size_t c = 0; c < churn.size(); ++c) {
      leaves[c].clear();
      for (int i = 0; i < kPerRound; ++i) {
        NetFrameBuffer frame = answers[c]->Next(5000);
        ASSERT_EQ(frame.type(), kFramePlayerId) << "round " << round << ", connection " << c << ": ids ran dry";
        const uint16_t id = frame.to();
        auto was = leftAt.find(id);
        if (was != leftAt.end()) {
          ASSERT_GE(AheadNowMs() - was->second, kQuarantineMs) << "id " << id;
          leftAt.erase(was);
          ++reused;
        }
        leaves[c] += FrameBytes(kFrameLeave, 0, id);
      }
    }
    const double now = AheadNowMs();
    for (const std::string& bytes : leaves)
      for (size_t at = 0; at < bytes.size(); at += kNetHeaderBytes)
        leftAt[static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + 5]) | static_cast<uint8_t>(bytes[at + 6]) << 8)] =
            now;
    while (NetPopEvent() != 0) {
    }
    clockAheadMs = clockAheadMs + refillMs;
  }
  EXPECT_GT(reused, 0u) << "ids came back after the quarantine";
  EXPECT_EQ(NetIsSessionRunning(), 1);
}

// --- connections that never announce ---

// Whether the host has closed the raw connection (looks, never waits).
bool ClosedNow(int fd) {
  char byte;
  ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST_F(HostUnderLoadTest, ConnectionsThatNeverAnnounceMakeRoomAndExpire) {
  // no stall time can run out while the table fills and the newcomer comes:
  // only making room lets it in, however long a busy machine takes
  Host(60000, false);  // no player of its own: its connection must stay all the same
  std::vector<int> idle;
  for (int i = 0; i < 140; ++i) {
    // the host takes one newcomer a pass: a short breath keeps its backlog from overflowing
    if (i % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    int fd = Connect();
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  uint16_t newcomerId = 0;
  AnnouncedPeer("Neuling", &newcomerId);
  EXPECT_NE(newcomerId, 0) << "a full table makes room for a newcomer by closing one that never announced";
  // forged frames every 200 ms do not keep a connection without players:
  // with a short stall time now, every one goes; one kept alive by them
  // would still be open when the test gives up
  const int stallMs = 2000;
  NetSetStallTimeout(stallMs);
  const double shortened = NowMs();
  std::vector<bool> closed(idle.size(), false);
  size_t closedCount = 0;
  while (closedCount < idle.size() && NowMs() - shortened < stallMs + 10000) {
    for (size_t i = 0; i < idle.size(); ++i) {
      if (closed[i]) continue;
      if (ClosedNow(idle[i])) {
        closed[i] = true;
        ++closedCount;
      } else if (i % 2 == 0) {
        RawSendAll(idle[i], FrameBytes(kFrameJoinCheck, 0, 101));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(closedCount, idle.size()) << "every connection without players goes within the stall time";
  EXPECT_EQ(NetIsSessionRunning(), 1);
  EXPECT_EQ(NetCreatePlayer("Wirt"), newcomerId + 1);
}

}  // namespace
