// Blocks of memory for large lists that are filled soon after they are made.
// Fresh memory costs a fault at its first touch for every page the system hands
// out; a block of many megabytes filled at once (a mesh's vertices) spends more
// time in those faults than in reading its data, unless it lies on large pages.
#pragma once
#include <cstddef>

namespace platform {

// Blocks from this size on are placed on large pages where the system has them
// (padded to whole large pages, each wastes less than it holds).
constexpr size_t kLargePageBlockBytes = size_t{2} << 20;

// A block of at least bytes bytes, released with std::free; nullptr when there
// is no memory. A block of kLargePageBlockBytes or more starts on a large-page
// boundary, is padded to whole large pages and is advised to be backed by them;
// where the system offers none it is an ordinary block.
void* AllocateBlock(size_t bytes);

}  // namespace platform
