// A seeded mix of attacks on a host beside an honest pair L and M (L pings M
// every 20 ms, M answers at once, both read all they are sent): from a seed,
// a generator starts a random mix of unicast and broadcast floods of random
// sizes at random targets, id and count questions, slow, deaf and hovering
// readers, bursts in phase, churning connections and frames left half sent.
// The rules are judged by the host's own counters, not by the clock: the pair
// is never dropped, no frame waits more passes than the frames before it
// allow, a pass costs at most its budget and one frame, no queue passes its
// bound, no reader that takes twice the floor is closed, and every broadcast
// copy charged is made or paid back.
//
// The test run tries a few seeds; VALDREMO_NET_SEEDS=n (bench/host_fairness.sh
// sets it) tries seeds 1..n and prints a line for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <random>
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
using nettest::RawFrames;
using nettest::RawReceiveFrame;
using nettest::RawSendAll;
using nettest::RawSendSome;
using nettest::RawTakeNow;
using nettest::SetNonBlocking;

constexpr double kFloorBytesPerMs = NetworkThread::kSlowReaderBytesPerSecond / 1000;
constexpr int kStallMs = 3000;  // the partial frames' lifetime; long beside a busy machine's stalls
constexpr uint16_t kNobody = 0xFEFE;

NetHostLoad LoadNow() {
  NetSessionLock lock(NetSessionObject);
  return NetSessionObject->load;
}

enum class Kind {
  kUnicastFlood, kBroadcastFlood, kQuestions, kPaced, kDeaf, kHovering, kInPhase, kChurn, kPartial, kForged
};
const char* const kKindNames[] = {"unicast flood", "broadcast flood", "questions", "paced reader", "deaf reader",
                                  "hovering reader", "bursts in phase", "churn", "half frames", "forged broadcasts"};
constexpr int kKinds = 10;

struct Attacker {
  Kind kind;
  int fd = -1;
  std::vector<uint16_t> ids;
  double bytesPerMs = 0;  // a paced reader's pace
  int pauseMs = 0;        // a hovering reader's look away, in each cycle of pauseMs + 20
  std::string batch;      // what a flood sends round and round, or a burst
  size_t at = 0;
  size_t got = 0;
  double sinceMs = 0;
  bool closed = false;
};

class HostAttackMixTest : public nettest::RawHostTest {
 protected:
  // One seed's mix for attackMs beside the pair; a line saying what ran and
  // how the pair fared. Failures are the test's.
  std::string RunSeed(uint32_t seed, double attackMs);

  nettest::LoopbackOnly loopback_{kStallMs};
  nettest::SessionForTest session_;
};

std::string HostAttackMixTest::RunSeed(uint32_t seed, double attackMs) {
  std::mt19937 random(seed);
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  NetSetStallTimeout(kStallMs);
  port_ = nettest::FreeLoopbackPort();
  EXPECT_EQ(NetHostSession(port_), 1);
  std::vector<uint16_t> pairIds;
  const int l = AnnouncedConnection(1, &pairIds);
  const int m = AnnouncedConnection(1, &pairIds);
  if (pairIds.size() != 2) {
    ADD_FAILURE() << "seed " << seed << ": the pair got no ids";
    return "";
  }
  const uint16_t lId = pairIds[0], mId = pairIds[1];

  // the mix: readers first, so that floods have them to aim at
  const int count = uniform(8, nettest::kUnderThreadSanitizer ? 16 : 40);
  std::vector<Attacker> mix(static_cast<size_t>(count));
  int players = 2;
  for (Attacker& a : mix) a.kind = static_cast<Kind>(uniform(0, kKinds - 1));
  std::stable_partition(mix.begin(), mix.end(), [](const Attacker& a) {
    return a.kind == Kind::kPaced || a.kind == Kind::kDeaf || a.kind == Kind::kHovering;
  });
  std::vector<uint16_t> targets = {lId, mId, kNobody};
  for (Attacker& a : mix) {
    const bool reader = a.kind == Kind::kPaced || a.kind == Kind::kDeaf || a.kind == Kind::kHovering;
    if (a.kind == Kind::kChurn || a.kind == Kind::kPartial) {
      a.fd = peers_.Connect(port_);
    } else {
      const int wanted = uniform(1, a.kind == Kind::kDeaf ? NetworkThread::kMaxPlayersPerConnection : 16);
      a.fd = AnnouncedConnection(wanted, &a.ids, reader ? 4096 : 0);
      players += static_cast<int>(a.ids.size());
      if (a.ids.empty()) {
        a.closed = true;
        continue;
      }
    }
    SetNonBlocking(a.fd);
    const uint16_t from = a.ids.empty() ? 0 : a.ids[0];
    const std::string payload(static_cast<size_t>(uniform(0, kNetMaxPayload)), 'a');
    switch (a.kind) {
      case Kind::kUnicastFlood: {
        const uint16_t to = targets[static_cast<size_t>(uniform(0, static_cast<int>(targets.size()) - 1))];
        for (int n = 0; n < 8; ++n) a.batch += FrameBytes(kFrameMessage, to, from, payload);
        break;
      }
      case Kind::kBroadcastFlood:
        for (int n = 0; n < 8; ++n) a.batch += FrameBytes(kFrameMessage, kToEverybody, from, payload);
        break;
      case Kind::kForged:
        // in the name of players of others (and of its own now and then)
        for (int n = 0; n < 8; ++n)
          a.batch += FrameBytes(kFrameMessage, kToEverybody, n == 0 ? from : static_cast<uint16_t>(uniform(101, 400)), payload);
        break;
      case Kind::kQuestions:
      case Kind::kInPhase: {
        const uint16_t index = static_cast<uint16_t>(uniform(0, 9000));
        const std::string word = {static_cast<char>(index & 0xFF), static_cast<char>(index >> 8)};
        for (int n = 0; n < 8; ++n) {
          a.batch += FrameBytes(kFrameIdQuery, kToHost, from, word) + FrameBytes(kFrameCountQuery, kToHost, from);
          if (a.kind == Kind::kInPhase) a.batch += FrameBytes(kFrameMessage, kToEverybody, from, payload);
        }
        break;
      }
      case Kind::kPaced:
        // from a tenth of the floor to ten times it
        a.bytesPerMs = kFloorBytesPerMs * std::pow(10.0, std::uniform_real_distribution<double>(-1, 1)(random));
        targets.push_back(from);
        break;
      case Kind::kHovering:
        a.pauseMs = uniform(50, 2 * kStallMs);
        targets.push_back(from);
        break;
      case Kind::kDeaf:
        targets.push_back(from);
        break;
      case Kind::kChurn:
        a.batch = Announcement("Kurz");
        break;
      case Kind::kPartial:
        a.batch = Announcement("Halb").substr(0, static_cast<size_t>(uniform(1, 100)));
        break;
    }
  }

  // L pings M every 20 ms, M answers; both read all they are sent
  std::atomic<bool> stop{false};
  std::atomic<int> pings{0}, answers{0};
  std::atomic<bool> pairClosed{false};
  nettest::StoppingThread echo(
      [&] {
        RawFrames frames(m);
        while (!stop) {
          const NetFrameBuffer frame = frames.Next(20);
          if (frames.closed()) {
            pairClosed = true;
            return;
          }
          if (frame.type() == kFrameMessage && frame.from() == lId && frame.to() == mId && frame.length() == 4)
            RawSendAll(m, FrameBytes(kFrameMessage, lId, mId, std::string(reinterpret_cast<const char*>(frame.payload()), 4)));
        }
      },
      [&] { stop = true; });
  std::vector<double> sentMs, tripMs;
  std::mutex tripsLock;
  nettest::StoppingThread listen(
      [&] {
        RawFrames frames(l);
        while (!stop) {
          const NetFrameBuffer frame = frames.Next(20);
          if (frames.closed()) {
            pairClosed = true;
            return;
          }
          if (frame.type() != kFrameMessage || frame.from() != mId || frame.length() != 4) continue;
          uint32_t seq;
          std::memcpy(&seq, frame.payload(), 4);
          std::lock_guard<std::mutex> lock(tripsLock);
          if (seq < sentMs.size()) tripMs.push_back(NowMs() - sentMs[seq]);
          ++answers;
        }
      },
      [&] { stop = true; });
  std::atomic<bool> pingStop{false};
  nettest::StoppingThread ping(
      [&] {
        for (uint32_t seq = 0; !pingStop; ++seq) {
          {
            std::lock_guard<std::mutex> lock(tripsLock);
            sentMs.push_back(NowMs());
          }
          ++pings;
          if (!RawSendAll(l, FrameBytes(kFrameMessage, mId, lId, std::string(reinterpret_cast<const char*>(&seq), 4))))
            return;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      },
      [&] { pingStop = true; });

  // the attackers, all driven from this thread without waiting on any
  const double start = NowMs();
  int64_t lastPhase = -1;
  while (NowMs() - start < attackMs) {
    const double now = NowMs();
    const int64_t phase = static_cast<int64_t>((now - start) / 40);
    const bool newPhase = phase != lastPhase;
    lastPhase = phase;
    for (Attacker& a : mix) {
      if (a.closed) continue;
      size_t sink = 0;
      switch (a.kind) {
        case Kind::kUnicastFlood:
        case Kind::kBroadcastFlood:
        case Kind::kForged: {
          RawSendSome(a.fd, a.batch, &a.at);
          a.closed = !RawTakeNow(a.fd, ~size_t{0}, &sink);
          break;
        }
        case Kind::kQuestions:
        case Kind::kInPhase:
          // a burst at every phase, whole or not at all
          if (newPhase && (a.kind == Kind::kInPhase || phase % 3 == 0))
            send(a.fd, a.batch.data(), a.batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          a.closed = !RawTakeNow(a.fd, ~size_t{0}, &sink);
          break;
        case Kind::kPaced: {
          const size_t due = static_cast<size_t>((now - start) * a.bytesPerMs);
          a.closed = !RawTakeNow(a.fd, due > a.got ? due - a.got : 0, &a.got);
          break;
        }
        case Kind::kHovering:
          if (std::fmod(now - start, a.pauseMs + 20.0) >= a.pauseMs) a.closed = !RawTakeNow(a.fd, ~size_t{0}, &a.got);
          break;
        case Kind::kDeaf:
          break;
        case Kind::kChurn:
          // a connection that announces, lingers a moment and goes, and again
          if (now - a.sinceMs > 60) {
            peers_.Close(a.fd);
            a.fd = peers_.Connect(port_);
            if (a.fd < 0) {
              a.closed = true;
              break;
            }
            SetNonBlocking(a.fd);
            send(a.fd, a.batch.data(), a.batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            a.sinceMs = now;
          }
          RawTakeNow(a.fd, ~size_t{0}, &sink);
          break;
        case Kind::kPartial:
          if (a.at == 0) send(a.fd, a.batch.data(), a.batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          a.at = 1;
          break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ping.Join();
  // the answers under way come, then the host settles
  nettest::WaitUntil([&] { return answers.load() >= pings.load(); }, 2000);
  echo.Join();
  listen.Join();

  std::vector<uint16_t> left;
  while (uint16_t id = NetPopEvent()) left.push_back(id);
  const NetHostLoad load = LoadNow();
  const auto dropped = [&](uint16_t id) { return std::find(left.begin(), left.end(), id) != left.end(); };
  std::string kinds;
  int kindCount[kKinds] = {};
  for (const Attacker& a : mix) ++kindCount[static_cast<int>(a.kind)];
  for (int k = 0; k < kKinds; ++k)
    if (kindCount[k] > 0) kinds += (kinds.empty() ? "" : ", ") + std::to_string(kindCount[k]) + " " + kKindNames[k];

  bool clean = true;
  const auto expect = [&](bool holds, const std::string& rule) {
    if (holds) return;
    clean = false;
    ADD_FAILURE() << "seed " << seed << " (" << kinds << "): " << rule;
  };
  expect(!pairClosed.load() && !dropped(lId) && !dropped(mId), "the pair was dropped");
  expect(NetIsSessionRunning() == 1, "the session ended");
  expect(load.waitsPastBound == 0, std::to_string(load.waitsPastBound) + " frames waited past their bound");
  expect(load.debtsPastIdlePass == 0,
         std::to_string(load.debtsPastIdlePass) + " connections stayed in debt after a pass that read nothing");
  // the costliest frame: a broadcast of the largest size to every player
  const int64_t copy = kNetHeaderBytes + kNetMaxPayload + NetworkThread::kCopyCost;
  const int64_t costliest = copy + NetworkThread::kFrameCost + NetworkThread::kCopyCost * NetworkThread::kMaxPeers +
                            static_cast<int64_t>(players) * copy;
  expect(load.passCostPeak <= NetworkThread::kPassBudget + costliest,
         "a pass cost " + std::to_string(load.passCostPeak) + ", beyond its budget and one frame");
  expect(load.queuePeak <= NetworkThread::kMaxQueuedBytes, "a queue reached " + std::to_string(load.queuePeak));
  expect(load.passFramesPeak <= static_cast<uint32_t>(NetworkThread::kPassFrames),
         "a pass read " + std::to_string(load.passFramesPeak) + " frames of peers");
  expect(static_cast<int64_t>(load.copiesCharged) + load.copiesSettled - static_cast<int64_t>(load.copiesPaidBack) ==
             static_cast<int64_t>(load.copiesMade),
         "broadcast copies charged and neither made nor paid back");
  for (const Attacker& a : mix)
    if (a.kind == Kind::kPaced && a.bytesPerMs >= 2 * kFloorBytesPerMs)
      expect(!a.closed && !(!a.ids.empty() && dropped(a.ids[0])),
             "a reader at " + std::to_string(a.bytesPerMs) + " KB/s (twice the floor or more) was dropped");

  std::sort(tripMs.begin(), tripMs.end());
  char line[512];
  std::snprintf(line, sizeof line,
                "seed %u: %s; %d players; L's round trip median %.1f ms, max %.1f ms, %d of %d pings answered; "
                "%llu readers dropped as slow, %llu copies missed; %s",
                seed, kinds.c_str(), players, tripMs.empty() ? 0.0 : tripMs[tripMs.size() / 2],
                tripMs.empty() ? 0.0 : tripMs.back(), answers.load(), pings.load(),
                static_cast<unsigned long long>(load.slowReadersDropped),
                static_cast<unsigned long long>(load.copiesDropped), clean ? "clean" : "FAILED");
  NetEndSession();
  for (Attacker& a : mix)
    if (a.fd >= 0) peers_.Close(a.fd);
  return line;
}

TEST_F(HostAttackMixTest, EveryRuleHoldsUnderASeededMixOfAttacks) {
  const char* wanted = std::getenv("VALDREMO_NET_SEEDS");
  const uint32_t seeds = wanted != nullptr ? static_cast<uint32_t>(std::max(1, std::atoi(wanted))) : 3;
  int clean = 0;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    const std::string line = RunSeed(seed, wanted != nullptr ? 4000 : 2000);
    clean += line.find("clean") != std::string::npos ? 1 : 0;
    if (wanted != nullptr) std::printf("figure attack mix %s\n", line.c_str());
  }
  if (wanted != nullptr) std::printf("figure attack mix: %d of %u seeds clean\n", clean, seeds);
}

}  // namespace
