// The planner's search node and NodeFactory, the pool it takes nodes from: a
// stack allocator reserved before a search and emptied as a whole, so a search
// never allocates.
#pragma once
#include <cstdint>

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
  virtual ~NodeFactory();

  // n fresh, uninitialised nodes in place of the old pool; false for n = 0 (the
  // old pool stays) and when the memory cannot be had (the pool is then empty).
  bool Reserve(uint32_t n);
  // The next free node, or null when the pool is used up.
  Node* Take() { return next < count ? &pool[next++] : nullptr; }
  // Gives back the n nodes taken last (never more than were taken).
  void Release(uint32_t n) { next = n < next ? next - n : 0; }

  uint32_t Count() const { return count; }
  uint32_t Used() const { return next; }
  // The i-th node handed out (i < Used()); the planner keys its cell table by it.
  Node* NodeAt(uint32_t i) const { return &pool[i]; }
  uint32_t IndexOf(const Node* node) const { return static_cast<uint32_t>(node - pool); }

 private:
  uint32_t count = 0;
  Node* pool = nullptr;  // count nodes in one block
  uint32_t next = 0;     // index of the next node to hand out
};
