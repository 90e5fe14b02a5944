// The mutex shim's result codes and the owner check, and thread start and join.
#include "runtime/net/threads_and_mutexes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(RtMutexTest, CodeSequenceOfOneThread) {
  RtMutex* mutex = nullptr;
  // Without a place to store the new mutex, creation reports an error and does not write through
  // the null pointer.
  EXPECT_EQ(RtMutexCreate(nullptr), kRtInvalid);
  ASSERT_EQ(RtMutexCreate(&mutex), kRtOk);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(RtMutexLock(&mutex), kRtOk);
  // The holder gets a code back and does not block on itself. No count is kept, so the single
  // unlock below is enough and a second one finds no owner.
  EXPECT_EQ(RtMutexLock(&mutex), kRtAlreadyHeld) << "a second lock does not nest";
  EXPECT_EQ(RtMutexUnlock(&mutex), kRtOk) << "one unlock releases it";
  EXPECT_EQ(RtMutexUnlock(&mutex), kRtNotOwner);

  // released for real: another thread can take it at once
  std::thread([&] {
    EXPECT_EQ(RtMutexLock(&mutex), kRtOk);
    EXPECT_EQ(RtMutexUnlock(&mutex), kRtOk);
  }).join();

  EXPECT_EQ(RtMutexDestroy(&mutex), kRtOk);
  // Destroy clears the caller's pointer, which lets the later calls answer kRtInvalid without
  // touching freed memory.
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(RtMutexLock(&mutex), kRtInvalid);
  EXPECT_EQ(RtMutexUnlock(&mutex), kRtInvalid);
  EXPECT_EQ(RtMutexDestroy(&mutex), kRtInvalid);
  EXPECT_EQ(RtMutexLock(nullptr), kRtInvalid);
}

TEST(RtMutexTest, UnlockByAnotherThreadLeavesTheHoldersLock) {
  RtMutex* mutex = nullptr;
  ASSERT_EQ(RtMutexCreate(&mutex), kRtOk);
  ASSERT_EQ(RtMutexLock(&mutex), kRtOk);
  std::atomic<bool> gotIt{false};
  std::thread other([&] {
    EXPECT_EQ(RtMutexUnlock(&mutex), kRtNotOwner);
    EXPECT_EQ(RtMutexLock(&mutex), kRtOk);  // waits for the holder
    gotIt = true;
    RtMutexUnlock(&mutex);
  });
  // Gives the other thread time to reach its lock. If it starts late the check still passes, so a
  // busy machine can't cause a false failure.
  RtSleep(50);
  EXPECT_FALSE(gotIt) << "still held by this thread";
  EXPECT_EQ(RtMutexUnlock(&mutex), kRtOk);
  // Joined before the destroy, because the other thread still uses the mutex until its own unlock.
  other.join();
  EXPECT_TRUE(gotIt);
  RtMutexDestroy(&mutex);
}

TEST(RtThreadTest, JoinableThreadHandsBackItsResult) {
  std::atomic<int> ran{0};
  auto body = [](void* arg) -> uint32_t {
    ++*static_cast<std::atomic<int>*>(arg);
    return 77;
  };
  RtThreadHandle thread = RtThreadCreate(body, &ran, true);
  ASSERT_GT(thread, 0);
  uint32_t exitCode = 0;
  EXPECT_EQ(RtThreadJoin(thread, &exitCode), kRtOk);
  EXPECT_EQ(exitCode, 77u);
  EXPECT_EQ(ran, 1);

  EXPECT_EQ(RtThreadCreate(body, &ran, false), 0) << "a detached thread has no handle";
  // Without a handle there is nothing to join, so the counter is watched for about a second. It
  // lives on this stack and must outlast the detached thread.
  for (int i = 0; i < 200 && ran < 2; ++i) RtSleep(5);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(RtThreadCreate(nullptr, nullptr, true), -1);
  EXPECT_EQ(RtThreadJoin(0, nullptr), kRtInvalid);
}

}  // namespace
