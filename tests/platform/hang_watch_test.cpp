// The rule that tells a hung end from a slow one, on readings made up by the
// test: a wall clock read once a second and the ending thread's processor time.
#include "runtime/platform/hang_watch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using platform::HangWatch;

// Feeds one reading a second, the thread using cpuMsPerSecond(second) over
// each; the second (from 1) at which the watch first says hung, 0 for never
// within seconds.
template <typename CpuPerSecond>
int FirstHungSecond(int seconds, CpuPerSecond cpuMsPerSecond) {
  HangWatch watch;
  double wall = 5000.0, cpu = 700.0;  // any origin
  watch.Start(wall, cpu);
  for (int second = 1; second <= seconds; ++second) {
    wall += 1000.0;
    cpu += cpuMsPerSecond(second);
    if (watch.Hung(wall, cpu)) return second;
  }
  return 0;
}

TEST(HangWatch, TellsAStillOrEndlessEndFromASlowOne) {
  const struct Case {
    const char* what;
    double (*cpuMsPerSecond)(int second);
    int hungAt;
  } cases[] = {
      {"still from the start", [](int) { return 0.0; }, 10},
      {"a trickle below the bound", [](int) { return 0.4; }, 10},
      {"working for 20 s, then still", [](int s) { return s <= 20 ? 30.0 : 0.0; }, 30},
      // moving on, however slowly: only the longest end's bound
      {"a busy machine's share of 10 ms a second", [](int) { return 10.0; }, 120},
      {"4 ms a second adds up to the bound every 2 s", [](int) { return 4.0; }, 120},
      {"still for 9 s between works", [](int s) { return s % 10 == 0 ? 6.0 : 0.0; }, 120},
      {"going round in circles", [](int) { return 1000.0; }, 120},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstHungSecond(200, c.cpuMsPerSecond), c.hungAt) << c.what;
}

// Ends that move on however slowly, with pauses shorter than the bound, are
// never cut short within the longest end; one that stops is, 10 s after it
// last moved on.
TEST(HangWatch, SeededSlowEndsAreNeverHungAndStoppedOnesAreAfterTheBound) {
  std::mt19937 random(77);
  for (int round = 0; round < 500; ++round) {
    // seconds of work (5..1000 ms each) and pauses of 1..9 s, taking turns
    std::vector<double> perSecond;
    while (perSecond.size() < 110) {
      std::uniform_int_distribution<int> work(1, 8), pause(1, 9);
      std::uniform_real_distribution<double> share(HangWatch::kStillCpuMs, 1000.0);
      for (int s = work(random); s > 0; --s) perSecond.push_back(share(random));
      for (int s = pause(random); s > 0; --s) perSecond.push_back(0.0);
    }
    perSecond.resize(110);
    auto slow = [&](int second) { return perSecond[second - 1]; };
    ASSERT_EQ(FirstHungSecond(110, slow), 0) << "round " << round;
    // the same, stopping at a random second
    const int stopAt = std::uniform_int_distribution<int>(1, 100)(random);
    auto stopped = [&](int second) { return second < stopAt ? perSecond[second - 1] : 0.0; };
    int lastWork = 0;
    for (int second = 1; second < stopAt; ++second)
      if (perSecond[second - 1] > 0.0) lastWork = second;
    ASSERT_EQ(FirstHungSecond(120, stopped), lastWork + 10) << "round " << round;
  }
}

}  // namespace
