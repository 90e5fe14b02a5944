// Large blocks on transparent huge pages: aligned to a huge page and advised
// with madvise before their first touch, so that the kernel backs them by
// 2 MiB pages (one fault each) where it allows it for advised ranges.
#include "runtime/platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

constexpr size_t kHugePageBytes = size_t{2} << 20;

}  // namespace

void* AllocateBlock(size_t bytes) {
  if (bytes < kLargePageBlockBytes) return std::malloc(bytes);
  if (bytes > SIZE_MAX - kHugePageBytes) return nullptr;
  const size_t padded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = std::aligned_alloc(kHugePageBytes, padded);
  if (!block) return std::malloc(bytes);
#ifdef MADV_HUGEPAGE
  // only a hint: a kernel without huge pages leaves the block as it is
  madvise(block, padded, MADV_HUGEPAGE);
#endif
  return block;
}

}  // namespace platform
