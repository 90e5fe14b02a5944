// The host's rule of fairness on a virtual clock (sim_host.h): no reader's
// reading holds a sender's traffic to others; every source gets its share of
// a reader, broadcasts too; a unicast is checked against the reader it is
// served to; the floor and the clocks drop whom the README says, when it
// says; and a seeded mix of a game's honest mesh beside deaf, slow,
// alternating and flooding connections loses no frame between honest players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "runtime/net/net_fairness.h"
#include "runtime/net/net_frames.h"
#include "tests/net/sim_host.h"

namespace {

using simhost::SimHost;
using Drop = NetHostScheduler::Drop;

constexpr double kStallMs = 10000;
constexpr double kMedianRoundTripMs = 50;
constexpr double kMaxRoundTripMs = 500;

// Every honest connection of a game sends a small frame to every player of
// every other connection 30 times a second.
void GameMesh(SimHost& host, const std::vector<int>& honest) {
  for (int from : honest)
    host.Every(33, [&host, from] {
      for (int c = 0; c < static_cast<int>(host.peers.size()); ++c)
        for (int k = 0; c != from && k < host.peers[static_cast<size_t>(c)].players; ++k)
          host.Send(from, SimHost::PlayerOf(c, k), 32);
    });
}

// L (0) pings M (1) every 20 ms: its round trips, and L and M kept.
void ExpectThePairServed(SimHost& host) {
  const SimHost::Figures& trips = host.RoundTrips(0);
  ASSERT_GT(trips.samples.size(), 0u);
  EXPECT_LE(trips.Median(), kMedianRoundTripMs) << "L's round trip at the median";
  EXPECT_LE(trips.Max(), kMaxRoundTripMs) << "L's round trip at the most";
  EXPECT_GE(trips.samples.size() * 100, host.PingsSent(0) * 99) << "L's pings answered";
  EXPECT_FALSE(host.peers[0].dropped);
  EXPECT_FALSE(host.peers[1].dropped);
}

void ExpectNothingLostBetween(SimHost& host, const std::vector<int>& honest) {
  for (int from : honest)
    for (int to : honest) {
      if (from == to) continue;
      EXPECT_EQ(host.Lost(from, to), 0u) << from << " to " << to;
      EXPECT_EQ(host.OutOfOrder(from, to), 0u) << from << " to " << to;
      EXPECT_EQ(host.Received(from, to), host.Sent(from, to)) << from << " to " << to;
    }
}

// --- no reader holds a sender's traffic to others ---

struct ReaderCase {
  const char* name;
  int connections;
  int lastPlayers;          // players of each connection at fault
  SimHost::Pace pace;       // theirs
  bool meshAndStream;       // a game's mesh among all; else L streams kilobytes to each at fault
  double runMs;
  bool readerDropped;
  int atFault = 1;          // the last ones
};

TEST(HostSchedulerTest, NoReaderHoldsASendersTrafficToOthers) {
  const ReaderCase cases[] = {
      {"a reader deaf for 5 s, then reading", 3, 1, [](double now) { return now < 5000 ? 0.0 : -1.0; }, false, 10000,
       false},
      {"a reader deaf for good", 3, 1, SimHost::Deaf, false, 15000, true},
      {"a sender paced to a 40 KB/s reader", 3, 1, SimHost::Steady(40000), false, 20000, false},
      {"a deaf player in a game's mesh of eight", 8, 1, SimHost::Deaf, true, 40000, true},
      // (dropped below the floor: it takes less than it is sent)
      {"64 players alternating 9 s deaf and 0.3 s reading in the mesh", 8, 64, SimHost::Alternating(9000, 300), true,
       40000, true},
      // each falls behind in turn: L is held for them 100 ms a second at most
      {"L paced to six readers at 40 KB/s", 8, 1, SimHost::Steady(40000), false, 20000, false, 6},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimHost host(c.connections, kStallMs);
    const int first = c.connections - c.atFault;
    std::vector<int> honest;
    for (int i = 0; i < c.connections; ++i) {
      if (i < first) honest.push_back(i);
      if (i < first) continue;
      host.peers[static_cast<size_t>(i)].players = c.lastPlayers;
      host.peers[static_cast<size_t>(i)].pace = c.pace;
    }
    host.Every(20, [&] { host.Ping(0, 1); });
    if (c.meshAndStream)
      GameMesh(host, honest);
    else
      host.Every(5, [&] {
        for (int i = first; i < c.connections; ++i) host.Send(0, SimHost::PlayerOf(i), 1024);
      });
    host.Run(c.runMs);
    host.StopTraffic();
    host.Run(1000);
    ExpectThePairServed(host);
    ExpectNothingLostBetween(host, honest);
    for (int i = first; i < c.connections; ++i)
      EXPECT_EQ(host.peers[static_cast<size_t>(i)].dropped, c.readerDropped) << i;
  }
}

// --- every source gets its share of a reader ---

// L broadcasts 200 bytes 30 times a second beside a connection that floods
// 200-byte broadcasts as fast as its system takes them: a reader M that takes
// more than L sends gets every one of L's broadcasts in order, and is kept.
TEST(HostSchedulerTest, AnHonestBroadcasterGetsItsShareBesideAFlood) {
  const double paces[] = {200 * 1000, 20 * 1000};
  for (double pace : paces) {
    SCOPED_TRACE(std::to_string(pace) + " B/s");
    SimHost host(3, kStallMs);
    host.peers[1].pace = SimHost::Steady(pace);
    host.Every(33, [&] { host.Send(0, kToEverybody, 200); });
    host.Every(SimHost::kStepMs, [&] {
      for (int i = 0; i < 50; ++i) host.Send(2, kToEverybody, 200);
    });
    host.Run(12000);
    host.StopTraffic();
    host.Run(8000);
    EXPECT_FALSE(host.peers[1].dropped) << "M was dropped";
    EXPECT_EQ(host.Lost(0, 1), 0u);
    EXPECT_EQ(host.Received(0, 1), host.Sent(0, 1)) << "L's broadcasts at M";
    EXPECT_GT(host.rules.counters().missed, 0u) << "the flood's excess was missed";
  }
}

// The same at the reader's queue, on the scheduler alone: the flood keeps its
// share full all the time, the reader takes its pace's worth every 5 ms, and L
// broadcasts 200 bytes 30 times a second. Each of L's frames is queued (never
// missed) and is taken within one round: behind at most the stage and a frame
// of each source, not behind the flood's share.
TEST(HostSchedulerTest, AnHonestSourceIsServedWithinOneRoundBesideAFlood) {
  struct Case {
    double pace;
    size_t floodPayload;
  };
  for (const Case& c : {Case{200 * 1000, 200}, Case{64 * 1000, 1024}, Case{20 * 1000, 1024}}) {
    SCOPED_TRACE(std::to_string(c.pace) + " B/s, flood of " + std::to_string(c.floodPayload) + " bytes");
    NetHostScheduler rules(8192);
    const int reader = 1, honest = 2, flood = 3;
    for (int slot : {reader, honest, flood}) rules.Open(slot, 0, false);
    NetFrameBuffer floodFrame, honestFrame;
    floodFrame.Set(kFrameMessage, kToEverybody, 300, std::string(c.floodPayload, 'f').data(),
                   static_cast<uint16_t>(c.floodPayload));
    const uint16_t to = 200;
    std::deque<double> queuedAt;  // L's frames not taken yet, when queued
    std::string taken;            // what the reader took, not yet whole
    double allowance = 0, longestMs = 0;
    uint32_t sent = 0, arrived = 0;
    constexpr double kStepMs = 5;
    for (double now = 0; now < 20000; now += kStepMs) {
      if (now >= 33.0 * sent && now < 15000) {
        const std::string payload = std::to_string(sent) + std::string(200, 'l');
        honestFrame.Set(kFrameMessage, kToEverybody, 400, payload.data(), 200);
        EXPECT_EQ(rules.QueueCopies(honest, reader, honestFrame.bytes, honestFrame.size(), &to, 1, now), 1u)
            << "L's frame " << sent << " missed";
        queuedAt.push_back(now);
        ++sent;
      }
      while (now < 15000 &&
             rules.QueueCopies(flood, reader, floodFrame.bytes, floodFrame.size(), &to, 1, now) == 1) {
      }
      NetSendQueue& out = rules.Out(reader);
      allowance = std::min(allowance + c.pace * kStepMs / 1000, c.pace * kStepMs / 1000 + kNetFrameBytes);
      while (allowance >= 1 && out.FrontSize() > 0) {
        const size_t n = std::min(out.FrontSize(), static_cast<size_t>(allowance));
        taken.append(reinterpret_cast<const char*>(out.Front()), n);
        rules.Took(reader, n, now);
        allowance -= static_cast<double>(n);
      }
      size_t at = 0;
      for (size_t size; taken.size() - at >= static_cast<size_t>(kNetHeaderBytes) &&
                        taken.size() - at >= (size = kNetHeaderBytes + (static_cast<uint8_t>(taken[at + 1]) |
                                                                        static_cast<uint8_t>(taken[at + 2]) << 8));
           at += size) {
        if (static_cast<uint8_t>(taken[at + 5]) != (400 & 0xFF)) continue;
        ASSERT_EQ(std::stoul(taken.substr(at + kNetHeaderBytes, 8)), arrived) << "L's frames in order";
        longestMs = std::max(longestMs, now - queuedAt.front());
        queuedAt.pop_front();
        ++arrived;
      }
      taken.erase(0, at);
    }
    EXPECT_EQ(arrived, sent);
    // a round: the stage, and a frame of each of the two sources
    const double roundMs = 1000.0 * (NetSendQueue::kStageBytes + 2 * kNetFrameBytes) / c.pace + 2 * kStepMs;
    EXPECT_LE(longestMs, roundMs);
    EXPECT_GT(rules.counters().missed, 0u) << "the flood's excess was missed";
  }
}

// What a reader's system may hold unsent follows what the reader took over
// the last 100 ms: a reader that takes much gets all the system may hold, one
// that takes little a few KiB, and one that stopped taking no more.
TEST(HostSchedulerTest, TheSystemHoldsAReadersPacesWorth) {
  constexpr size_t kMost = 64 * 1024;
  struct Case {
    const char* name;
    double bytesPerSecond;  // taken every 5 ms for a second
    double askedAfterMs;    // the mark asked this long after the last take
    size_t most;
    size_t mark;
  };
  const Case cases[] = {
      {"a fast reader", 100e6, 0, kMost, kMost},
      {"a reader at 1 MB/s", 1e6, 0, kMost, 10000},
      {"a reader at 400 KB/s", 400e3, 0, kMost, 4000},
      {"a reader at 64 KB/s", 64e3, 0, kMost, NetPaceMark::kLeastBytes},
      {"a reader at 20 KB/s", 20e3, 0, kMost, NetPaceMark::kLeastBytes},
      {"a reader that took nothing", 0, 0, kMost, NetPaceMark::kLeastBytes},
      {"a fast reader, 150 ms after it stopped", 100e6, 150, kMost, NetPaceMark::kLeastBytes},
      {"a fast reader, 60 ms after it stopped", 100e6, 60, kMost, kMost},
      {"a system let hold less than the least", 100e6, 0, 1000, 1000},
  };
  for (const Case& c : cases) {
    NetPaceMark pace;
    double now = 0;
    for (; now < 1000; now += 5) pace.Took(static_cast<size_t>(c.bytesPerSecond * 5 / 1000), now);
    EXPECT_EQ(pace.Mark(c.most, now - 5 + c.askedAfterMs), c.mark) << c.name;
  }
}

// A slow reader's queue stages no more than its system takes now, in whole
// frames: what waits beyond stays with its sources, so a frame that comes
// next is served in its turn, not behind bytes already handed over.
TEST(HostSchedulerTest, AReaderIsStagedNoMoreThanItsSystemTakes) {
  constexpr size_t kMost = 64 * 1024;
  constexpr size_t kMark = NetPaceMark::kLeastBytes;  // a reader that took nothing yet
  NetHostScheduler rules(8192);
  const int reader = 1, a = 2, b = 3;
  for (int slot : {reader, a, b}) rules.Open(slot, 0, false);
  NetFrameBuffer frame;
  frame.Set(kFrameMessage, 300, 200, std::string(200, 'x').data(), 200);
  const size_t size = static_cast<size_t>(frame.size());
  for (int i = 0; i < 40; ++i)
    for (int source : {a, b}) rules.Unicast(source, reader, frame.bytes, size, 0);
  NetSendQueue& out = rules.Out(reader);
  struct Case {
    const char* name;
    int unsent;  // what the system holds (below 0: not known)
    size_t room;
  };
  const Case cases[] = {
      {"the system holds the mark", static_cast<int>(kMark), 0},
      {"the system holds more", static_cast<int>(kMark) + 5000, 0},
      {"room for less than a frame", static_cast<int>(kMark) - 100, 100},
      {"room for a few frames", static_cast<int>(kMark) - 700, 700},
      {"not known", -1, kMark},
      {"nothing held", 0, kMark},  // last: it raises the mark
  };
  double now = 1;
  for (const Case& c : cases) {
    ASSERT_TRUE(rules.AsksUnsent(reader, kMost, now)) << c.name;
    // what was staged before goes out, and its system is full
    rules.Offer(reader, static_cast<int>(kMark), kMost, now);
    rules.Took(reader, out.FrontSize(), now);
    ASSERT_EQ(out.FrontSize(), 0u) << c.name;
    EXPECT_EQ(rules.Offer(reader, c.unsent, kMost, now), c.room) << c.name;
    if (c.room == 0) {
      EXPECT_EQ(out.FrontSize(), 0u) << c.name;
    } else {
      EXPECT_GE(out.FrontSize(), std::min(c.room, size)) << c.name;
      EXPECT_LT(out.FrontSize(), c.room + size) << c.name;
      EXPECT_EQ(out.FrontSize() % size, 0u) << c.name << ": whole frames";
      // taking it all uses the room: nothing more is staged
      const size_t staged = out.FrontSize();
      rules.Took(reader, staged, now);
      EXPECT_EQ(out.FrontSize(), 0u) << c.name;
      EXPECT_GT(out.Pending(), 0u) << c.name;
    }
    now += 1;
  }
}

// A reader that takes nothing: one source alone fills its whole room before
// it parks; once the reader took all, two sources fill half each. A source
// whose frames were all taken keeps its share for a second or two after it
// last sent: a flood in between fills only the rest.
TEST(HostSchedulerTest, SourcesShareAReadersRoom) {
  NetHostScheduler rules(8192);
  const int reader = 1, a = 2, b = 3;
  for (int slot : {reader, a, b}) rules.Open(slot, 0, false);
  NetFrameBuffer frame;
  frame.Set(kFrameMessage, 300, 200, std::string(1000, 'x').data(), 1000);
  const size_t size = static_cast<size_t>(frame.size()), cost = size + NetSendQueue::kRunBytes;
  constexpr size_t kRoom = 128 * 1024;  // the README's figure
  const auto fill = [&](const std::vector<int>& sources, double nowMs) {
    for (bool parked = false; !parked;)
      for (int source : sources)
        parked = rules.Unicast(source, reader, frame.bytes, size, nowMs) == NetHostScheduler::Serve::kParked || parked;
  };
  const auto takeAll = [&](double nowMs) {
    while (rules.Out(reader).Pending() > 0 || rules.ParkedBytes(a) + rules.ParkedBytes(b) > 0) {
      rules.Took(reader, rules.Out(reader).Pending(), nowMs);
      rules.Unpark(nowMs);
    }
  };
  fill({a}, 0);
  EXPECT_GT(rules.Out(reader).FootprintFrom(a) + cost, kRoom) << "alone, the whole room";
  takeAll(1);
  fill({a, b}, 2);
  for (int source : {a, b}) {
    EXPECT_GT(rules.Out(reader).FootprintFrom(source) + cost, kRoom / 2) << source;
    EXPECT_LE(rules.Out(reader).FootprintFrom(source), kRoom / 2) << source;
  }
  takeAll(3);
  fill({b}, 900);
  EXPECT_LE(rules.Out(reader).FootprintFrom(b), kRoom / 2) << "a sent a moment ago";
  takeAll(901);
  fill({b}, 2500);
  EXPECT_GT(rules.Out(reader).FootprintFrom(b) + cost, kRoom) << "a has been quiet for two seconds";
}

// A sender faster than its reader, with frames of two sizes: what reaches the
// reader comes in the order it was sent (the excess missed), and the sender's
// pings to a third are answered as ever.
TEST(HostSchedulerTest, WhatReachesASlowReaderComesInOrder) {
  SimHost host(3, kStallMs);
  host.peers[2].pace = SimHost::Steady(40000);
  host.Every(5, [&] {
    host.Send(0, SimHost::PlayerOf(2), 1000);
    host.Send(0, SimHost::PlayerOf(2), 20);
  });
  host.Every(20, [&] { host.Ping(0, 1); });
  host.Run(10000);
  EXPECT_GT(host.Received(0, 2), 100u);
  EXPECT_GT(host.rules.counters().missed, 0u);
  EXPECT_EQ(host.OutOfOrder(0, 2), 0u);
  ExpectThePairServed(host);
}

// Fourteen senders aim kilobyte frames at an id the host gives in the same
// pass (so it knows no reader for them as they are read): each is checked
// against the room of the reader it is served to, so the queue stays within
// its bound and each sender parks within its own.
TEST(HostSchedulerTest, AUnicastIsCheckedAgainstTheReaderItIsServedTo) {
  SimHost host(15, kStallMs);
  host.peers[0].pace = SimHost::Deaf;
  host.peers[0].announcedLate = true;
  for (int sender = 1; sender <= 14; ++sender)
    for (int i = 0; i < 40; ++i) host.Send(sender, SimHost::PlayerOf(0), 1024);
  host.Run(50);
  EXPECT_LE(host.rules.counters().queuePeak, NetHostScheduler::kMaxQueuedBytes);
  EXPECT_LE(host.rules.counters().queuePeak, NetHostScheduler::kReaderRoom + 14 * NetHostScheduler::kWindowBytes);
  EXPECT_LE(host.rules.counters().parkedPeak, NetHostScheduler::kParkBytes);
}

// --- credit ---

// Four connections share a pass's budget of 4 MiB: one that overdraws by
// 2.5 MiB is held for the two passes whose shares pay its debt; a pass that
// read nothing pays every debt at once, however deep; the host program's own
// connection is never in debt.
TEST(HostSchedulerTest, ADebtHoldsItsConnectionUntilSharesOrIdleTimePayIt) {
  constexpr int64_t kMiB = 1024 * 1024, kBudget = 4 * kMiB, kMinShare = 4 * 1024;
  NetHostScheduler rules(8192);
  rules.Open(0, 0, true);
  for (int slot : {1, 2, 3}) rules.Open(slot, 0, false);
  rules.RenewShares(4, kBudget, kMinShare, false);
  rules.Charge(1, 3 * kMiB + kMiB / 2);
  rules.Charge(0, 100 * kMiB);
  EXPECT_FALSE(rules.InDebt(0)) << "the program's own";
  int heldPasses = 0;
  for (; rules.InDebt(1) && heldPasses < 10; ++heldPasses) rules.RenewShares(4, kBudget, kMinShare, false);
  EXPECT_EQ(heldPasses, 3) << "held through two passes: the third one's share pays the last of 2.5 MiB";
  rules.Charge(2, 10 * kMiB);
  rules.Charge(3, kMiB + 1);
  ASSERT_TRUE(rules.InDebt(2) && rules.InDebt(3));
  rules.RenewShares(4, kBudget, kMinShare, true);
  EXPECT_FALSE(rules.InDebt(2) || rules.InDebt(3)) << "idle time pays every debt";
  EXPECT_EQ(rules.counters().debtsPastIdlePass, 0u);
  EXPECT_EQ(rules.counters().debtPeak, 9 * kMiB);
  EXPECT_EQ(rules.counters().charged, 3 * kMiB + kMiB / 2 + 10 * kMiB + kMiB + 1);
}

// Each pass renews the shares of three connections and reads each while it
// is not in debt, 64 frames at most, each charged as read: one sends frames
// costing 12,000 (a broadcast to a crowd), one frames costing 130. The host
// reads them in proportion to what they cost, not frame for frame.
TEST(HostSchedulerTest, FramesAreReadInProportionToWhatTheyCost) {
  constexpr int64_t kBudget = 1024 * 1024, kMinShare = 4 * 1024;
  constexpr int64_t kBig = 12000, kSmall = 130;
  NetHostScheduler rules(8192);
  for (int slot : {1, 2, 3}) rules.Open(slot, 0, false);
  uint64_t big = 0, small = 0;
  for (int pass = 0; pass < 2000; ++pass) {
    rules.RenewShares(3, kBudget, kMinShare, false);
    for (int n = 0; n < 64 && !rules.InDebt(1); ++n, ++big) rules.Charge(1, kBig);
    for (int n = 0; n < 64 && !rules.InDebt(2); ++n, ++small) rules.Charge(2, kSmall);
  }
  // the small one reads its 64 a pass; the big one its share's worth
  EXPECT_EQ(small, 64u * 2000);
  const double bigBytes = static_cast<double>(big) * kBig;
  EXPECT_NEAR(bigBytes / 2000, static_cast<double>(kBudget / 3), kBig) << "a share a pass";
}

// --- the floor and the clocks ---

struct FloorCase {
  const char* name;
  SimHost::Pace pace;
  double sentBytesPerSecond;  // L's unicasts to the reader
  Drop verdict;  // kSlow, kStuck; kKeep: kept through byMs
  double byMs;   // dropped by then
};

TEST(HostSchedulerTest, AReaderIsDroppedOnlyBelowTheFloorAndInTime) {
  // the floor is 32 KB/s (32,768 B/s)
  const FloorCase cases[] = {
      {"31,000 B/s with more waiting all the time", SimHost::Steady(31000), 200 * 1000, Drop::kSlow, 2 * kStallMs},
      {"34,000 B/s, just above the floor", SimHost::Steady(34000), 200 * 1000, Drop::kKeep, 40000},
      {"20 KB/s, taking all it is sent", SimHost::Steady(20000), 15000, Drop::kKeep, 40000},
      // (as slow or as stuck: the floor's first window ends with the stall time)
      {"deaf", SimHost::Deaf, 200 * 1000, Drop::kStuck, kStallMs + 2 * SimHost::kStepMs},
      // what it took long ago does not cover what it does not take now
      {"100 KB/s for 30 s, then 20 KB/s", [](double now) { return now < 30000 ? 100.0 : 20.0; }, 200 * 1000,
       Drop::kSlow, 30000 + 2 * kStallMs},
  };
  for (const FloorCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimHost host(3, kStallMs);
    host.peers[2].pace = c.pace;
    const double every = 1024 * 1000 / c.sentBytesPerSecond;
    host.Every(every, [&] { host.Send(0, SimHost::PlayerOf(2), 1024); });
    host.Every(20, [&] { host.Ping(0, 1); });
    host.Run(c.byMs);
    const SimHost::Peer& reader = host.peers[2];
    if (c.verdict == Drop::kStuck) {
      EXPECT_NE(reader.droppedFor, Drop::kKeep);
    } else {
      EXPECT_EQ(reader.droppedFor, c.verdict) << "at " << reader.droppedAtMs << " ms";
    }
    if (c.verdict == Drop::kSlow) {
      EXPECT_GE(reader.droppedAtMs, kStallMs) << "judged over a whole window";
    }
    ExpectThePairServed(host);
  }
}

TEST(HostSchedulerTest, TheLastPlayerLeavingStartsTheIdleClockAfresh) {
  NetHostScheduler rules(8192);
  rules.Open(3, 0, false);
  EXPECT_EQ(rules.Judge(3, kStallMs - 1, kStallMs), Drop::kKeep);
  rules.Idle(3).Joined();
  rules.Idle(3).Joined();
  EXPECT_EQ(rules.Judge(3, 20000, kStallMs), Drop::kKeep) << "it holds players";
  rules.Idle(3).Left(20000);
  rules.Idle(3).Left(25000);
  EXPECT_EQ(rules.Judge(3, 25000 + kStallMs - 1, kStallMs), Drop::kKeep) << "idle only since the last left";
  EXPECT_EQ(rules.Judge(3, 25000 + kStallMs + 1, kStallMs), Drop::kIdle);
}

TEST(HostSchedulerTest, AFullTableClosesTheConnectionIdleLongest) {
  NetHostScheduler rules(8192);
  rules.Open(0, 0, true);  // the host program's own: never
  rules.Open(5, 100, false);
  rules.Open(6, 50, false);  // held a player that left at 400
  rules.Idle(6).Joined();
  rules.Open(7, 200, false);
  rules.Open(8, 300, false);  // holds a player
  rules.Idle(8).Joined();
  rules.Idle(6).Left(400);
  EXPECT_EQ(rules.IdleLongest(), 5);
  rules.Close(5);
  EXPECT_EQ(rules.IdleLongest(), 7);
  rules.Close(7);
  EXPECT_EQ(rules.IdleLongest(), 6);
  rules.Close(6);
  EXPECT_EQ(rules.IdleLongest(), -1) << "every one left holds a player, or is the program's";
}

// A connection sent two frames and the start of a third in one go; the host
// took the first and then held the connection (not read) for longer than the
// stall time: the clocks of the frames behind stood meanwhile, so the third is
// not stalled when the connection is read again.
TEST(HostSchedulerTest, AConnectionHeldByTheHostIsNotStalled) {
  NetFrameBuffer frame;
  frame.Set(kFrameMessage, 300, 200, "abc", 3);
  const std::string whole(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size()));
  simhost::ByteSource source{whole + whole + whole.substr(0, 3)};
  NetFrameReader reader;
  NetStallClock stall;
  ASSERT_EQ(reader.Read(simhost::ByteSource::Receive, &source, 0, kStallMs), 1);
  stall.Stop(10);
  const double heldMs = kStallMs + 5000;
  reader.Resume(stall.Start(10 + heldMs));
  EXPECT_FALSE(stall.stopped());
  ASSERT_EQ(reader.Read(simhost::ByteSource::Receive, &source, 10 + heldMs, kStallMs), 1);
  EXPECT_FALSE(reader.Stalled(11 + heldMs, kStallMs)) << "the begun frame's clock stood while held";
  EXPECT_TRUE(reader.Stalled(11 + heldMs + kStallMs, kStallMs)) << "and runs once it is read";
}

// --- a seeded mix of a game and attacks ---

enum class Attack { kDeaf, kSlow, kAlternating, kUnicastFlood, kBroadcastFlood };
const char* const kAttackNames[] = {"deaf", "slow", "alternating", "unicast flood", "broadcast flood"};

// From a seed: 4-8 honest connections in a game's mesh (each sending to every
// player, attackers included, and broadcasting), L (0) pinging M (1), beside
// 2-12 attackers of 1 to 64 players each. Honest readers take everything.
// Judged: L's round trips, nothing lost between honest connections, no honest
// one dropped, what the host holds within its bounds.
bool MixHolds(uint32_t seed, bool print) {
  std::mt19937 random(seed);
  const int honestCount = 4 + static_cast<int>(random() % 5);
  const int attackers = 2 + static_cast<int>(random() % 11);
  SimHost host(honestCount + attackers, kStallMs);
  std::vector<int> honest;
  for (int i = 0; i < honestCount; ++i) honest.push_back(i);
  std::string kinds;
  for (int a = 0; a < attackers; ++a) {
    const int c = honestCount + a;
    SimHost::Peer& peer = host.peers[static_cast<size_t>(c)];
    peer.players = random() % 2 ? 1 : 1 + static_cast<int>(random() % 64);
    const Attack attack = static_cast<Attack>(random() % 5);
    kinds += std::string(kAttackNames[static_cast<int>(attack)]) + "/" + std::to_string(peer.players) + " ";
    switch (attack) {
      case Attack::kDeaf:
        peer.pace = SimHost::Deaf;
        break;
      case Attack::kSlow:
        peer.pace = SimHost::Steady(1000.0 * (1 + random() % 100));
        break;
      case Attack::kAlternating:
        peer.pace = SimHost::Alternating(100.0 * (1 + random() % 60), 50.0 * (1 + random() % 10));
        break;
      case Attack::kUnicastFlood: {
        const int target = static_cast<int>(random() % host.peers.size());
        const size_t size = 20 + random() % 1000;
        host.Every(SimHost::kStepMs, [&host, c, target, size] {
          for (int i = 0; i < 8; ++i) host.Send(c, SimHost::PlayerOf(target), size);
        });
        break;
      }
      case Attack::kBroadcastFlood: {
        const size_t size = 20 + random() % 1000;
        host.Every(SimHost::kStepMs, [&host, c, size] {
          for (int i = 0; i < 8; ++i) host.Send(c, kToEverybody, size);
        });
        break;
      }
    }
  }
  GameMesh(host, honest);
  for (int from : honest) host.Every(100, [&host, from] { host.Send(from, kToEverybody, 200); });
  host.Every(20, [&] { host.Ping(0, 1); });
  host.Run(6000);
  host.StopTraffic();
  host.Run(2000);
  bool clean = !::testing::Test::HasFailure();
  {
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + kinds);
    ExpectThePairServed(host);
    ExpectNothingLostBetween(host, honest);
    for (int c : honest) EXPECT_FALSE(host.peers[static_cast<size_t>(c)].dropped) << c;
    EXPECT_LE(host.rules.counters().queuePeak, NetHostScheduler::kMaxQueuedBytes);
    EXPECT_LE(host.rules.counters().parkedPeak, NetHostScheduler::kParkBytes);
  }
  clean = clean && !::testing::Test::HasFailure();
  if (print)
    std::printf("figure mix seed %u: %d honest, %s| L %.1f / %.1f ms | %s\n", seed, honestCount, kinds.c_str(),
                host.RoundTrips(0).Median(), host.RoundTrips(0).Max(), clean ? "clean" : "FAILED");
  return clean;
}

// The test run tries 10 seeds; VALDREMO_NET_SEEDS=n tries 1..n and prints a
// line for each.
TEST(HostSchedulerTest, AGamesHonestPlayersLoseNothingBesideASeededMixOfAttacks) {
  const char* seeds = std::getenv("VALDREMO_NET_SEEDS");
  const uint32_t count = seeds != nullptr ? static_cast<uint32_t>(std::atoi(seeds)) : 10;
  for (uint32_t seed = 1; seed <= count; ++seed)
    if (!MixHolds(seed, seeds != nullptr)) break;
}

}  // namespace
