// The planner's node and NodeFactory, the pool it takes nodes from: a stack
// allocator reserved before a search and emptied as a whole, so a search never
// allocates.
#pragma once
#include <cstdint>
#include <memory>

struct Node {
  Node* parent;  // the node this cell was reached from; null for the start
  int32_t x;
  int32_t y;
  float f;       // sort key of the open list
  float g;       // cost from the start
  Node* next;    // chain link inside a NodeHashTable bucket
};

class NodeFactory {
 public:
  NodeFactory() = default;
  NodeFactory(const NodeFactory&) = delete;
  NodeFactory& operator=(const NodeFactory&) = delete;
  virtual ~NodeFactory() = default;

  // n fresh, uninitialised nodes in place of the old pool; false for n = 0 (the
  // old pool stays) and when the memory cannot be had (the pool is then empty).
  bool Reserve(uint32_t n);
  // The next free node, or null when the pool is used up.
  Node* Take() {
    if (next == count) return nullptr;
    const uint32_t i = next++;
    return &chunks[i >> kChunkShift][i & (kChunkNodes - 1)];
  }
  // Gives back the n nodes taken last (never more than were taken).
  void Release(uint32_t n) { next = n < next ? next - n : 0; }

  uint32_t Count() const { return count; }
  uint32_t Used() const { return next; }

 private:
  // Nodes come in blocks small enough for the allocator to hand the same
  // memory to the next search: one block the size of a large grid's pool would
  // be fresh pages, faulted in anew, on every search.
  static constexpr uint32_t kChunkShift = 14;
  static constexpr uint32_t kChunkNodes = 1u << kChunkShift;

  uint32_t count = 0;
  std::unique_ptr<std::unique_ptr<Node[]>[]> chunks;
  uint32_t next = 0;  // index of the next node to hand out
};
