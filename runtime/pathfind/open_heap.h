// OpenHeap: the planner's open list, a 4-ary heap of cells keyed by
// (f, insertion order): the lowest f comes out first, among equal f the entry
// pushed earliest. A cell whose cost improves is pushed again rather than
// moved; its older entry goes stale and is dropped when it surfaces, or all at
// once when the heap runs out of room.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

class OpenHeap {
 public:
  struct Entry {
    // f's bits above the insertion order: f is never negative, so the bits
    // order as the number does, and one compare settles key and tie
    uint64_t key;
    uint32_t cell;
    float g;  // the cell's cost when pushed: a lower cost since makes it stale
  };

  // Room for capacity entries; false when the memory cannot be had.
  bool Reset(uint32_t capacity);
  void Clear() {
    size = 0;
    nextOrder = 0;
  }
  // Entries held, stale ones included.
  uint32_t Size() const { return size; }
  bool IsFull() const { return size == capacity; }

  // The heap is not full; f >= 0.
  void Push(uint32_t cell, float f, float g);
  // The entry with the lowest key; the heap is not empty.
  Entry PopMin();
  // Keeps only the entries isLive(entry) accepts.
  template <typename IsLive>
  void DropStale(IsLive isLive);

  // Where the insertion count goes on from: it wraps after 2^32 pushes, and
  // tests start it near there.
  void SetNextOrder(uint32_t order) { nextOrder = order; }

 private:
  struct AlignedDelete {
    void operator()(Entry* p) const;
  };
  // The children of i are 4i + 1 .. 4i + 4; three unused slots before the root
  // put each family of four in one cache line.
  static constexpr uint32_t kRootSlot = 3;
  Entry& At(uint32_t i) { return slots[i + kRootSlot]; }
  static uint64_t KeyOf(float f, uint32_t order) {
    uint32_t bits;
    f += 0.0f;  // -0 becomes +0
    std::memcpy(&bits, &f, sizeof bits);
    return uint64_t{bits} << 32 | order;
  }
  void SiftUp(uint32_t i, Entry e);
  void SiftDown(uint32_t i, Entry e);
  void Heapify();
  // Renumbers the entries 0, 1, ... in key order before the count wraps.
  void RestartOrder();

  std::unique_ptr<Entry[], AlignedDelete> slots;
  uint32_t capacity = 0;
  uint32_t size = 0;
  uint32_t nextOrder = 0;
};

template <typename IsLive>
void OpenHeap::DropStale(IsLive isLive) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < size; ++i)
    if (isLive(At(i))) At(kept++) = At(i);
  size = kept;
  Heapify();
}
