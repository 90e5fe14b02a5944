// The host's rules for what waits, judged by its own counters: a reader that
// takes what it is sent is never dropped for what others send it (each
// sender has a window of bytes waiting for one reader, and waits beyond it);
// a reader is dropped as slow only below the floor; the host's own holding
// never counts against a connection's stall clock; frames that wait for a
// pass's budget are served in the order they began to wait; questions cost
// no walk of the players; and every broadcast copy charged is made or paid
// back.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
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
using nettest::RawReceiveFrame;
using nettest::RawSendAll;

NetHostLoad LoadNow() {
  NetSessionLock lock(NetSessionObject);
  return NetSessionObject->load;
}

// The ids of the players that left, as the host reported them so far.
std::vector<uint16_t> Departures() {
  std::vector<uint16_t> left;
  while (uint16_t id = NetPopEvent()) left.push_back(id);
  return left;
}

bool Contains(const std::vector<uint16_t>& ids, uint16_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Sends what the connection takes now of pending from *at, round and round.
void SendSome(int fd, const std::string& pending, size_t* at) {
  const ssize_t n = send(fd, pending.data() + *at, pending.size() - *at, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) *at = (*at + static_cast<size_t>(n)) % pending.size();
}

// Reads what the connection holds now, up to most bytes; false when closed.
bool Take(int fd, size_t most, size_t* got) {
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

// A clock that runs with the real one, put forward by the test; the session
// ends before the real clock comes back.
std::atomic<double> clockAheadMs{0};
double AheadNowMs() { return NowMs() + clockAheadMs.load(); }
void RealSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
const platform::ClockSource kAheadClock = {AheadNowMs, RealSleep};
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

class HostWindowsTest : public ::testing::Test {
 protected:
  void Host(int stallMs) {
    NetSetStallTimeout(stallMs);
    port_ = nettest::FreeLoopbackPort();
    ASSERT_EQ(NetHostSession(port_), 1);
  }
  // A raw connection with count announced players; their ids in *ids.
  int AnnouncedConnection(int count, std::vector<uint16_t>* ids, int receiveBuffer = 0) {
    int fd = peers_.Connect(port_, receiveBuffer);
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
  int AnnouncedPeer(uint16_t* id, int receiveBuffer = 0) {
    std::vector<uint16_t> ids;
    int fd = AnnouncedConnection(1, &ids, receiveBuffer);
    *id = ids.empty() ? 0 : ids[0];
    return fd;
  }
  // connections of players each; the first id of each in *firstIds.
  std::vector<int> Crowd(int connections, int players, std::vector<uint16_t>* firstIds) {
    std::vector<int> crowd;
    for (int i = 0; i < connections; ++i) {
      std::vector<uint16_t> ids;
      crowd.push_back(AnnouncedConnection(players, &ids));
      EXPECT_EQ(ids.size(), static_cast<size_t>(players)) << i;
      firstIds->push_back(ids.empty() ? 0 : ids[0]);
    }
    return crowd;
  }
  // Each of the crowd sends frames of payload bytes to `to` as fast as it
  // goes, taking all it is sent, until stop.
  static void Flood(const std::vector<int>& crowd, const std::vector<uint16_t>& firstIds, uint16_t to,
                    size_t payload, const std::atomic<bool>& stop) {
    std::vector<std::string> batches(crowd.size());
    std::vector<size_t> at(crowd.size(), 0);
    for (size_t i = 0; i < crowd.size(); ++i) {
      SetNonBlocking(crowd[i]);
      for (int n = 0; n < 8; ++n) batches[i] += FrameBytes(kFrameMessage, to, firstIds[i], std::string(payload, 'x'));
    }
    while (!stop) {
      for (size_t i = 0; i < crowd.size(); ++i) {
        size_t got = 0;
        SendSome(crowd[i], batches[i], &at[i]);
        Take(crowd[i], ~size_t{0}, &got);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  nettest::LoopbackOnly loopback_{1000};
  nettest::SessionForTest session_;
  uint16_t port_ = 0;
  nettest::RawPeers peers_;
};

// A reader M that takes everything, beside as many unicast senders as the
// table holds (kilobyte frames to M as fast as they go), and a reader at
// 100 KB/s (three times the floor) beside one sender faster than it: each
// reader is kept, its queue never past the bound, and its senders held.
struct ReaderCase {
  const char* name;
  int senders;
  double bytesPerMs;  // 0: all it is sent, at once
};

TEST_F(HostWindowsTest, ReadersAreKeptAndTheirSendersHeldHoweverManySend) {
  const ReaderCase cases[] = {
      {"a reader that takes all beside 125 senders", NetPeerConnectionTable::kCapacity - 3, 0},
      {"a reader at 100 KB/s beside one faster sender", 1, 100},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host(1000);
    uint16_t mId = 0;
    const int m = AnnouncedPeer(&mId, c.bytesPerMs > 0 ? 4096 : 0);
    ASSERT_NE(mId, 0);
    std::vector<uint16_t> ids;
    std::vector<int> senders = Crowd(c.senders, 1, &ids);
    std::atomic<bool> stop{false};
    std::thread flood([&] { Flood(senders, ids, mId, kNetMaxPayload, stop); });
    size_t got = 0;
    bool open = true;
    const double start = NowMs();
    while (open && NowMs() - start < 3000) {
      // a paced reader takes what its pace allows by now, however late it woke
      const size_t due = c.bytesPerMs > 0 ? static_cast<size_t>((NowMs() - start) * c.bytesPerMs) : ~size_t{0};
      open = Take(m, due > got ? due - got : 0, &got);
      std::this_thread::sleep_for(std::chrono::milliseconds(c.bytesPerMs > 0 ? 10 : 1));
    }
    stop = true;
    flood.join();
    const NetHostLoad load = LoadNow();
    EXPECT_TRUE(open) << "the reader was closed after " << got << " bytes";
    EXPECT_FALSE(Contains(Departures(), mId)) << "the reader was dropped";
    EXPECT_GT(got, 100u * 1024) << "the reader got its senders' frames";
    EXPECT_LE(load.queuePeak, NetworkThread::kMaxQueuedBytes) << "a queue passed its bound";
    EXPECT_GT(load.heldBackPeak, 0u) << "the senders were held for the reader";
    EXPECT_EQ(load.slowReadersDropped, 0u);
    NetEndSession();
  }
}

// A connection waits for room at a reader that takes nothing, with frames of
// its own read ahead, while the clock jumps past the stall time: the reader is
// dropped as slow, the sender is not dropped as stalled (its clock stood
// while the host held it) and is served again.
TEST_F(HostWindowsTest, TheHostsHoldingNeverCountsAgainstAStallClock) {
  AheadClockInUse clock;
  Host(10000);
  uint16_t rId = 0, aId = 0;
  const int r = AnnouncedPeer(&rId, 4096);
  const int a = AnnouncedPeer(&aId);
  ASSERT_TRUE(rId != 0 && aId != 0);
  SetNonBlocking(a);
  std::string burst;
  for (int i = 0; i < 16; ++i) burst += FrameBytes(kFrameMessage, rId, aId, std::string(kNetMaxPayload, 'a'));
  size_t at = 0;
  ASSERT_TRUE(nettest::WaitUntil(
      [&] {
        SendSome(a, burst, &at);
        return LoadNow().heldBackFrames > 0;
      },
      10000))
      << "the sender waited for room at the reader";
  // the rest of a burst in the host's read-ahead, then a frame begun
  for (int i = 0; i < 3; ++i) SendSome(a, burst, &at);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  clockAheadMs = 15000;
  std::vector<uint16_t> left;
  ASSERT_TRUE(nettest::WaitUntil(
      [&] {
        for (uint16_t id : Departures()) left.push_back(id);
        return Contains(left, rId);
      },
      10000))
      << "the reader that took nothing for the stall time was dropped";
  // the sender goes on: its question is answered
  int flags = fcntl(a, F_GETFL);
  fcntl(a, F_SETFL, flags & ~O_NONBLOCK);
  ASSERT_TRUE(RawSendAll(a, burst.substr(at) + FrameBytes(kFrameJoinCheck, kToHost, aId)));
  bool answered = false;
  for (NetFrameBuffer frame; !answered && (frame = RawReceiveFrame(a, 5000)).type() != 0;)
    answered = frame.type() == kFrameJoinCheck;
  EXPECT_TRUE(answered) << "the held sender was served again";
  for (uint16_t id : Departures()) left.push_back(id);
  EXPECT_FALSE(Contains(left, aId)) << "the held sender was dropped as stalled";
  (void)r;
}

}  // namespace
