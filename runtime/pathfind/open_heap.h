// OpenHeap: the planner's open list, a binary heap of node indexes keyed by
// (f, insertion order) with each node's place kept for decreasing its key. The
// node with the lowest f comes out first, among equal f the one inserted
// earliest; a node whose key changes counts as newly inserted.
#pragma once
#include <cstdint>
#include <memory>

class OpenHeap {
 public:
  static constexpr uint32_t kNotOpen = 0xFFFFFFFFu;

  // Room for capacity entries over nodes 0 .. nodeCount - 1; false when the
  // memory cannot be had (the heap then holds nothing).
  bool Reset(uint32_t capacity, uint32_t nodeCount);
  void Clear() {
    size = 0;
    nextOrder = 0;
  }
  uint32_t Size() const { return size; }
  // Only for a node that has been pushed since the last Clear.
  bool Contains(uint32_t node) const { return place[node] != kNotOpen; }

  // False when the heap is full.
  bool Push(uint32_t node, float f);
  // The node with the lowest key; the heap is not empty.
  uint32_t PopMin();
  // A new key for a node in the heap, ordered as if it had just been pushed.
  void Rekey(uint32_t node, float f);

 private:
  struct Entry {
    float f;
    uint32_t node;
    uint64_t order;
  };
  static bool Before(const Entry& a, const Entry& b) {
    return a.f < b.f || (a.f == b.f && a.order < b.order);
  }
  void SiftUp(uint32_t i, Entry e);
  void SiftDown(uint32_t i, Entry e);

  std::unique_ptr<Entry[]> entries;
  std::unique_ptr<uint32_t[]> place;  // per node: its entry index, or kNotOpen
  uint32_t capacity = 0;
  uint32_t size = 0;
  uint64_t nextOrder = 0;
};
