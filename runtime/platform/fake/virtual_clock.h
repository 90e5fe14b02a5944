// A clock for tests: time moves only when the test (or a sleep) moves it, so
// frame pacing, fades and clock-seeded values replay exactly. One clock at a
// time is installed into platform::SetClockSource.
#pragma once
#include <cstdint>

namespace platform {

class VirtualClock {
 public:
  // The start should not be 0.0: the runtime clock takes a first reading of 0.0
  // as "no base yet".
  explicit VirtualClock(double startMs = 1000.0);
  ~VirtualClock();  // restores the real clock when this one is still installed
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  void Install();
  void Uninstall();

  void Advance(double ms) { nowMs_ += ms; }
  double NowMs() const { return nowMs_; }
  // Each reading moves the clock on by ms after it is taken (0 = still).
  void SetStepPerReading(double ms) { stepPerReadingMs_ = ms; }
  // Whether a sleep moves the clock on by the time slept (it never blocks).
  void SetSleepAdvances(bool on) { sleepAdvances_ = on; }

  // Runs at every sleep, after the clock moved: lets a test act "meanwhile".
  void (*onSleep)(unsigned ms) = nullptr;

  uint64_t totalSleptMs = 0;
  int sleepCalls = 0;
  int readings = 0;

 private:
  static double ReadActive();
  static void SleepActive(unsigned ms);

  double nowMs_;
  double stepPerReadingMs_ = 0.0;
  bool sleepAdvances_ = true;
};

}  // namespace platform
