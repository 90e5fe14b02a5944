// SIGTERM and SIGINT, the request of a desktop, a service manager or a terminal
// to end the program: noted by a handler of ours, handed to the window as a
// close request, and watched by the waits that hold the program outside its
// frames (a message box, the file dialog), which then end at once.
#pragma once

namespace platform {

// Installs the handlers; later calls do nothing. A copy of this process that
// runs no program of its own (a box the window library shows from a fork) ends
// on the signals instead of noting them.
void WatchQuitSignals();
// A quit signal came since the handlers were installed; stays true.
bool QuitSignalArrived();
// True once for each quit signal not yet taken: the window's events take it.
bool TakeQuitSignal();
// Test seam: forgets the signals noted, for a test that raised one in its own
// process and goes on with an end that only recorded its exit.
void ForgetQuitSignals();

}  // namespace platform
