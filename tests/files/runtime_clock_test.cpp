// The runtime clock over a virtual clock: the base taken by the first reading,
// the tick-count path, the start stamp, frame lengths and the sleep; one smoke
// test on the real clock.
#include "runtime/files/runtime_clock.h"

#include <gtest/gtest.h>

#include "runtime/platform/clock.h"
#include "runtime/platform/fake/virtual_clock.h"

namespace {

// Drives the global RuntimeClock state with a virtual clock that starts at 5000 ms, so that
// readings can be compared exactly. SetUp clears the state before installing the clock, and
// TearDown removes the clock and clears the state again, because a base left over from one test
// would shift the next one's readings. Most tests call InitTimer first, which selects fractional
// readings; the first ElapsedMs then fixes the base that later ones are measured from.
class RuntimeClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeClock = RuntimeClockState{};
    clock.Install();
  }
  void TearDown() override {
    clock.Uninstall();
    RuntimeClock = RuntimeClockState{};
  }
  platform::VirtualClock clock{5000.0};
};

TEST_F(RuntimeClockTest, FirstReadingIsZeroAndLaterOnesFollowTheClock) {
  InitTimer();
  EXPECT_EQ(ElapsedMs(), 0.0);
  clock.Advance(16.5);
  EXPECT_EQ(ElapsedMs(), 16.5);
  // From here each reading itself moves the clock by 16, so consecutive readings differ by that
  // much without Advance.
  clock.SetStepPerReading(16.0);
  double last = ElapsedMs();
  for (int frame = 0; frame < 5; ++frame) {
    double now = ElapsedMs();
    EXPECT_EQ(now - last, 16.0);
    last = now;
  }
}

// A base of 0 doubles as "not taken yet", so a first reading at time 0 does not stick. The reading
// at 40 takes the base and gives 0, and the one at 50 gives 10.
TEST_F(RuntimeClockTest, FirstReadingOfZeroLeavesTheBaseUntaken) {
  platform::VirtualClock atZero(0.0);
  atZero.Install();
  InitTimer();
  EXPECT_EQ(ElapsedMs(), 0.0);
  atZero.Advance(40.0);
  EXPECT_EQ(ElapsedMs(), 0.0);  // the base is taken now, at 40
  atZero.Advance(10.0);
  EXPECT_EQ(ElapsedMs(), 10.0);
  atZero.Uninstall();
}

TEST_F(RuntimeClockTest, WithoutInitTimerReadingsAreWholeMilliseconds) {
  // The first reading at 5000.7 takes the whole tick 5000 as base; a fractional reading would
  // later give 2.6, not 3.
  clock.Advance(0.7);
  EXPECT_EQ(ElapsedMs(), 0.0);
  clock.Advance(2.6);  // 5003.3 -> tick 5003, base 5000
  EXPECT_EQ(ElapsedMs(), 3.0);
}

TEST_F(RuntimeClockTest, SinceStartCountsFromTheStartStamp) {
  InitTimer();
  clock.Advance(25.0);
  EXPECT_EQ(ElapsedSinceStartMs(), ElapsedMs());
  clock.Advance(100.0);
  // The base was taken at 5025, so the stamp is 100; 40 ms later the elapsed time is 140, and 140
  // - 100 gives 40.
  RuntimeClock.startStampMs = ElapsedMs();
  clock.Advance(40.0);
  EXPECT_EQ(ElapsedSinceStartMs(), 40.0);
}

// Differences of 0 and -10 both come out as 1, while 16.5 passes unchanged.
TEST_F(RuntimeClockTest, LastFrameIsNeverZeroOrNegative) {
  struct Case {
    double now, prev, expected;
  } cases[] = {{100.0, 100.0, 1.0}, {116.5, 100.0, 16.5}, {90.0, 100.0, 1.0}, {0.0, 0.0, 1.0}};
  for (const Case& c : cases) {
    RuntimeClock.frameStampNow = c.now;
    RuntimeClock.frameStampPrev = c.prev;
    EXPECT_EQ(LastFrameMs(), c.expected) << c.now << " after " << c.prev;
  }
}

TEST_F(RuntimeClockTest, SleepGoesThroughTheInstalledClock) {
  InitTimer();
  // Called only to take the base before the sleep; otherwise the reading after it would be the
  // first and give 0.
  ElapsedMs();
  SleepMs(20);
  EXPECT_EQ(clock.totalSleptMs, 20u);
  EXPECT_EQ(ElapsedMs(), 20.0);
}

TEST(RuntimeClockRealTest, RealClockMovesForwardAcrossASleep) {
  platform::SetClockSource(nullptr);
  RuntimeClock = RuntimeClockState{};
  InitTimer();
  EXPECT_EQ(ElapsedMs(), 0.0);
  SleepMs(20);
  double elapsed = ElapsedMs();
  // The lower bound leaves a millisecond for rounding, and the wide upper one tolerates a busy
  // machine.
  EXPECT_GE(elapsed, 19.0);
  EXPECT_LT(elapsed, 5000.0);
  RuntimeClock = RuntimeClockState{};
}

}  // namespace
