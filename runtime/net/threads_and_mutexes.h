// The thread and mutex shim of the network session, with errno-style results:
// 0 success, 22 invalid argument, 12 out of memory, 36 lock already held by the
// caller, 1 unlock by a thread that does not hold the lock.
#pragma once
#include <cstdint>

constexpr int kRtOk = 0;
constexpr int kRtNotOwner = 1;
constexpr int kRtOutOfMemory = 12;
constexpr int kRtInvalid = 22;
constexpr int kRtAlreadyHeld = 36;

struct RtMutex;
using RtThreadFunction = uint32_t (*)(void* arg);
// A started thread; 0 = none, -1 = the start failed.
using RtThreadHandle = intptr_t;

int RtMutexCreate(RtMutex** out);
// A second lock by the holder does not nest: it returns 36 and one unlock
// releases the mutex.
int RtMutexLock(RtMutex** mutex);
int RtMutexUnlock(RtMutex** mutex);
// Frees the mutex and sets the caller's handle to null.
int RtMutexDestroy(RtMutex** mutex);

// Starts fn(arg). Joinable: the handle to join; not joinable: 0, and the thread
// ends by returning. -1 when it cannot start.
RtThreadHandle RtThreadCreate(RtThreadFunction fn, void* arg, bool joinable);
// Waits for the thread, stores its result when asked and forgets the handle.
int RtThreadJoin(RtThreadHandle thread, uint32_t* exitCode);
void RtThreadYield();
void RtSleep(uint32_t ms);
