// OpenHeap: sifting with the moved entry held aside, heap rebuilding after a
// purge, and the renumbering that keeps the insertion order across a wrap.
#include "runtime/pathfind/open_heap.h"

#include <algorithm>
#include <new>

namespace {
constexpr std::align_val_t kLineAlignment{64};
}

void OpenHeap::AlignedDelete::operator()(Entry* p) const { ::operator delete[](p, kLineAlignment); }

bool OpenHeap::Reset(uint32_t newCapacity) {
  slots.reset();
  // left uninitialised: an entry is written when pushed
  slots.reset(new (kLineAlignment, std::nothrow) Entry[size_t{newCapacity} + kRootSlot]);
  capacity = slots ? newCapacity : 0;
  Clear();
  return slots != nullptr;
}

void OpenHeap::Push(uint32_t cell, float f, float g) {
  if (nextOrder == UINT32_MAX) RestartOrder();
  SiftUp(size++, Entry{KeyOf(f, nextOrder++), cell, g});
}

OpenHeap::Entry OpenHeap::PopMin() {
  const Entry top = At(0);
  if (--size > 0) SiftDown(0, At(size));
  return top;
}

void OpenHeap::SiftUp(uint32_t i, Entry e) {
  while (i > 0) {
    const uint32_t parent = (i - 1) / 4;
    if (At(parent).key <= e.key) break;
    At(i) = At(parent);
    i = parent;
  }
  At(i) = e;
}

void OpenHeap::SiftDown(uint32_t i, Entry e) {
  for (;;) {
    const uint64_t first = uint64_t{i} * 4 + 1;
    if (first >= size) break;
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(first + 4, size));
    uint32_t best = static_cast<uint32_t>(first);
    for (uint32_t c = best + 1; c < last; ++c)
      if (At(c).key < At(best).key) best = c;
    if (At(best).key >= e.key) break;
    At(i) = At(best);
    i = best;
  }
  At(i) = e;
}

void OpenHeap::Heapify() {
  for (uint32_t i = size / 4 + 1; i-- > 0;)
    if (i < size) SiftDown(i, At(i));
}

void OpenHeap::RestartOrder() {
  // a sorted array is a heap, and numbering it in order keeps every tie as it was
  Entry* first = &At(0);
  std::sort(first, first + size, [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (uint32_t i = 0; i < size; ++i) first[i].key = (first[i].key & ~uint64_t{0xFFFFFFFF}) | i;
  nextOrder = size;
}
