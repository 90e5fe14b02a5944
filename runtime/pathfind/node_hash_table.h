// NodeHashTable: a set of nodes hashed by grid cell, chained through Node::next,
// with a cursor (Iterator) that finds, walks and unlinks nodes. The table owns
// no nodes; its bucket count is fixed by SetBits.
#pragma once
#include <cstdint>

#include "runtime/pathfind/node_factory.h"

class NodeHashTable {
 public:
  NodeHashTable() = default;
  // Copies share the source's chains: only the bucket array is copied.
  NodeHashTable(const NodeHashTable& other);
  NodeHashTable& operator=(const NodeHashTable& other);
  virtual ~NodeHashTable() { FreeBuckets(); }

  // 1 << bits empty buckets; odd bits round down, more than 24 become 24.
  // Returns the bits in use (0 when the memory cannot be had).
  uint32_t SetBits(uint32_t newBits);
  uint32_t Bits() const { return bits; }
  // Cells repeat every 1 << (bits / 2) columns and rows.
  uint32_t BucketIndex(int32_t x, int32_t y) const {
    const uint32_t half = bits / 2;
    const uint32_t mask = (1u << half) - 1;
    return (static_cast<uint32_t>(x) & mask) | ((static_cast<uint32_t>(y) & mask) << half);
  }
  // False for null and for a node already in its chain; else it heads the chain.
  bool Insert(Node* node);
  uint32_t Count() const;
  // Empties every bucket; the nodes are untouched.
  void Clear();
  // Gives every chained node back to the factory, then empties the buckets.
  void ReleaseAll(NodeFactory& factory);
  void FreeBuckets();

  class Iterator {
   public:
    explicit Iterator(NodeHashTable& table) : table(&table) {}
    Node* First();
    // The node of cell (x, y), or null (the cursor then rests on the chain's end).
    Node* Find(int32_t x, int32_t y);
    Node* Advance();
    // Unlinks the current node and returns it; the cursor stays where the node
    // was, so Advance goes on with the node that followed it.
    Node* Remove();
    // Unlinks the current node, moves on to the one after it and returns the
    // unlinked node.
    Node* RemoveAndAdvance();
    Node* Current() const { return current; }

   private:
    Node* FirstFromBucket(uint32_t from);

    NodeHashTable* table;
    uint32_t bucket = 0;
    Node* current = nullptr;
    Node** link = nullptr;   // the pointer that points at current
    bool removed = false;    // current was unlinked by Remove
  };

 private:
  uint32_t BucketCount() const { return 1u << bits; }

  Node* single = nullptr;      // the one bucket of a table without an array
  Node** buckets = &single;    // 1 << bits entries
  uint32_t bits = 0;
};
