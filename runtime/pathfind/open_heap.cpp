// OpenHeap: sifting with the moved entry held aside, heap rebuilding after a
// purge, and the renumbering that keeps the insertion order across a wrap.
#include "runtime/pathfind/open_heap.h"

#include <algorithm>
#include <new>

bool OpenHeap::Reset(uint32_t newCapacity) {
  // left uninitialised: an entry is written when pushed
  entries.reset(new (std::nothrow) Entry[newCapacity]);
  capacity = entries ? newCapacity : 0;
  Clear();
  return entries != nullptr;
}

void OpenHeap::Push(uint32_t cell, float f, float g) {
  if (nextOrder == UINT32_MAX) RestartOrder();
  SiftUp(size++, Entry{f, nextOrder++, cell, g});
}

OpenHeap::Entry OpenHeap::PopMin() {
  const Entry top = entries[0];
  if (--size > 0) SiftDown(0, entries[size]);
  return top;
}

void OpenHeap::SiftUp(uint32_t i, Entry e) {
  while (i > 0) {
    const uint32_t parent = (i - 1) / 2;
    if (!Before(e, entries[parent])) break;
    entries[i] = entries[parent];
    i = parent;
  }
  entries[i] = e;
}

void OpenHeap::SiftDown(uint32_t i, Entry e) {
  for (;;) {
    uint32_t child = 2 * i + 1;
    if (child >= size) break;
    if (child + 1 < size && Before(entries[child + 1], entries[child])) ++child;
    if (!Before(entries[child], e)) break;
    entries[i] = entries[child];
    i = child;
  }
  entries[i] = e;
}

void OpenHeap::Heapify() {
  for (uint32_t i = size / 2; i-- > 0;) SiftDown(i, entries[i]);
}

void OpenHeap::RestartOrder() {
  // a sorted array is a heap, and numbering it in order keeps every tie as it was
  std::sort(entries.get(), entries.get() + size, Before);
  for (uint32_t i = 0; i < size; ++i) entries[i].order = i;
  nextOrder = size;
}
