// The shim over the standard library's threads and a recursive mutex whose
// owner check turns a repeated lock into a no-op.
#include "runtime/net/threads_and_mutexes.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

// Wraps standard threads and a recursive mutex behind result codes. Lock and unlock agree through
// the owner id, set and cleared only while the section is held, so a thread finds its own id there
// only if it holds the lock. A new thread frees the heap block carrying its arguments; a joinable
// one leaves its result in a record that the join reads and deletes.
struct RtMutex {
  std::recursive_mutex section;
  std::atomic<std::thread::id> owner{};
};

namespace {

// What the new thread is handed: it copies the pair and frees it.
struct RtThreadStart {
  RtThreadFunction fn;
  void* arg;
  std::atomic<uint32_t>* exitCode;
};

struct RtThreadRecord {
  std::thread thread;
  std::atomic<uint32_t> exitCode{0};
};

void RtThreadTrampoline(RtThreadStart* start) {
  RtThreadStart copy = *start;
  delete start;
  uint32_t result = copy.fn(copy.arg);
  if (copy.exitCode) *copy.exitCode = result;
}

}  // namespace

int RtMutexCreate(RtMutex** out) {
  if (out == nullptr) return kRtInvalid;
  RtMutex* mutex = new (std::nothrow) RtMutex;
  if (mutex == nullptr) return kRtOutOfMemory;
  *out = mutex;
  return kRtOk;
}

int RtMutexLock(RtMutex** mutex) {
  if (mutex == nullptr || *mutex == nullptr) return kRtInvalid;
  RtMutex& m = **mutex;
  const std::thread::id me = std::this_thread::get_id();
  m.section.lock();
  if (m.owner.load() == me) {
    // The recursive section has just counted a second lock; undoing it leaves one, so a single
    // unlock frees the mutex.
    m.section.unlock();
    return kRtAlreadyHeld;
  }
  m.owner = me;
  return kRtOk;
}

int RtMutexUnlock(RtMutex** mutex) {
  if (mutex == nullptr || *mutex == nullptr) return kRtInvalid;
  RtMutex& m = **mutex;
  if (m.owner.load() != std::this_thread::get_id()) return kRtNotOwner;
  // Clearing comes before the release: done afterwards, it could erase the id of a thread that had
  // just taken the lock.
  m.owner = std::thread::id{};
  m.section.unlock();
  return kRtOk;
}

int RtMutexDestroy(RtMutex** mutex) {
  if (mutex == nullptr || *mutex == nullptr) return kRtInvalid;
  delete *mutex;
  *mutex = nullptr;
  return kRtOk;
}

RtThreadHandle RtThreadCreate(RtThreadFunction fn, void* arg, bool joinable) {
  RtThreadRecord* record = new (std::nothrow) RtThreadRecord;
  RtThreadStart* start = new (std::nothrow) RtThreadStart{fn, arg, nullptr};
  if (record == nullptr || start == nullptr || fn == nullptr) {
    delete record;
    delete start;
    return -1;
  }
  // A detached thread keeps the null pointer, because its record is deleted below while it may
  // still be running.
  if (joinable) start->exitCode = &record->exitCode;
  try {
    record->thread = std::thread(RtThreadTrampoline, start);
  } catch (...) {
    // If the thread constructor throws, the trampoline never ran, so the block is still unfreed.
    delete start;
    delete record;
    return -1;
  }
  if (joinable) return reinterpret_cast<RtThreadHandle>(record);
  record->thread.detach();
  delete record;
  return 0;
}

int RtThreadJoin(RtThreadHandle thread, uint32_t* exitCode) {
  if (thread == 0 || thread == -1) return kRtInvalid;
  auto* record = reinterpret_cast<RtThreadRecord*>(thread);
  if (!record->thread.joinable()) return kRtInvalid;
  record->thread.join();
  if (exitCode) *exitCode = record->exitCode;
  delete record;
  return kRtOk;
}

void RtThreadYield() { std::this_thread::yield(); }
void RtSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
