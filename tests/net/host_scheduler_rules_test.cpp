// Rules of the host that a broader test let slip. On the scheduler's virtual
// clock: the per-second hold budget, the turns of frames waiting for a pass's
// budget, and the clock of a begun frame that stands while its connection is
// not read. Over loopback, the rules the network thread applies as it reads
// and serves: the host's answers wait for room like any frame, a newcomer is
// closed when no id is left, a broadcast's copies are settled for players
// that came or went, and copies missed at a full reader cost the pass
// nothing. The socket tests wait for counters, never for a time.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/commands.h"
#include "runtime/net/net_fairness.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "tests/net/net_test_support.h"
#include "tests/net/sim_host.h"

namespace {

using nettest::Announcement;
using nettest::FrameBytes;
using nettest::RawReceiveFrame;
using nettest::RawSendAll;

// --- the per-second hold budget, on a virtual clock ---

// A sender with frames for readers always waiting, each reader taking at its
// own steady pace: the scheduler is asked for every frame in turn, each 5 ms
// step, as a host's passes ask it. The time the sender is held in all.
struct HoldCase {
  std::vector<double> readerBytesPerSecond;
  size_t frameBytes;
};

double HeldMsOver(const HoldCase& c, double runMs) {
  constexpr double kStepMs = 5;
  const int readers = static_cast<int>(c.readerBytesPerSecond.size());
  NetHostScheduler rules(8192);
  for (int slot = 0; slot <= readers; ++slot) rules.Open(slot, 0, false);
  const std::vector<uint8_t> frame(c.frameBytes, 'f');
  std::vector<double> allowance(static_cast<size_t>(readers), 0);
  int next = 1;  // the reader the sender's next frame is for
  double held = 0;
  for (double now = 0; now < runMs; now += kStepMs) {
    rules.BeginPass();
    for (int n = 0; n < 64 && rules.MayTake(0, next, frame.size(), now); ++n) {
      rules.Unicast(0, next, frame.data(), frame.size(), now);
      next = next % readers + 1;
    }
    if (rules.Held(0)) held += kStepMs;
    for (int r = 1; r <= readers; ++r) {
      double& left = allowance[static_cast<size_t>(r - 1)];
      left += c.readerBytesPerSecond[static_cast<size_t>(r - 1)] * kStepMs / 1000;
      const size_t n = std::min(rules.Out(r).Pending(), static_cast<size_t>(left));
      left -= static_cast<double>(n);
      rules.Took(r, n, now);
    }
    rules.Unpark(now);
  }
  return held;
}

// Readers that each take a little all the time end every hold soon after it
// began (their taking makes room): the holds are short, and only the budget of
// kHoldMs in each kHoldPeriodMs keeps them from holding the sender most of the
// time. A seeded mix of one to six readers at 2 to 40 KB/s and frames of 20
// bytes to a kilobyte.
TEST(HostSchedulerRulesTest, ASenderIsHeldAtMostItsBudgetASecondHoweverShortEachHold) {
  constexpr double kRunMs = 20000;
  const double budget = kRunMs / NetHostScheduler::kHoldPeriodMs * NetHostScheduler::kHoldMs;
  std::mt19937 random(75);
  for (int seed = 0; seed < 12; ++seed) {
    HoldCase c;
    const int readers = 1 + static_cast<int>(random() % 6);
    for (int r = 0; r < readers; ++r) c.readerBytesPerSecond.push_back(2000.0 + random() % 38000);
    c.frameBytes = 20 + random() % 1005;
    SCOPED_TRACE("case " + std::to_string(seed) + ": " + std::to_string(readers) + " readers, frames of " +
                 std::to_string(c.frameBytes));
    // the budget, and one hold it may begin with
    EXPECT_LE(HeldMsOver(c, kRunMs), budget + NetHostScheduler::kHoldMs);
  }
}

// --- turns of frames waiting for a pass's budget, on a virtual clock ---

// Connections with frames to read, each known by its cost, read in passes as
// the host's thread reads them: the scheduler's turns first, then every
// connection from one further on than the last pass began, each as far as
// the scheduler lets it; a frame that costs more than the pass has left
// waits, but for one a pass. After each pass, charges of the list phase
// (settlements, answers) may put connections into debt.
class BudgetPasses {
 public:
  static constexpr int64_t kBudget = NetworkThread::kPassBudget;
  static constexpr int kFramesEach = NetworkThread::kFramesPerPass;

  explicit BudgetPasses(int connections)
      : rules(8192), frames(static_cast<size_t>(connections)), waiting_(static_cast<size_t>(connections), false),
        readIn_(static_cast<size_t>(connections), 0) {
    for (int c = 0; c < connections; ++c) rules.Open(c, 0, false);
  }

  // One pass; then charges[c] to each connection.
  void Pass(const std::vector<int64_t>& charges) {
    ++pass_;
    const int count = static_cast<int>(frames.size());
    rules.RenewShares(count, kBudget, NetworkThread::kMinShare, readNothing_);
    rules.BeginPass();
    left_ = kBudget;
    beyondTaken_ = false;
    read_ = 0;
    const std::vector<int> turns = rules.TakeTurns();
    // the connections whose frames wait, each once, in the order the waits began
    if (!std::equal(turns.begin(), turns.end(), waitOrder_.begin(), waitOrder_.end())) ++turnsOutOfOrder;
    for (int c : turns) Read(c);
    for (int k = 0; k < count; ++k) Read((start_ + k) % count);
    start_ = (start_ + 1) % count;
    readNothing_ = read_ == 0;
    for (int c = 0; c < count; ++c) rules.Charge(c, charges[static_cast<size_t>(c)]);
  }
  bool Done() const {
    for (size_t c = 0; c < frames.size(); ++c)
      if (!frames[c].empty()) return false;
    return true;
  }

  NetHostScheduler rules;
  std::vector<std::deque<int64_t>> frames;  // each connection's, by cost, the next first
  uint64_t turnsOutOfOrder = 0;  // passes whose turns were not the waits in the order they began
  uint64_t waitsBegun = 0;

 private:
  void Read(int c) {
    const size_t at = static_cast<size_t>(c);
    if (readIn_[at] == pass_) return;
    readIn_[at] = pass_;
    const bool inTurn = waiting_[at];
    for (int n = 0; n < kFramesEach && !frames[at].empty() && rules.MayRead(c, n, inTurn); ++n) {
      const int64_t cost = frames[at].front();
      if (cost > left_) {
        if (beyondTaken_) {
          rules.WaitForBudget(c, pass_, !waiting_[at]);
          if (!waiting_[at]) {
            waitOrder_.push_back(c);
            ++waitsBegun;
          }
          waiting_[at] = true;
          return;
        }
        beyondTaken_ = true;
      } else {
        left_ -= cost;
      }
      if (waiting_[at]) {
        rules.TookWaitingFrame(c, pass_);
        waitOrder_.erase(std::find(waitOrder_.begin(), waitOrder_.end(), c));
        waiting_[at] = false;
      }
      rules.Charge(c, cost);
      frames[at].pop_front();
      ++read_;
    }
  }

  std::vector<bool> waiting_;
  std::vector<uint64_t> readIn_;
  std::deque<int> waitOrder_;  // connections whose frames wait, in the order they began to
  uint64_t pass_ = 0;
  int start_ = 0;
  int64_t left_ = 0;
  bool beyondTaken_ = false;
  bool readNothing_ = false;
  int read_ = 0;
};

// A seeded mix of connections sending frames that cost from a kilobyte to
// twice a pass's budget (as many of each order of magnitude), some run into
// debt after the passes (by up to three shares): every pass gives its first turns to the frames that wait for the
// budget, in the order they began to wait, and each is taken within one pass
// more than the frames that waited before it, whether its connection is in
// debt at its turn or has more to read.
TEST(HostSchedulerRulesTest, FramesWaitingForTheBudgetTakeTheirTurnsInOrder) {
  std::mt19937 random(7531);
  uint64_t waits = 0;
  for (int seed = 0; seed < 40; ++seed) {
    const int count = 3 + static_cast<int>(random() % 10);
    BudgetPasses passes(count);
    const int64_t budget = BudgetPasses::kBudget;
    for (auto& frames : passes.frames)
      for (int n = static_cast<int>(random() % 24); n > 0; --n)
        frames.push_back(static_cast<int64_t>(1024 * std::pow(2.0 * budget / 1024, (random() % 1000) / 999.0)));
    const int64_t share = std::max<int64_t>(budget / count, NetworkThread::kMinShare);
    int passCount = 0;
    while (!passes.Done() && passCount < 2000) {
      std::vector<int64_t> charges(static_cast<size_t>(count), 0);
      for (int64_t& charge : charges)
        if (random() % 4 == 0) charge = static_cast<int64_t>(random() % static_cast<uint64_t>(3 * share));
      passes.Pass(charges);
      ++passCount;
    }
    SCOPED_TRACE("case " + std::to_string(seed) + ": " + std::to_string(count) + " connections");
    ASSERT_TRUE(passes.Done()) << "frames left unread";
    EXPECT_EQ(passes.turnsOutOfOrder, 0u) << "a pass's turns were not the waiting frames in the order they began";
    EXPECT_EQ(passes.rules.counters().waitsPastBound, 0u) << "a frame waited longer than those before it allow";
    waits += passes.waitsBegun;
  }
  EXPECT_GT(waits, 100u) << "the mix makes frames wait";
}

// --- the clock of a frame begun, on a virtual clock ---

// A connection that sent a frame and the start of the next in one go, and
// then nothing: the host took the first, and its passes now do not read the
// connection (in debt, or a frame of its waiting), now may read it again,
// finding nothing new, over a seeded mix of stretches. The begun frame's clock
// runs only in the passes that may read it, whether or not a pass reads it
// (ReadAgain) before the clocks are looked at: it is stalled at the first pass
// after it ran the stall time, however long it stood before.
TEST(HostSchedulerRulesTest, ABegunFramesClockRunsOnlyWhileItsConnectionMayBeRead) {
  constexpr double kStepMs = 5, kStallMs = 1000;
  NetFrameBuffer frame;
  frame.Set(kFrameMessage, 300, 200, "abc", 3);
  const std::string whole(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size()));
  std::mt19937 random(1031);
  for (int seed = 0; seed < 40; ++seed) {
    simhost::ByteSource source{whole + whole.substr(0, 3)};
    NetHostScheduler rules(8192);
    rules.Open(0, 0, false);
    NetFrameReader reader;
    ASSERT_EQ(reader.Read(simhost::ByteSource::Receive, &source, 0, kStallMs), 1);
    // stretches of passes, each not reading the connection or free to
    double eligibleMs = 0, now = 0, expectedMs = -1, stalledMs = -1;
    std::string stretches;
    while (stalledMs < 0 && now < 60000) {
      const bool notRead = random() % 2 == 0;
      const double untilMs = now + kStepMs * static_cast<double>(1 + random() % static_cast<uint32_t>(3 * kStallMs / kStepMs));
      stretches += (notRead ? "held " : "free ") + std::to_string(static_cast<int>(untilMs - now)) + " ";
      for (; now < untilMs && stalledMs < 0; now += kStepMs) {
        if (!notRead && random() % 2 == 0) rules.ReadAgain(0, reader, now);
        if (!notRead && expectedMs < 0 && eligibleMs > kStallMs) expectedMs = now;
        if (rules.FrameStalled(0, reader, notRead, now, kStallMs)) stalledMs = now;
        if (!notRead) eligibleMs += kStepMs;
      }
    }
    SCOPED_TRACE("case " + std::to_string(seed) + ": " + stretches);
    EXPECT_EQ(stalledMs, expectedMs) << "stalled after the stall time the frame's clock ran";
  }
}

// --- the thread's rules over loopback ---

NetHostLoad LoadNow() {
  NetSessionLock lock(NetSessionObject);
  return NetSessionObject->load;
}

class HostThreadRulesTest : public nettest::RawHostTest {
 protected:
  nettest::LoopbackOnly loopback_{60000};
  nettest::SessionForTest session_;
};

// A connection that asks question after question and reads none of the
// answers: its answers fill its room and its parking like any frame's, and
// then it is held, not read; an answer is missed only once a hold ran out.
TEST_F(HostThreadRulesTest, AnswersToAConnectionThatDoesNotReadHoldItBeforeOneIsMissed) {
  Host(60000);
  uint16_t qId = 0;
  const int q = AnnouncedPeer(&qId, 4096);
  ASSERT_NE(qId, 0);
  std::string questions;
  for (int i = 0; i < 1000; ++i) questions += FrameBytes(kFrameCountQuery, kToHost, qId);
  // far more answers than the system's buffers, its room and its parking take
  const size_t answerBytes = kNetHeaderBytes + 2;
  const size_t answersHeld = (NetHostScheduler::kReaderRoom + NetHostScheduler::kParkBytes + 512 * 1024) / answerBytes;
  bool sent = true;
  for (size_t asked = 0; sent && asked < answersHeld; asked += 1000) sent = RawSendAll(q, questions);
  ASSERT_TRUE(sent);
  const bool missed = nettest::WaitUntil([] { return LoadNow().copiesDropped > 0; }, 30000);
  const NetHostLoad load = LoadNow();
  ASSERT_TRUE(missed) << "no answer was missed: the queue's peak " << load.queuePeak << ", parked "
                      << load.parkedPeak << ", held " << load.heldBackPeak << ", charged " << load.charged
                      << ", the questioner left " << (NetPopEvent() == qId);
  EXPECT_GE(load.heldBackPeak, 1u) << "the questioner was held for room for its answers";
  EXPECT_GE(load.holdsExpired, 1u) << "answers were missed before a hold ran out";
  EXPECT_LE(load.parkedPeak, NetHostScheduler::kParkBytes);
  EXPECT_EQ(NetIsSessionRunning(), 1);
  NetEndSession();
}

// With no id left to give, a newcomer is closed at once instead of taking a
// place in the table (where it could get no player and, at a full table, would
// close an idle connection to make room).
TEST_F(HostThreadRulesTest, ANewcomerIsClosedAtOnceWhenNoIdIsLeft) {
  Host(60000);
  {
    NetSessionLock lock(NetSessionObject);
    NetSessionObject->nextId = kIdsExhausted;
  }
  const int fd = peers_.Connect(port_);
  ASSERT_GE(fd, 0);
  // the host closes it: the read ends; a connection kept would stay open
  // (and without a player only for the stall time of a minute)
  pollfd entry{fd, POLLIN, 0};
  char byte;
  const bool closed = poll(&entry, 1, 20000) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
  EXPECT_TRUE(closed) << "the newcomer was accepted";
  EXPECT_EQ(NetIsSessionRunning(), 1);
  NetEndSession();
}

// B's broadcast read in the same pass as a frame that changes its players
// (one more announced, or one leaving): its copies were charged for the
// players named as it was read, and the difference is settled as it is
// served, so B pays for the copies made, no more and no fewer.
struct SettlementCase {
  const char* name;
  int players;     // B's before
  bool announce;   // else its last player leaves
  int settled;     // copies settled
};

TEST_F(HostThreadRulesTest, ABroadcastIsSettledForPlayersThatCameOrWentBeforeItWasServed) {
  const SettlementCase cases[] = {
      {"a player of B's announced before the broadcast", 1, true, 1},
      {"a player of B's leaving before the broadcast", 2, false, -1},
  };
  for (const SettlementCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host(60000);
    uint16_t rId = 0;
    const int r = AnnouncedPeer(&rId);
    std::vector<uint16_t> bIds;
    const int b = AnnouncedConnection(c.players, &bIds);
    ASSERT_TRUE(rId != 0 && bIds.size() == static_cast<size_t>(c.players));
    const std::string change =
        c.announce ? Announcement("Neu") : FrameBytes(kFrameLeave, kToHost, bIds.back());
    const std::string payload(600, 'b');
    const std::string broadcast = FrameBytes(kFrameMessage, kToEverybody, bIds.front(), payload);
    const NetHostLoad before = LoadNow();
    InOnePass([&] { ASSERT_TRUE(RawSendAll(b, change + broadcast)); });
    // R has the broadcast; B its new player's id and that player's copy
    ASSERT_EQ(RawReceiveFrame(r, 10000).from(), bIds.front());
    if (c.announce) {
      ASSERT_EQ(RawReceiveFrame(b, 10000).type(), kFramePlayerId);
      ASSERT_EQ(RawReceiveFrame(b, 10000).from(), bIds.front());
    }
    ASSERT_TRUE(RawSendAll(b, FrameBytes(kFrameJoinCheck, kToHost, bIds.front())));
    ASSERT_EQ(RawReceiveFrame(b, 10000).type(), kFrameJoinCheck);
    const NetHostLoad after = LoadNow();
    EXPECT_EQ(after.copiesSettled - before.copiesSettled, c.settled);
    // what B was charged beyond its frames' reading and the host's answers
    // to it: the copies made, each its bytes and a copy's cost
    const int64_t size = static_cast<int64_t>(broadcast.size());
    const int64_t connections = 3;  // R, B and the host program's own, each looked at
    // the change, the broadcast with its look at each connection, the check
    const int64_t frames = static_cast<int64_t>(change.size() + broadcast.size() + kNetHeaderBytes) +
                           3 * NetworkThread::kFrameCost + connections * NetworkThread::kCopyCost;
    const int64_t answers = (c.announce ? kNetHeaderBytes + NetworkThread::kCopyCost : 0) + kNetHeaderBytes + 2 +
                            NetworkThread::kCopyCost;
    const int64_t made = static_cast<int64_t>(after.copiesMade - before.copiesMade);
    EXPECT_EQ(made, c.announce ? 2 : 1) << "R's copy, and the new player's";
    EXPECT_EQ(after.charged - before.charged, frames + answers + made * (size + NetworkThread::kCopyCost));
    NetEndSession();
  }
}

// A deaf connection of 64 players whose room B's broadcasts fill, beside a
// reader R: every copy for the deaf connection is missed from then on, so a
// burst of B's broadcasts costs the passes that read it their looks and R's
// copies, never the copies that the deaf connection will miss.
TEST_F(HostThreadRulesTest, CopiesMissedAtAFullReaderCostThePassNothing) {
  Host(60000);
  std::vector<uint16_t> deafIds;
  AnnouncedConnection(NetworkThread::kMaxPlayersPerConnection, &deafIds, 4096);
  ASSERT_EQ(deafIds.size(), static_cast<size_t>(NetworkThread::kMaxPlayersPerConnection));
  uint16_t rId = 0, bId = 0;
  const int r = AnnouncedPeer(&rId);
  const int b = AnnouncedPeer(&bId);
  ASSERT_TRUE(rId != 0 && bId != 0);
  const std::string broadcast = FrameBytes(kFrameMessage, kToEverybody, bId, std::string(kNetMaxPayload, 'b'));
  const size_t size = broadcast.size();
  // B's copies beyond the room of the deaf connection and the system's buffers
  const size_t burst = 200;
  std::string frames;
  for (size_t i = 0; i < burst; ++i) frames += broadcast;
  std::atomic<bool> stop{false};
  nettest::StoppingThread drain(
      [&] {
        while (!stop) {
          nettest::RawDrain(r);
          nettest::RawDrain(b);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      [&] { stop = true; });
  // one broadcast at a time until one's copies are all missed at the deaf
  // connection: its room is full
  const uint64_t copiesEach = NetworkThread::kMaxPlayersPerConnection + 1;
  const auto served = [] {
    const NetHostLoad load = LoadNow();
    return load.copiesMade + load.copiesPaidBack;
  };
  uint64_t paidBack = 0;
  for (int i = 0; i < 16 && paidBack < NetworkThread::kMaxPlayersPerConnection; ++i) {
    const uint64_t servedBefore = served(), paidBackBefore = LoadNow().copiesPaidBack;
    ASSERT_TRUE(RawSendAll(b, broadcast));
    ASSERT_TRUE(nettest::WaitUntil([&] { return served() >= servedBefore + copiesEach; }, 10000));
    paidBack = LoadNow().copiesPaidBack - paidBackBefore;
  }
  ASSERT_EQ(paidBack, NetworkThread::kMaxPlayersPerConnection) << "the deaf connection's room filled";
  const uint64_t servedBefore = served();
  ASSERT_TRUE(RawSendAll(b, frames));
  ASSERT_TRUE(nettest::WaitUntil([&] { return served() >= servedBefore + burst * copiesEach; }, 30000))
      << "the burst was served";
  drain.Join();
  const NetHostLoad load = LoadNow();
  // before the burst one broadcast a pass, its copies in full; in the burst
  // each pass's frames, their looks and R's copies
  const int64_t copy = static_cast<int64_t>(size) + NetworkThread::kCopyCost;
  const int64_t look = static_cast<int64_t>(size) + NetworkThread::kFrameCost + 4 * NetworkThread::kCopyCost;
  const int64_t one = look + static_cast<int64_t>(copiesEach) * copy;
  EXPECT_LE(load.passCostPeak, std::max(one, NetworkThread::kFramesPerPass * (look + copy)));
  EXPECT_EQ(load.waitPassesPeak, 0u) << "a frame of B's waited for a pass's budget";
  NetEndSession();
}

}  // namespace
