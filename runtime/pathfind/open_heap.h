// OpenHeap: the planner's open list, a binary heap of cells keyed by
// (f, insertion order): the lowest f comes out first, among equal f the entry
// pushed earliest. A cell whose cost improves is pushed again rather than
// moved; its older entry goes stale and is dropped when it surfaces, or all at
// once when the heap runs out of room.
#pragma once
#include <cstdint>
#include <memory>

class OpenHeap {
 public:
  struct Entry {
    float f;         // the search key
    uint32_t order;  // insertion count at the push
    uint32_t cell;
    float g;         // the cell's cost when pushed: a lower cost since makes it stale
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

  // The heap is not full.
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
  static bool Before(const Entry& a, const Entry& b) {
    return a.f < b.f || (a.f == b.f && a.order < b.order);
  }
  void SiftUp(uint32_t i, Entry e);
  void SiftDown(uint32_t i, Entry e);
  void Heapify();
  // Renumbers the entries 0, 1, ... in key order before the count wraps.
  void RestartOrder();

  std::unique_ptr<Entry[]> entries;
  uint32_t capacity = 0;
  uint32_t size = 0;
  uint32_t nextOrder = 0;
};

template <typename IsLive>
void OpenHeap::DropStale(IsLive isLive) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < size; ++i)
    if (isLive(entries[i])) entries[kept++] = entries[i];
  size = kept;
  Heapify();
}
