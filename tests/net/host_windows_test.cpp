// The host's rules for what waits, judged by its own counters: a reader that
// takes what it is sent is never dropped for what others send it (each
// sender has a window of bytes waiting for one reader, and waits beyond it);
// a reader is dropped as slow only below the floor; the host's own holding
// never counts against a connection's stall clock; frames that wait for a
// pass's budget are served in the order they began to wait; questions cost
// no walk of the players; and every broadcast copy charged is made or paid
// back.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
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
using nettest::RawSendSome;
using nettest::RawTakeNow;
using nettest::SetNonBlocking;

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


class HostWindowsTest : public nettest::RawHostTest {
 protected:
  // Closes the connection with a reset instead of an orderly close.
  void ResetPeer(int fd) {
    linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    peers_.Close(fd);
  }
  // Each of the crowd sends frames of payload bytes to `to` as fast as it
  // goes, taking all it is sent, until stop.
  static void Flood(const std::vector<int>& crowd, const std::vector<uint16_t>& firstIds, uint16_t to,
                    size_t payload, const std::atomic<bool>& stop) {
    nettest::RawFlood(crowd, firstIds, to, payload, 8, stop);
  }

  nettest::LoopbackOnly loopback_{1000};
  nettest::SessionForTest session_;
};

// A reader M that takes everything, beside as many unicast senders as the
// table holds (kilobyte frames to M as fast as they go), and a reader at
// 100 KB/s (three times the floor) beside one sender faster than it: each
// reader is kept, its queue never past the bound nor past its senders'
// windows, and its senders held.
struct ReaderCase {
  const char* name;
  int senders;
  double bytesPerMs;  // 0: all it is sent, at once
  size_t payload;     // of the senders' frames
};

TEST_F(HostWindowsTest, ReadersAreKeptAndTheirSendersHeldHoweverManySend) {
  const ReaderCase cases[] = {
      {"a reader that takes all beside 125 senders", NetPeerConnectionTable::kCapacity - 3, 0, kNetMaxPayload},
      {"a reader at 100 KB/s beside one faster sender", 1, 100, kNetMaxPayload},
      // the queue's bookkeeping of many small frames counts in each window
      {"a reader at 100 KB/s beside 125 senders of empty frames", NetPeerConnectionTable::kCapacity - 3, 100, 0},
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
    std::thread flood([&] { Flood(senders, ids, mId, c.payload, stop); });
    size_t got = 0;
    bool open = true;
    const double start = NowMs();
    while (open && NowMs() - start < 3000) {
      // a paced reader takes what its pace allows by now, however late it woke
      const size_t due = c.bytesPerMs > 0 ? static_cast<size_t>((NowMs() - start) * c.bytesPerMs) : ~size_t{0};
      open = RawTakeNow(m, due > got ? due - got : 0, &got);
      std::this_thread::sleep_for(std::chrono::milliseconds(c.bytesPerMs > 0 ? 10 : 1));
    }
    stop = true;
    flood.join();
    const NetHostLoad load = LoadNow();
    EXPECT_TRUE(open) << "the reader was closed after " << got << " bytes";
    EXPECT_FALSE(Contains(Departures(), mId)) << "the reader was dropped";
    EXPECT_GT(got, 100u * 1024) << "the reader got its senders' frames";
    EXPECT_LE(load.passFramesPeak, static_cast<uint32_t>(NetworkThread::kPassFrames)) << "a pass read too many frames";
    EXPECT_LE(load.queuePeak, NetworkThread::kMaxQueuedBytes) << "a queue passed its bound";
    // what did not fit a sender's share waited with it, within its bound
    EXPECT_GT(load.parkedPeak, 0u) << "the senders parked frames for the reader";
    EXPECT_LE(load.parkedPeak, NetHostScheduler::kParkBytes) << "a sender parked past its bound";
    EXPECT_EQ(load.slowReadersDropped, 0u);
    NetEndSession();
  }
}

// A connection A whose broadcast to a crowd of 100 x 64 players costs it
// some 160 passes' shares, with a question read behind it and held by the
// host, while a flood of another connection's frames keeps every pass busy
// (so no pass that reads nothing pays A's debt at once): A is held far
// longer than a stall time of a few milliseconds, and answered, not dropped
// as stalled. The stall time is that short only while A is held.
TEST_F(HostWindowsTest, AConnectionHeldInDebtIsNotDroppedAsStalled) {
  Host(60000);
  for (int i = 0; i < 100; ++i) {
    std::vector<uint16_t> ids;
    AnnouncedConnection(NetworkThread::kMaxPlayersPerConnection, &ids, 4096);
    ASSERT_EQ(ids.size(), static_cast<size_t>(NetworkThread::kMaxPlayersPerConnection)) << i;
  }
  uint16_t fId = 0, aId = 0;
  const int f = AnnouncedPeer(&fId);
  const int a = AnnouncedPeer(&aId);
  ASSERT_TRUE(fId != 0 && aId != 0);
  std::atomic<bool> stop{false};
  nettest::StoppingThread flood([&] { Flood({f}, {fId}, kLastAssignableId, kNetMaxPayload, stop); },
                                [&] { stop = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  NetSetStallTimeout(5);
  ASSERT_TRUE(RawSendAll(a, FrameBytes(kFrameMessage, kToEverybody, aId, std::string(kNetMaxPayload, 'a')) +
                                FrameBytes(kFrameJoinCheck, kToHost, aId)));
  const NetFrameBuffer answer = RawReceiveFrame(a, 10000);
  NetSetStallTimeout(60000);
  flood.Join();
  EXPECT_EQ(answer.type(), kFrameJoinCheck) << "A was answered";
  EXPECT_FALSE(Contains(Departures(), aId)) << "A was dropped";
  const int64_t share = NetworkThread::kPassBudget / 103;
  EXPECT_GT(LoadNow().debtPeak, 100 * share) << "A was held for many passes";
}

// A crowd of 70 x 64 players that take all at once, and six connections
// that each send a kilobyte broadcast at one time, each costing more than a
// pass's budget, while a seventh connection accepted before them closes in
// the same pass (the last connection takes its place in the table): a pass
// takes one of them beyond its budget and the others wait, each served
// within one pass more than the frames that began to wait before it, and
// none left unserved.
TEST_F(HostWindowsTest, WaitingFramesAreServedInTheOrderTheyBeganToWait) {
  Host(10000);
  std::vector<uint16_t> crowdIds;
  std::vector<int> crowd = Crowd(70, NetworkThread::kMaxPlayersPerConnection, &crowdIds);
  uint16_t xId = 0;
  const int x = AnnouncedPeer(&xId);
  ASSERT_NE(xId, 0);
  std::vector<uint16_t> ids;
  std::vector<int> senders = Crowd(6, 1, &ids);
  const std::string payload(kNetMaxPayload, 'w');
  // each reader's room halved at least between two broadcasters
  const int64_t broadcastCopies =
      70 * std::min<int64_t>(NetworkThread::kMaxPlayersPerConnection,
                             (NetHostScheduler::kReaderRoom / 2 - NetSendQueue::kRunBytes) /
                                 (kNetHeaderBytes + kNetMaxPayload));
  ASSERT_GT(broadcastCopies * (kNetHeaderBytes + kNetMaxPayload), NetworkThread::kPassBudget)
      << "each broadcast costs the pass more than its budget";
  std::atomic<bool> stop{false};
  nettest::StoppingThread readers(
      [&] {
        while (!stop) {
          for (int fd : crowd) {
            size_t got = 0;
            RawTakeNow(fd, ~size_t{0}, &got);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      [&] { stop = true; });
  const NetHostLoad before = LoadNow();
  InOnePass([&] {
    for (size_t i = 0; i < senders.size(); ++i)
      ASSERT_TRUE(RawSendAll(senders[i], FrameBytes(kFrameMessage, kToEverybody, ids[i], payload)));
    ResetPeer(x);
  });
  // each broadcast served makes or misses (paid back) a copy for each of the
  // crowd's players at least: a reader that lags behind misses some
  const uint64_t crowdPlayers = 70u * NetworkThread::kMaxPlayersPerConnection;
  const auto served = [&] {
    const NetHostLoad now = LoadNow();
    return now.copiesMade + now.copiesPaidBack - before.copiesMade - before.copiesPaidBack;
  };
  const bool all = nettest::WaitUntil([&] { return served() >= 6 * crowdPlayers; }, 20000);
  readers.Join();
  EXPECT_TRUE(all) << served() / crowdPlayers << " of the 6 broadcasts served";
  const NetHostLoad load = LoadNow();
  EXPECT_GE(load.waitPassesPeak, 1u) << "frames waited for a pass's budget";
  EXPECT_EQ(load.waitsPastBound, 0u) << "a frame waited longer than the frames before it allow";
  EXPECT_TRUE(Contains(Departures(), xId));
}

// Forty connections of 64 players ask, all at once every 40 ms, 8 times
// each for the id of the last player and 8 times for the count: the
// questions are answered from the host's indexes, so none costs more than
// its frame and its answer, no connection runs into more debt than one
// pass's questions, and a pass costs at most its budget and one frame.
TEST_F(HostWindowsTest, QuestionsInPhaseCostTheirFramesOnly) {
  Host(10000);
  constexpr int kConnections = 40;
  std::vector<uint16_t> firstIds;
  std::vector<int> crowd = Crowd(kConnections, NetworkThread::kMaxPlayersPerConnection, &firstIds);
  const uint16_t last = kConnections * NetworkThread::kMaxPlayersPerConnection - 1;
  const uint8_t index[2] = {static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8)};
  std::vector<std::string> questions(crowd.size());
  for (size_t i = 0; i < crowd.size(); ++i)
    for (int n = 0; n < 8; ++n)
      questions[i] += FrameBytes(kFrameIdQuery, kToHost, firstIds[i], std::string(reinterpret_cast<const char*>(index), 2)) +
                      FrameBytes(kFrameCountQuery, kToHost, firstIds[i]);
  for (int round = 0; round < 40; ++round) {
    for (size_t i = 0; i < crowd.size(); ++i) RawSendAll(crowd[i], questions[i]);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    for (int fd : crowd) {
      size_t got = 0;
      RawTakeNow(fd, ~size_t{0}, &got);
    }
  }
  // the last answer of the first connection comes after all of its questions
  ASSERT_TRUE(RawSendAll(crowd[0], FrameBytes(kFrameJoinCheck, kToHost, firstIds[0])));
  bool answered = false;
  for (NetFrameBuffer frame; !answered && (frame = RawReceiveFrame(crowd[0], 5000)).type() != 0;)
    answered = frame.type() == kFrameJoinCheck;
  ASSERT_TRUE(answered);
  const NetHostLoad load = LoadNow();
  // a question's frame and its answer: far below the walk past thousands of
  // players that a question for the last one once cost
  const int64_t question = kNetHeaderBytes + 2 + NetworkThread::kFrameCost;
  const int64_t answer = kNetHeaderBytes + 2 + NetworkThread::kCopyCost;
  EXPECT_LE(load.debtPeak, question + NetworkThread::kFramesPerPass * answer);
  EXPECT_LE(load.passCostPeak, NetworkThread::kPassBudget + question);
  EXPECT_EQ(NetIsSessionRunning(), 1);
}

// A broadcaster B beside a reader that takes all, a deaf connection of 64
// players whose broadcast room fills, and a connection of two players that
// closes in the pass that reads B's burst of eight: B is charged for the copies made
// and no more (none for its own player, those missed for the deaf and the
// closing reader paid back), copy for copy and byte for byte.
TEST_F(HostWindowsTest, BroadcastsCostTheCopiesMadeAndNoMore) {
  Host(60000);  // the deaf connection stays for the whole test
  std::vector<uint16_t> deafIds, closingIds;
  AnnouncedConnection(NetworkThread::kMaxPlayersPerConnection, &deafIds, 4096);
  ASSERT_EQ(deafIds.size(), static_cast<size_t>(NetworkThread::kMaxPlayersPerConnection));
  const int closing = AnnouncedConnection(2, &closingIds);
  ASSERT_EQ(closingIds.size(), 2u);
  uint16_t rId = 0, bId = 0;
  const int r = AnnouncedPeer(&rId);
  const int b = AnnouncedPeer(&bId);
  ASSERT_TRUE(rId != 0 && bId != 0);
  const NetHostLoad before = LoadNow();
  // as many as B's share pays for in the pass that reads the closing
  constexpr int kBroadcasts = 8;
  std::string burst;
  for (int i = 0; i < kBroadcasts; ++i) burst += FrameBytes(kFrameMessage, kToEverybody, bId, std::string(kNetMaxPayload, 'b'));
  InOnePass([&] {
    ASSERT_TRUE(RawSendAll(b, burst));
    ResetPeer(closing);
  });
  // the reader has every broadcast before the answer to B's question
  nettest::RawFrames frames(r);
  int got = 0;
  for (NetFrameBuffer frame; got < kBroadcasts && (frame = frames.Next(10000)).type() != 0;) got += frame.from() == bId;
  ASSERT_EQ(got, kBroadcasts);
  // then a question of each kind, answered in order
  const std::string first = {static_cast<char>(0), static_cast<char>(0)};
  ASSERT_TRUE(RawSendAll(b, FrameBytes(kFrameCountQuery, kToHost, bId) + FrameBytes(kFrameIdQuery, kToHost, bId, first) +
                                FrameBytes(kFrameNameQuery, kToHost, bId, first) + FrameBytes(kFrameJoinCheck, kToHost, bId)));
  for (const uint8_t type : {kFrameCountQuery, kFrameIdQuery, kFrameNameQuery, kFrameJoinCheck})
    ASSERT_EQ(RawReceiveFrame(b, 5000).type(), type);
  const NetHostLoad after = LoadNow();
  const uint64_t charged = after.copiesCharged - before.copiesCharged;
  const uint64_t made = after.copiesMade - before.copiesMade;
  const uint64_t paidBack = after.copiesPaidBack - before.copiesPaidBack;
  // the named players but B's own: the deaf 64, the closing two and R
  EXPECT_EQ(charged, kBroadcasts * (NetworkThread::kMaxPlayersPerConnection + 3u));
  EXPECT_EQ(after.copiesSettled, before.copiesSettled) << "the copies charged as the frames were read were off";
  EXPECT_GT(paidBack, 2u * kBroadcasts) << "the deaf connection's and the closing one's were paid back";
  EXPECT_EQ(charged - paidBack, made);
  // five connections (the host's own among them) looked at by each
  // broadcast, then the copies made, then the question
  const int64_t size = kNetHeaderBytes + kNetMaxPayload;
  const int64_t look = size + NetworkThread::kFrameCost + 5 * NetworkThread::kCopyCost;
  // each question its frame (two with a word), each answer its bytes and a
  // copy's cost (three a word, the name of id 0 "NO_DATA")
  const int64_t questions = 4 * (kNetHeaderBytes + NetworkThread::kFrameCost) + 2 * 2;
  const int64_t answers = 4 * (kNetHeaderBytes + NetworkThread::kCopyCost) + 3 * 2 + 7;
  EXPECT_EQ(after.charged - before.charged,
            kBroadcasts * look + static_cast<int64_t>(made) * (size + NetworkThread::kCopyCost) + questions + answers);
}

// A connection that holds its most players gets no id for one more, however
// long it waited for its allowance of ids to come back (a clock a minute
// ahead): the check it sends behind the announcement is answered first.
TEST_F(HostWindowsTest, AConnectionHoldingItsMostPlayersGetsNoMore) {
  nettest::AheadClockInUse clock;
  Host(120000);
  std::vector<uint16_t> ids;
  const int full = AnnouncedConnection(NetworkThread::kMaxPlayersPerConnection, &ids);
  ASSERT_EQ(ids.size(), static_cast<size_t>(NetworkThread::kMaxPlayersPerConnection));
  nettest::clockAheadMs = 60000;
  ASSERT_TRUE(RawSendAll(full, Announcement("Zuviel") + FrameBytes(kFrameJoinCheck, kToHost, ids.front())));
  EXPECT_EQ(RawReceiveFrame(full, 5000).type(), kFrameJoinCheck) << "a 65th player got an id";
}

// The floor's wiring (its rule is judged on a virtual clock in
// host_scheduler_test.cpp): of two readers fed by a sender each as fast as
// it goes, the one that takes nothing is dropped and counted, and the one that
// takes everything is kept, however slow the machine.
TEST_F(HostWindowsTest, AReaderThatTakesNothingIsDroppedAndOneThatTakesAllKept) {
  Host(3000);
  std::vector<uint16_t> readerIds;
  std::vector<int> readers;
  for (int i = 0; i < 2; ++i) readers.push_back(AnnouncedConnection(1, &readerIds, 4096));
  ASSERT_EQ(readerIds.size(), 2u);
  std::vector<uint16_t> senderIds;
  std::vector<int> senders = Crowd(2, 1, &senderIds);
  std::atomic<bool> stop{false};
  nettest::StoppingThread first([&] { Flood({senders[0]}, {senderIds[0]}, readerIds[0], kNetMaxPayload, stop); },
                                [&] { stop = true; });
  nettest::StoppingThread second([&] { Flood({senders[1]}, {senderIds[1]}, readerIds[1], kNetMaxPayload, stop); },
                                 [&] { stop = true; });
  size_t got = 0;
  bool open = true;
  std::vector<uint16_t> left;
  const double start = NowMs();
  while (!Contains(left, readerIds[0]) && NowMs() - start < 60000) {
    if (open) open = RawTakeNow(readers[1], ~size_t{0}, &got);
    for (uint16_t id : Departures()) left.push_back(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  first.Join();
  second.Join();
  const NetHostLoad load = LoadNow();
  EXPECT_TRUE(Contains(left, readerIds[0])) << "the reader that took nothing";
  EXPECT_EQ(load.slowReadersDropped + load.stuckReadersDropped, 1u);
  EXPECT_TRUE(open && !Contains(left, readerIds[1])) << "the reader that took all, " << got << " bytes read";
  NetEndSession();
}

}  // namespace
