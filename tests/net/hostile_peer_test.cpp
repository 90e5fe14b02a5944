// A host under hostile raw peers (oversized lengths, headers in pieces, stalls
// mid-frame, a full peer table, garbage) keeps running and answering; and the
// frame reader's cases on a scripted byte source.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <random>
#include <set>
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
using nettest::RawClosedByPeer;
using nettest::ConnectLoopback;
using nettest::RawReceiveFrame;
using nettest::RawSendAll;

// Byte source of the frame reader: chunks handed out one read at a time;
// -2 between them when asked, 0 at the end.
struct ScriptedBytes {
  std::vector<std::string> chunks;
  bool closeAtEnd = true;
  size_t next = 0;
  std::string pending;

  static int Receive(void* source, uint8_t* into, int want) {
    auto* self = static_cast<ScriptedBytes*>(source);
    if (self->pending.empty()) {
      if (self->next == self->chunks.size()) return self->closeAtEnd ? 0 : -2;
      self->pending = self->chunks[self->next++];
      if (self->pending.empty()) return -2;
    }
    int n = std::min<int>(want, static_cast<int>(self->pending.size()));
    std::memcpy(into, self->pending.data(), static_cast<size_t>(n));
    self->pending.erase(0, static_cast<size_t>(n));
    return n;
  }
};

TEST(NetFrameReaderTest, AssemblesFramesAndDropsBadConnections) {
  const std::string hello = FrameBytes(kFrameMessage, 5, 6, "hallo");
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    bool closeAtEnd;
    double stallAfterMs;  // the clock jumps by this before the last read
    std::vector<int> results;
  } cases[] = {
      {"whole frame", {hello}, true, 0, {1, 0}},
      {"header in pieces", {hello.substr(0, 2), "", hello.substr(2, 3), hello.substr(5)}, false, 0, {-2, -2, -2, 1, -2}},
      {"two frames in one segment", {hello + hello}, true, 0, {1, 1, 0}},
      {"length above 1024", {std::string("\x03\x88\x13\x00\x00\x00\x00", 7)}, true, 0, {0}},
      {"stall mid-frame", {hello.substr(0, 9)}, false, 5000, {-2, 0}},
      {"stall between frames is fine", {hello}, false, 5000, {1, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBytes bytes{c.chunks, c.closeAtEnd, 0, ""};
    NetFrameReader reader;
    double now = 1000;
    for (size_t i = 0; i < c.results.size(); ++i) {
      if (i + 1 == c.results.size()) now += c.stallAfterMs;
      int result = reader.Read(ScriptedBytes::Receive, &bytes, now, 400);
      ASSERT_EQ(result, c.results[i]) << "read " << i;
      if (result == 1) {
        EXPECT_EQ(reader.frame().size(), static_cast<int>(hello.size()));
        EXPECT_STREQ(reinterpret_cast<const char*>(reader.frame().payload()), "hallo");
      }
    }
  }
}

// The network thread stops reading a connection for the pass once the reader
// says a receive could bring nothing more; a frame already held must not wait
// for the next pass.
TEST(NetFrameReaderTest, SaysWhetherAReceiveCouldBringMore) {
  const std::string hello = FrameBytes(kFrameMessage, 5, 6, "hallo");
  std::string beyondBuffer;
  while (beyondBuffer.size() <= NetFrameReader::kReadAheadBytes) beyondBuffer += hello;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<int, bool>> reads;  // result, then whether more may come
  } cases[] = {
      {"two frames from one short receive", hello + hello, {{1, true}, {1, false}}},
      {"a receive that filled the buffer", beyondBuffer, {{1, true}}},
      {"a frame begun", hello.substr(0, 9), {{-2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBytes bytes{{c.bytes}, false, 0, ""};
    NetFrameReader reader;
    EXPECT_TRUE(reader.MayHaveMore()) << "a new connection is read";
    for (size_t i = 0; i < c.reads.size(); ++i) {
      ASSERT_EQ(reader.Read(ScriptedBytes::Receive, &bytes, 1000, 400), c.reads[i].first) << "read " << i;
      EXPECT_EQ(reader.MayHaveMore(), c.reads[i].second) << "read " << i;
    }
  }
}

// A seeded mix of sources appending frames and copies of many sizes, and a
// connection taking what it is handed in pieces of any size: the stream it
// takes is whole frames, each source's in the order appended, and the first
// frame of a source that had nothing waiting goes out within the rounds its
// size needs (behind the stage and, of each source waiting before it, the
// credit it carries and a turn's worth a round).
TEST(NetSendQueueTest, SourcesAreServedInTurnEachInItsOrder) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    NetSendQueue queue;
    std::map<int, std::deque<std::string>> expected;  // each source's frames not taken yet
    // by when (TakenEver()) a source's first frame after it had nothing
    // waiting must be out
    std::map<int, uint64_t> watched;
    std::string stream;
    uint32_t next = 0;
    for (int step = 0; step < 3000; ++step) {
      const int source = static_cast<int>(random() % 7) - 1;
      // bursts of appends, then stretches that mostly take
      const bool appending = (step / 100) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
      if (appending) {
        const size_t payload = random() % 3 == 0 ? kNetMaxPayload : random() % (kNetMaxPayload + 1);
        std::string body = std::to_string(next++) + ':' + std::string(payload, 'x');
        body.resize(payload);
        const std::string frame =
            FrameBytes(kFrameMessage, 0, static_cast<uint16_t>(source + 1), body);
        const size_t copies = random() % 4 == 0 ? 1 + random() % 5 : 1;
        std::vector<uint16_t> tos;
        for (size_t i = 0; i < copies; ++i) tos.push_back(static_cast<uint16_t>(i));
        if (queue.BytesFrom(source) == 0) {
          const size_t rounds = frame.size() / NetSendQueue::kTurnBytes + 1;
          const uint64_t ahead = NetSendQueue::kStageBytes + kNetFrameBytes + frame.size() +
                                 (2 * kNetFrameBytes + rounds * NetSendQueue::kTurnBytes) * queue.SourcesWaiting();
          watched[source] = queue.TakenEver() + ahead;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
        if (copies == 1)
          queue.Append(bytes, frame.size(), step, source);
        else
          queue.AppendCopies(bytes, frame.size(), tos.data(), copies, step, source);
        for (uint16_t to : tos) {
          std::string copy = frame;
          copy[3] = static_cast<char>(to);
          expected[source].push_back(copy);
        }
      } else if (queue.FrontSize() > 0) {
        const size_t n = 1 + random() % std::min<size_t>(queue.FrontSize(), 3000);
        stream.append(reinterpret_cast<const char*>(queue.Front()), n);
        queue.Taken(n);
      }
      size_t waiting = 0;
      for (const auto& from : expected)
        for (const std::string& frame : from.second) waiting += frame.size();
      ASSERT_EQ(queue.Pending() + stream.size(), waiting);
      // whole frames of the stream, each its source's next
      size_t at = 0;
      for (size_t size; stream.size() - at >= 3 &&
                        stream.size() - at >= (size = kNetHeaderBytes + (static_cast<uint8_t>(stream[at + 1]) |
                                                                         static_cast<uint8_t>(stream[at + 2]) << 8));
           at += size) {
        const int from = static_cast<uint8_t>(stream[at + 5]) - 1;
        ASSERT_FALSE(expected[from].empty()) << "a frame nobody appended";
        ASSERT_EQ(stream.substr(at, size), expected[from].front()) << "source " << from;
        expected[from].pop_front();
        auto watch = watched.find(from);
        if (watch != watched.end()) {
          EXPECT_LE(queue.TakenEver() - (stream.size() - at - size), watch->second) << "source " << from;
          watched.erase(watch);
        }
      }
      stream.erase(0, at);
    }
  }
}

// With all frames appended before the connection takes any, the queue hands
// them out exactly as deficit round robin does: the sources in the order they
// began, each given a turn's worth of credit a round, sending its frames
// while they fit and keeping what is left only while it has more. A seeded
// mix of small frames and frames several turns big, taken in pieces of any
// size.
TEST(NetSendQueueTest, SourcesTakeTurnsByDeficitRoundRobin) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    NetSendQueue queue;
    const auto append = [&](const std::string& frame, int source) {
      queue.Append(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), 0, source);
    };
    // the first frame is staged at once; what follows waits for the turns
    const std::string first = FrameBytes(kFrameMessage, 0, 99, "first");
    append(first, 99);
    std::map<int, std::deque<std::string>> frames;
    std::deque<int> turns;
    for (int i = 0; i < 400; ++i) {
      const int source = static_cast<int>(random() % 9);
      const size_t payload = random() % 4 == 0 ? random() % (kNetMaxPayload + 1) : random() % 64;
      std::string body = std::to_string(i) + ':' + std::string(payload, 'x');
      body.resize(std::max(payload, std::to_string(i).size()));
      const std::string frame = FrameBytes(kFrameMessage, 0, static_cast<uint16_t>(source + 1), body);
      if (frames[source].empty()) turns.push_back(source);
      frames[source].push_back(frame);
      append(frame, source);
    }
    std::string expected = first;
    std::map<int, size_t> credit;
    while (!turns.empty()) {
      const int source = turns.front();
      turns.pop_front();
      credit[source] += NetSendQueue::kTurnBytes;
      std::deque<std::string>& waiting = frames[source];
      for (; !waiting.empty() && waiting.front().size() <= credit[source]; waiting.pop_front()) {
        credit[source] -= waiting.front().size();
        expected += waiting.front();
      }
      if (waiting.empty())
        credit[source] = 0;
      else
        turns.push_back(source);
    }
    std::string stream;
    while (queue.FrontSize() > 0) {
      const size_t n = 1 + random() % queue.FrontSize();
      stream.append(reinterpret_cast<const char*>(queue.Front()), n);
      queue.Taken(n);
    }
    ASSERT_EQ(stream.size(), expected.size());
    const auto differs = std::mismatch(stream.begin(), stream.end(), expected.begin());
    EXPECT_TRUE(differs.first == stream.end()) << "first difference at byte " << differs.first - stream.begin();
  }
}

// Every copy is the frame whole with its own addressee, however many there
// are and whatever the queue held before.
TEST(NetSendQueueTest, CopiesCarryTheFrameWithTheirOwnAddressee) {
  for (const size_t payload : {size_t{0}, size_t{1}, size_t{200}, size_t{kNetMaxPayload}}) {
    for (const size_t copies : {1, 2, 3, 7, 64}) {
      SCOPED_TRACE(std::to_string(payload) + " bytes, " + std::to_string(copies) + " copies");
      std::string frame = FrameBytes(kFrameMessage, kToEverybody, 4711, std::string(payload, 'p'));
      frame.back() = 'e';
      std::vector<uint16_t> tos;
      for (size_t i = 0; i < copies; ++i) tos.push_back(static_cast<uint16_t>(0x0102 * (i + 1)));
      NetSendQueue queue;
      queue.Append(reinterpret_cast<const uint8_t*>("vorher"), 6, 0);
      queue.AppendCopies(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), tos.data(), copies, 0, 3);
      ASSERT_EQ(queue.Pending(), 6 + copies * frame.size());
      EXPECT_EQ(queue.BytesFrom(3), copies * frame.size());
      std::string held;
      for (; queue.FrontSize() > 0; queue.Taken(queue.FrontSize()))
        held.append(reinterpret_cast<const char*>(queue.Front()), queue.FrontSize());
      EXPECT_EQ(held.substr(0, 6), "vorher");
      for (size_t i = 0; i < copies; ++i) {
        std::string expected = frame;
        expected[3] = static_cast<char>(tos[i] & 0xFF);
        expected[4] = static_cast<char>(tos[i] >> 8);
        EXPECT_EQ(held.substr(6 + i * frame.size(), frame.size()), expected) << "copy " << i;
      }
    }
  }
}

// Whether the host has closed the raw connection (looks, never waits).
bool ClosedNow(int fd) {
  char byte;
  ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

class HostilePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nettest::FreeLoopbackPort();
    ASSERT_EQ(NetHostSession(port_), 1);
    hostPlayer_ = NetCreatePlayer("Wirt");
    ASSERT_EQ(hostPlayer_, 101);
  }
  int Connect() { return peers_.Connect(port_); }
  // A raw peer that announces itself with its header cut in pieces.
  int AnnouncedPeer(const char* name, uint16_t* id) {
    int fd = Connect();
    std::string frame = Announcement(name);
    for (size_t at = 0; at < frame.size(); at += 3) {
      RawSendAll(fd, frame.substr(at, 3));
      std::this_thread::sleep_for(std::chrono::milliseconds(at < 9 ? 20 : 0));
    }
    NetFrameBuffer answer = RawReceiveFrame(fd, 3000);
    *id = answer.type() == kFramePlayerId ? answer.to() : 0;
    return fd;
  }
  void ExpectHostAnswers(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(NetIsSessionRunning(), 1);
    EXPECT_EQ(std::string(NetQueryPlayerName(hostPlayer_).c_str()), "Wirt");
  }

  nettest::LoopbackOnly loopback_;
  nettest::SessionForTest session_;
  uint16_t port_ = 0;
  uint16_t hostPlayer_ = 0;
  nettest::RawPeers peers_;
};

TEST_F(HostilePeerTest, OversizedLengthClosesOnlyThatConnection) {
  uint16_t goodId = 0;
  int good = AnnouncedPeer("Treu", &goodId);
  EXPECT_EQ(goodId, 102);
  int bad = Connect();
  RawSendAll(bad, std::string("\x03\x88\x13\xFF\xFF\x66\x00", 7) + std::string(5000, 'A'));
  EXPECT_TRUE(RawClosedByPeer(bad, 3000));
  ExpectHostAnswers("after a length of 5000");

  // the good peer is still served: its split query gets an answer
  std::string query = FrameBytes(kFrameJoinCheck, 0, goodId);
  RawSendAll(good, query.substr(0, 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  RawSendAll(good, query.substr(4));
  NetFrameBuffer answer = RawReceiveFrame(good, 3000);
  EXPECT_EQ(answer.type(), kFrameJoinCheck);
  EXPECT_EQ(answer.to(), goodId);
  EXPECT_EQ(answer.PayloadWord(), 1);
}

TEST_F(HostilePeerTest, StallMidFrameIsDroppedWhileOthersAreServed) {
  int staller = Connect();
  RawSendAll(staller, FrameBytes(kFrameMessage, 101, 9, "halb").substr(0, 9));
  ExpectHostAnswers("while a peer stalls");
  EXPECT_TRUE(RawClosedByPeer(staller, 3000)) << "dropped after the stall time";
  ExpectHostAnswers("after the stalled peer went");
}

TEST_F(HostilePeerTest, FullPeerTableOfPlayersClosesNewcomers) {
  // The host's own connection holds one entry; these fill the rest, each
  // with a player, and more come.
  const int extra = 3;
  std::vector<int> peers;
  for (int i = 0; i < NetworkThread::kMaxPeers - 1; ++i) {
    // the host takes one newcomer a pass: a short breath keeps its backlog from overflowing
    if (i % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    int fd = Connect();
    ASSERT_GE(fd, 0) << i;
    RawSendAll(fd, Announcement("Voll"));
    peers.push_back(fd);
  }
  for (size_t i = 0; i < peers.size(); ++i) ASSERT_EQ(RawReceiveFrame(peers[i], 3000).type(), kFramePlayerId) << i;
  for (int i = 0; i < extra; ++i) {
    int fd = Connect();
    ASSERT_GE(fd, 0) << i;
    peers.push_back(fd);
  }
  std::vector<bool> isClosed(peers.size(), false);
  auto countClosed = [&] {
    int closed = 0;
    for (size_t i = 0; i < peers.size(); ++i) {
      if (!isClosed[i]) isClosed[i] = ClosedNow(peers[i]);
      closed += isClosed[i] ? 1 : 0;
    }
    return closed;
  };
  nettest::WaitUntil([&] { return countClosed() >= extra; }, 3000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(countClosed(), extra);
  for (size_t i = peers.size() - extra; i < peers.size(); ++i) EXPECT_TRUE(isClosed[i]) << "newcomer " << i;
  ExpectHostAnswers("with a full table");
}

TEST_F(HostilePeerTest, ClosedSessionTakesNoNewPlayers) {
  NetAllowJoin(0);
  int late = Connect();
  std::string payload(kAnnouncePayload, '\0');
  RawSendAll(late, FrameBytes(kFrameAnnounce, 0, 0, payload));
  EXPECT_EQ(RawReceiveFrame(late, 300).type(), 0) << "no id while joins are closed";
  NetAllowJoin(1);
  // the connection waited to be accepted; its announcement is served now
  EXPECT_EQ(RawReceiveFrame(late, 3000).to(), 102);
  uint16_t id = 0;
  AnnouncedPeer("Nachz\xFCgler", &id);
  EXPECT_EQ(id, 103);
}

TEST_F(HostilePeerTest, GarbageAndForgedFramesChangeNothing) {
  uint16_t id = 0;
  int peer = AnnouncedPeer("Schelm", &id);
  ASSERT_EQ(id, 102);
  // forged: an id answer and a query reply "from the host", an announcement
  // addressed to a player instead of the host, queries from ids nobody has,
  // unknown types
  std::string forged = FrameBytes(kFramePlayerId, 777, 0) + FrameBytes(kFrameCountQuery, 0, 0, "\x05\x00") +
                       FrameBytes(kFrameAnnounce, hostPlayer_, 0, std::string(kAnnouncePayload, '\0')) +
                       FrameBytes(kFrameIdQuery, 0, 4444, "\x00\x00") + FrameBytes(250, 0, 102, "??") +
                       FrameBytes(kFrameMessage, 4444, 102, "an niemand");
  RawSendAll(peer, forged);
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 7919) % 251);
  int noisy = Connect();
  RawSendAll(noisy, garbage);
  ExpectHostAnswers("after garbage");
  EXPECT_EQ(NetQueryPlayerCount(), 2);
  EXPECT_EQ(NetQueryPlayerId(1), 102);
  EXPECT_EQ(NetTakePlayerMessage(hostPlayer_).length, 0u);
}

// --- a connection acts only for its own players ---

// Peers records and named players the host holds, read under the mutex.
uint32_t PeerRecords() {
  NetSessionLock lock(NetSessionObject);
  return NetSessionObject->peers.count;
}

TEST_F(HostilePeerTest, ForgedLeavesAndSendersAreDropped) {
  uint16_t goodId = 0, badId = 0;
  int good = AnnouncedPeer("Treu", &goodId);
  int bad = AnnouncedPeer("Falsch", &badId);
  ASSERT_NE(goodId, 0);
  ASSERT_NE(badId, 0);
  // leaves for the good peer's player and the host's, mail in their names,
  // then one true message each: what arrives first shows what got through
  RawSendAll(bad, FrameBytes(kFrameLeave, 0, goodId) + FrameBytes(kFrameLeave, 0, hostPlayer_) +
                      FrameBytes(kFrameMessage, goodId, hostPlayer_, "vom Wirt?") +
                      FrameBytes(kFrameMessage, kToEverybody, hostPlayer_, "an alle vom Wirt?") +
                      FrameBytes(kFrameMessage, hostPlayer_, goodId, "von Treu?") +
                      FrameBytes(kFrameJoinCheck, 0, goodId) + FrameBytes(kFrameMessage, goodId, badId, "echt") +
                      FrameBytes(kFrameMessage, hostPlayer_, badId, "echt"));
  NetFrameBuffer first = RawReceiveFrame(good, 3000);
  EXPECT_EQ(first.type(), kFrameMessage);
  EXPECT_EQ(first.from(), badId);
  EXPECT_STREQ(reinterpret_cast<const char*>(first.payload()), "echt");
  RtString mail;
  ASSERT_TRUE(nettest::WaitUntil([&] { return (mail = NetTakePlayerMessage(hostPlayer_)).length > 0; }, 3000));
  EXPECT_EQ(std::string(mail.c_str()), "echt");
  EXPECT_EQ(NetLastSender(), badId);
  EXPECT_EQ(NetTakePlayerMessage(hostPlayer_).length, 0u);
  EXPECT_EQ(RawReceiveFrame(bad, 200).type(), 0) << "no answer to a query in another's name";

  EXPECT_EQ(std::string(NetQueryPlayerName(goodId).c_str()), "Treu");
  ExpectHostAnswers("after forged leaves");
  EXPECT_EQ(NetPopEvent(), 0) << "nobody left";
  // its own leave is served
  RawSendAll(bad, FrameBytes(kFrameLeave, 0, badId));
  uint16_t left = 0;
  EXPECT_TRUE(nettest::WaitUntil([&] { return (left = NetPopEvent()) != 0; }, 3000));
  EXPECT_EQ(left, badId);
  EXPECT_EQ(RawReceiveFrame(good, 100).type(), 0) << "nothing forged reached the good peer";
}

// A broadcast reaches every named player but its sender once: not a query
// record, not a player that left, and the sender's other players too.
TEST_F(HostilePeerTest, BroadcastReachesEachNamedPlayerOnce) {
  int crowd = Connect();
  std::string query = Announcement("Frage");
  query[kNetHeaderBytes + 6] = 1;  // the query record
  RawSendAll(crowd, Announcement("Anna") + query + Announcement("Bert") + Announcement("Cora"));
  uint16_t ids[4] = {};
  for (uint16_t& id : ids) id = RawReceiveFrame(crowd, 3000).to();
  const uint16_t anna = ids[0], bert = ids[2], cora = ids[3];
  ASSERT_NE(cora, 0);
  uint16_t talkerId = 0;
  int talker = AnnouncedPeer("Rufer", &talkerId);
  ASSERT_NE(talkerId, 0);
  RawSendAll(crowd, FrameBytes(kFrameLeave, 0, anna));
  ASSERT_TRUE(nettest::WaitUntil([&] { return NetPopEvent() == anna; }, 3000));

  RawSendAll(talker, FrameBytes(kFrameMessage, kToEverybody, talkerId, "an alle"));
  RawSendAll(crowd, FrameBytes(kFrameMessage, kToEverybody, bert, "von Bert"));
  std::multiset<std::pair<uint16_t, uint16_t>> got;  // (to, from)
  for (NetFrameBuffer frame; (frame = RawReceiveFrame(crowd, 300)).type() != 0;) got.insert({frame.to(), frame.from()});
  EXPECT_EQ(got, (std::multiset<std::pair<uint16_t, uint16_t>>{{bert, talkerId}, {cora, talkerId}, {cora, bert}}));
  got.clear();
  for (NetFrameBuffer frame; (frame = RawReceiveFrame(talker, 300)).type() != 0;) got.insert({frame.to(), frame.from()});
  EXPECT_EQ(got, (std::multiset<std::pair<uint16_t, uint16_t>>{{talkerId, bert}}));
}

// --- announcement floods and the id range ---

TEST_F(HostilePeerTest, AnnouncementFloodIsBoundedAndGoesWithItsConnection) {
  // the burst is written as fast as the host reads it: a busy machine may
  // pause this thread half way through a frame for longer than the fixture's
  // short stall time, which this test is not about
  NetSetStallTimeout(30000);
  const uint16_t countBefore = NetQueryPlayerCount();
  const uint32_t recordsBefore = PeerRecords();
  int flood = Connect();
  const std::string one = Announcement("Flut");
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += one;
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(RawSendAll(flood, burst)) << i;  // 70,000 announcements
  std::vector<uint16_t> ids;
  for (int i = 0; i < NetworkThread::kMaxPlayersPerConnection; ++i) {
    NetFrameBuffer answer = RawReceiveFrame(flood, 5000);
    ASSERT_EQ(answer.type(), kFramePlayerId) << i;
    ids.push_back(answer.to());
  }
  // answered in order: by the check's answer every announcement was served
  RawSendAll(flood, FrameBytes(kFrameJoinCheck, 0, ids.front()));
  NetFrameBuffer check = RawReceiveFrame(flood, 20000);
  EXPECT_EQ(check.type(), kFrameJoinCheck) << "only the bound's worth of ids came, then the check";
  std::vector<uint16_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "no id twice";
  for (uint16_t id : ids) EXPECT_TRUE(IsAssignedId(id) && id != hostPlayer_) << id;
  EXPECT_EQ(NetQueryPlayerCount(), countBefore + NetworkThread::kMaxPlayersPerConnection);

  // the connection's players all go with it, each reported once
  peers_.Close(flood);
  std::vector<uint16_t> left;
  nettest::WaitUntil([&] {
    while (uint16_t id = NetPopEvent()) left.push_back(id);
    return left.size() >= ids.size();
  }, 3000);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, sorted);
  EXPECT_EQ(PeerRecords(), recordsBefore);
  EXPECT_EQ(NetQueryPlayerCount(), countBefore);
  uint16_t next = 0;
  AnnouncedPeer("Danach", &next);
  EXPECT_GT(next, sorted.back()) << "ids are not given again";
}

TEST_F(HostilePeerTest, NoIdIsGivenPastTheRange) {
  ExpectHostAnswers("before");  // the host's own query player exists from here
  {
    NetSessionLock lock(NetSessionObject);
    NetSessionObject->nextId = kLastAssignableId - 1;
  }
  int peer = Connect();
  std::string three;
  for (int i = 0; i < 3; ++i) three += Announcement("Letzter");
  RawSendAll(peer, three);
  EXPECT_EQ(RawReceiveFrame(peer, 3000).to(), kLastAssignableId - 1);
  EXPECT_EQ(RawReceiveFrame(peer, 3000).to(), kLastAssignableId);
  RawSendAll(peer, FrameBytes(kFrameJoinCheck, 0, kLastAssignableId));
  EXPECT_EQ(RawReceiveFrame(peer, 3000).type(), kFrameJoinCheck) << "the third announcement got no id";
  EXPECT_TRUE(RawClosedByPeer(Connect(), 3000)) << "a newcomer is refused as by a full table";
  ExpectHostAnswers("with every id given");
}

// --- slow peers ---

TEST_F(HostilePeerTest, DrippingPeersAreDroppedWithinTheStallTime) {
  // a byte every 100 ms would finish a frame after 10 s; the stall time is
  // 400 ms. The test counts bytes, not time: each peer must be gone before its
  // frame is whole, however slowly a busy machine drips it, and within the
  // stall time and a margin stretched by this run's pace
  nettest::SchedulingLag lag;
  const std::string frame = FrameBytes(kFrameMessage, hostPlayer_, 9, std::string(100, 't'));
  std::vector<int> drips;
  for (int i = 0; i < 5; ++i) drips.push_back(Connect());
  std::vector<double> closedAfter(drips.size(), -1);
  const double start = nettest::NowMs();
  for (size_t step = 0; step + 1 < frame.size(); ++step) {
    bool allClosed = true;
    for (size_t i = 0; i < drips.size(); ++i) {
      if (closedAfter[i] >= 0) continue;
      if (ClosedNow(drips[i]) || !RawSendAll(drips[i], frame.substr(step, 1))) {
        closedAfter[i] = nettest::NowMs() - start;
        continue;
      }
      allClosed = false;
    }
    if (allClosed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (size_t i = 0; i < drips.size(); ++i) {
    EXPECT_GE(closedAfter[i], 0) << "peer " << i << " still held";
    EXPECT_LT(closedAfter[i], lag.Bound(1500, start)) << "peer " << i;
  }
  ExpectHostAnswers("after the drips");
}

TEST_F(HostilePeerTest, PeerThatNeverReadsIsDroppedWithoutGarblingOthers) {
  uint16_t talkerId = 0, listenerId = 0, deafId = 0;
  int talker = AnnouncedPeer("Redner", &talkerId);
  int listener = AnnouncedPeer("H\xF6rer", &listenerId);
  // a receive window of a few kilobytes from the start
  int deaf = peers_.Connect(port_, 2048);
  ASSERT_GE(deaf, 0);
  // many players on it: every broadcast sends it a copy for each
  std::string announcements;
  for (int i = 0; i < 40; ++i) announcements += Announcement("Taub");
  RawSendAll(deaf, announcements);
  for (int i = 0; i < 40; ++i) deafId = RawReceiveFrame(deaf, 3000).to();
  ASSERT_NE(deafId, 0);
  const std::string broadcast = FrameBytes(kFrameMessage, kToEverybody, talkerId, std::string(1000, 'b'));
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    // the listener reads every frame whole and in step
    nettest::RawFrames frames(listener);
    while (!stop) {
      NetFrameBuffer f = frames.Next(50);
      if (f.type() != 0) {
        EXPECT_EQ(f.type(), kFrameMessage);
      }
    }
  });
  // the host's buffers toward the deaf peer fill, its queue passes the bound
  // or keeps bytes waiting for the stall time, and the peer goes
  std::vector<uint16_t> left;
  auto deafLeft = [&] {
    while (uint16_t id = NetPopEvent()) left.push_back(id);
    return std::find(left.begin(), left.end(), deafId) != left.end();
  };
  const double giveUp = nettest::NowMs() + 8000;
  for (int i = 0; i < 20000 && nettest::NowMs() < giveUp; ++i) {
    RawSendAll(talker, broadcast);
    if (i % 50 == 49 && deafLeft()) break;
  }
  nettest::WaitUntil(deafLeft, 3000);
  stop = true;
  drain.join();
  EXPECT_TRUE(deafLeft());
  EXPECT_TRUE(RawClosedByPeer(deaf, 3000));
  ExpectHostAnswers("after the deaf peer went");
}

}  // namespace
