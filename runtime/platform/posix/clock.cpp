// The real clock over CLOCK_MONOTONIC and the replaceable source behind it.
#include "runtime/platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

// Time reads and sleeps go through activeClock, which starts out as the real clock; SetClockSource
// swaps it, and null brings the real clock back.
double RealNowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void RealSleepMs(unsigned ms) {
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into wait, so an interrupted sleep goes on with the
  // remainder instead of starting over.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

const ClockSource kRealClock = {RealNowMs, RealSleepMs};
const ClockSource* activeClock = &kRealClock;

}  // namespace

double MonotonicNowMs() { return activeClock->nowMs(); }
void SleepFor(unsigned ms) { activeClock->sleepMs(ms); }
void SetClockSource(const ClockSource* source) { activeClock = source ? source : &kRealClock; }

}  // namespace platform
