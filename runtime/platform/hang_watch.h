// Whether an end that should finish by itself hangs, judged from readings of the
// wall clock and of the processor time the ending thread has used. A busy
// machine makes an end slow, never still: a thread that waits for nothing gets
// a share of the processor every second however many programs share it. An end
// that waits for something that never comes (a connection that is gone) uses
// none. So an end hangs when its thread stands still, using less than
// kStillCpuMs over kStillMs, or, going round in circles, when it has run
// kLongestMs in all, far longer than an end takes on any machine.
#pragma once

namespace platform {

class HangWatch {
 public:
  static constexpr double kStillMs = 10000.0;
  static constexpr double kStillCpuMs = 5.0;
  static constexpr double kLongestMs = 120000.0;

  // The readings when the end begins: wall clock and the thread's processor
  // time, both in milliseconds.
  void Start(double wallMs, double cpuMs) {
    startWallMs_ = markWallMs_ = wallMs;
    markCpuMs_ = cpuMs;
  }
  // A later reading (taken about once a second); true once the end hangs.
  bool Hung(double wallMs, double cpuMs) {
    if (wallMs - startWallMs_ >= kLongestMs) return true;
    if (cpuMs - markCpuMs_ >= kStillCpuMs) {
      markWallMs_ = wallMs;
      markCpuMs_ = cpuMs;
      return false;
    }
    return wallMs - markWallMs_ >= kStillMs;
  }

 private:
  double startWallMs_ = 0.0;
  double markWallMs_ = 0.0;  // when the thread last moved on by kStillCpuMs
  double markCpuMs_ = 0.0;
};

}  // namespace platform
