// The runtime's one millisecond time base (frame pacing, frame times, the
// pause loop, the game's timing) and the sleep, over platform::MonotonicNowMs
// and platform::SleepFor, so a virtual clock installed there drives it all.
#pragma once
#include <cstdint>

#include "runtime/files/commands.h"

struct RuntimeClockState {
  double counterFrequency = 0.0;  // counts per second of the fine counter; valid while hasCounter is 1
  uint32_t hasCounter = 0;        // 1: fine monotonic counter; 0: whole-millisecond ticks
  double firstCallMs = 0.0;       // base of ElapsedMs; 0.0 means not taken yet
  double frameStampNow = 0.0;     // ElapsedMs at the start of the current frame
  double frameStampPrev = 0.0;    // ElapsedMs at the start of the previous frame
  double startStampMs = 0.0;      // ElapsedMs at the end of start-up
};

// The process-wide clock state; start-up and the frame loop write the stamps.
// Tests reset it with `RuntimeClock = RuntimeClockState{};`.
extern RuntimeClockState RuntimeClock;

// Chooses the clock source once, before anything reads the clock.
void InitTimer();
// Milliseconds since the first call; the first call returns 0.0.
double ElapsedMs();
