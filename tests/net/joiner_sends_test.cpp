// A joiner whose host stops taking its frames: the main thread's sends never
// wait on the connection, a full queue fails a send at once, and the session
// ends with the stall error once the oldest frame waiting has waited the
// stall time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "runtime/net/commands.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::FrameBytes;
using nettest::NowMs;

// A host of raw frames with a 4 KiB receive window: it gives the joiner an id
// and answers its join check, then reads nothing more (trickle false) or 2 KB
// every 50 ms (trickle true): progress all along, while the oldest frame
// waiting on the joiner's side still waits past the stall time.
class StarvingHost {
 public:
  explicit StarvingHost(bool trickle) : listener_(4096), trickle_(trickle) {
    thread_ = std::thread([this] { Run(); });
  }
  ~StarvingHost() {
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return listener_.port(); }

 private:
  void Run() {
    int fd = -1;
    for (int waited = 0; fd < 0 && waited < 5000 && !stop_; waited += 20) fd = listener_.Accept(20);
    if (fd < 0) return;
    bool joined = false;
    uint16_t nextId = kFirstPlayerId;
    while (!joined && !stop_) {
      NetFrameBuffer frame = nettest::RawReceiveFrame(fd, 50);
      if (frame.type() == kFrameAnnounce) {
        nettest::RawSendAll(fd, FrameBytes(kFramePlayerId, nextId++, 0));
      } else if (frame.type() == kFrameJoinCheck) {
        nettest::RawSendAll(fd, FrameBytes(kFrameJoinCheck, frame.from(), 0, std::string("\x01\x00", 2)));
        joined = true;
      }
    }
    char scratch[2048];
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(trickle_ ? 50 : 20));
      if (trickle_ && recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) == 0) break;
    }
    close(fd);
  }

  nettest::RawListener listener_;
  bool trickle_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class JoinerSendsTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int kStallMs = 1000;
  nettest::LoopbackOnly loopback_{kStallMs};
  nettest::SessionForTest session_;
  nettest::SchedulingLag lag_;
};

// Each refused send, and the end, is read after a call failed on another
// thread (as the network thread's calls fail all along): the reason read is
// the program's own. The test waits for the end however long the machine
// takes; only a send's own time has a bound, scaled by this run's pace (a
// send that waited on the connection would last the stall time).
TEST_P(JoinerSendsTest, SendsNeverWaitAndAStalledHostEndsTheSession) {
  StarvingHost host(GetParam());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), host.port()), 1);
  const RtString text(std::string(1000, 'j').c_str());
  double longestCallMs = 0;
  int refusedFull = 0;
  uint32_t otherReason = 0;
  uint32_t endError = 0;
  double endedAfterMs = -1;
  const double start = NowMs();
  while (NowMs() - start < kStallMs + 30000) {  // given up only when it never ends
    const double before = NowMs();
    const int sent = NetSendMessage(kFirstPlayerId, 0, text);
    // each call less what the machine's lateness during it allows
    longestCallMs = std::max(longestCallMs, NowMs() - before - lag_.Bound(0, before));
    if (!sent) {
      nettest::FailACallElsewhere();
      const uint32_t error = NetLastError();
      if (error == kNetErrorQueueFull)
        ++refusedFull;
      else if (error != kNetErrorStalled && otherReason == 0)
        otherReason = error;
    }
    if (NetIsSessionRunning() == 0) {
      endedAfterMs = NowMs() - start;
      nettest::FailACallElsewhere();
      endError = NetLastError();
      break;
    }
    if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(longestCallMs, 50 * nettest::kTimingSlack) << "the longest NetSendMessage call";
  EXPECT_GT(refusedFull, 0) << "a full queue fails the send at once";
  EXPECT_EQ(otherReason, 0u) << "a refused send reads its own reason";
  ASSERT_GE(endedAfterMs, 0) << "the session ends by itself";
  // the queue fills within moments; its oldest frame then waits the stall
  // time, however much of the rest the trickle takes
  EXPECT_GE(endedAfterMs, kStallMs);
  EXPECT_EQ(endError, kNetErrorStalled) << "read as the session reads as ended: the host took nothing";
  EXPECT_EQ(NetSendMessage(kFirstPlayerId, 0, text), 0);
  nettest::FailACallElsewhere();
  EXPECT_EQ(NetLastError(), kNetErrorStalled) << "later sends say why";
}

INSTANTIATE_TEST_SUITE_P(Hosts, JoinerSendsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ReadingATrickle" : "NeverReading");
                         });

}  // namespace
