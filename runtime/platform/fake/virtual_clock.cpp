// The test clock behind platform::SetClockSource.
#include "runtime/platform/fake/virtual_clock.h"

#include "runtime/platform/clock.h"

namespace platform {
namespace {

// Serves the clock functions from the instance this pointer names, counting each reading and
// sleep; Install must come before either callback runs.
VirtualClock* activeClock = nullptr;

}  // namespace

VirtualClock::VirtualClock(double startMs) : nowMs_(startMs) {}

VirtualClock::~VirtualClock() { Uninstall(); }

void VirtualClock::Install() {
  // Static, so the pointer passed on stays valid after Install returns.
  static const ClockSource kSource = {ReadActive, SleepActive};
  activeClock = this;
  SetClockSource(&kSource);
}

void VirtualClock::Uninstall() {
  if (activeClock != this) return;
  activeClock = nullptr;
  SetClockSource(nullptr);
}

double VirtualClock::ReadActive() {
  VirtualClock* clock = activeClock;
  double now = clock->nowMs_;
  // The caller gets the time before the step: from 1000 with step 5, readings give 1000, then
  // 1005.
  clock->nowMs_ += clock->stepPerReadingMs_;
  ++clock->readings;
  return now;
}

void VirtualClock::SleepActive(unsigned ms) {
  VirtualClock* clock = activeClock;
  ++clock->sleepCalls;
  clock->totalSleptMs += ms;
  if (clock->sleepAdvances_) clock->nowMs_ += ms;
  if (clock->onSleep) clock->onSleep(ms);
}

}  // namespace platform
