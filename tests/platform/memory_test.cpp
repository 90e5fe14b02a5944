// Blocks from the platform's allocator: every size is usable over its whole
// length and released with std::free; large blocks start on a large page, and
// a list that grows across the large-block size keeps what it held.
#include "runtime/platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/values/grow_array.h"

namespace {

TEST(AllocateBlock, EverySizeIsWritableToItsEndAndFreedWithFree) {
  constexpr size_t kLarge = platform::kLargePageBlockBytes;
  for (size_t bytes : {size_t{1}, kLarge - 1, kLarge, kLarge + 4097, 3 * kLarge + 13}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<uint8_t*>(platform::AllocateBlock(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    if (bytes >= kLarge) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20), 0u);
    }
    std::free(block);
  }
}

TEST(AllocateBlock, ListGrowingPastTheLargeBlockSizeKeepsItsElements) {
  GrowArray<int32_t> list{1 << 18, 1024};  // grows 1 MiB at a time
  const int32_t count = static_cast<int32_t>(2 * platform::kLargePageBlockBytes / sizeof(int32_t));
  for (int32_t i = 0; i < count; ++i) {
    ASSERT_TRUE(list.Reserve(int64_t{i} + 1));
    list.data[list.count++] = i;
  }
  for (int32_t i = 0; i < count; i += 4099) ASSERT_EQ(list.data[i], i);
  EXPECT_EQ(list.data[count - 1], count - 1);
}

}  // namespace
