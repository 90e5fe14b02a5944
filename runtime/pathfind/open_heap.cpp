// OpenHeap: sifting with the moved entry held aside, each landing recorded in
// the node's place.
#include "runtime/pathfind/open_heap.h"

#include <new>

bool OpenHeap::Reset(uint32_t newCapacity, uint32_t nodeCount) {
  entries.reset();
  place.reset();
  capacity = 0;
  Clear();
  // left uninitialised: an entry is written when pushed, a place when its node is
  entries.reset(new (std::nothrow) Entry[newCapacity]);
  place.reset(new (std::nothrow) uint32_t[nodeCount]);
  if (!entries || !place) {
    entries.reset();
    place.reset();
    return false;
  }
  capacity = newCapacity;
  return true;
}

bool OpenHeap::Push(uint32_t node, float f) {
  if (size == capacity) return false;
  SiftUp(size++, Entry{f, node, nextOrder++});
  return true;
}

uint32_t OpenHeap::PopMin() {
  const uint32_t node = entries[0].node;
  place[node] = kNotOpen;
  if (--size > 0) SiftDown(0, entries[size]);
  return node;
}

void OpenHeap::Rekey(uint32_t node, float f) {
  const uint32_t i = place[node];
  const Entry e{f, node, nextOrder++};
  // the fresh order makes the key larger unless f fell
  if (i > 0 && Before(e, entries[(i - 1) / 2]))
    SiftUp(i, e);
  else
    SiftDown(i, e);
}

void OpenHeap::SiftUp(uint32_t i, Entry e) {
  while (i > 0) {
    const uint32_t parent = (i - 1) / 2;
    if (!Before(e, entries[parent])) break;
    entries[i] = entries[parent];
    place[entries[i].node] = i;
    i = parent;
  }
  entries[i] = e;
  place[e.node] = i;
}

void OpenHeap::SiftDown(uint32_t i, Entry e) {
  for (;;) {
    uint32_t child = 2 * i + 1;
    if (child >= size) break;
    if (child + 1 < size && Before(entries[child + 1], entries[child])) ++child;
    if (!Before(entries[child], e)) break;
    entries[i] = entries[child];
    place[entries[i].node] = i;
    i = child;
  }
  entries[i] = e;
  place[e.node] = i;
}
