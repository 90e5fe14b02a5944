// The quit signals over sigaction: the handler only notes them, as nothing
// else is safe inside it; the event collection and the waits look at the notes.
#include "runtime/platform/quit_signals.h"

#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

volatile sig_atomic_t arrived = 0;
volatile sig_atomic_t untaken = 0;
pid_t watchingProcess = 0;

void NoteQuitSignal(int signalNumber) {
  if (getpid() != watchingProcess) {
    // a forked copy (a box) has no frames that would look at the note
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    return;
  }
  arrived = 1;
  untaken = 1;
}

}  // namespace

void WatchQuitSignals() {
  if (watchingProcess == getpid()) return;
  watchingProcess = getpid();
  struct sigaction action = {};
  action.sa_handler = NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  // the waits poll the note; other blocking calls are not cut short by it
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool QuitSignalArrived() { return arrived != 0; }

bool TakeQuitSignal() {
  if (!untaken) return false;
  untaken = 0;
  return true;
}

void ForgetQuitSignals() {
  arrived = 0;
  untaken = 0;
}

}  // namespace platform
