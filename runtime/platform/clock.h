// The time source every frame is paced by, and the sleep. Tests install a
// virtual clock so that pacing, fades and clock-seeded values replay exactly.
#pragma once

namespace platform {

struct ClockSource {
  double (*nowMs)();              // monotonic milliseconds, arbitrary origin
  void (*sleepMs)(unsigned ms);   // gives up the processor for ms milliseconds
};

double MonotonicNowMs();
void SleepFor(unsigned ms);
// nullptr restores the real clock (CLOCK_MONOTONIC and nanosleep).
void SetClockSource(const ClockSource* source);

}  // namespace platform
