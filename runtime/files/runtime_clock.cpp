// The runtime clock over the platform's monotonic milliseconds. Before InitTimer
// chooses the fine counter, readings are whole milliseconds like a tick count.
#include "runtime/files/runtime_clock.h"

#include <cmath>

#include "runtime/platform/clock.h"

RuntimeClockState RuntimeClock;

namespace {

double ReadingMs() {
  double now = platform::MonotonicNowMs();
  return RuntimeClock.hasCounter ? now : std::floor(now);
}

}  // namespace

void InitTimer() {
  // The monotonic clock always exists here; it counts in milliseconds.
  RuntimeClock.counterFrequency = 1000.0;
  RuntimeClock.hasCounter = 1;
}

double ElapsedMs() {
  double reading = ReadingMs();
  // 0.0 means "no base yet", so a first reading of exactly 0.0 is taken again
  if (RuntimeClock.firstCallMs == 0.0) RuntimeClock.firstCallMs = reading;
  return reading - RuntimeClock.firstCallMs;
}

double ElapsedSinceStartMs() { return ElapsedMs() - RuntimeClock.startStampMs; }

double LastFrameMs() {
  double length = RuntimeClock.frameStampNow - RuntimeClock.frameStampPrev;
  return length > 0.0 ? length : 1.0;
}

void SleepMs(uint32_t ms) { platform::SleepFor(ms); }
