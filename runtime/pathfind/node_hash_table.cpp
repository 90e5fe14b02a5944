// NodeHashTable and its cursor.
#include "runtime/pathfind/node_hash_table.h"

#include <cstring>
#include <new>

// Keeps nodes in singly linked chains, one per bucket, and walks or unlinks them through a cursor.
// Without an array the table uses its inline member as the one bucket, so lookups need no special
// case. The cursor holds the address of the pointer leading to the current node, be it a bucket
// head or a next field, so unlinking is one store.
NodeHashTable::NodeHashTable(const NodeHashTable& other) { *this = other; }

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
  if (this == &other) return *this;
  FreeBuckets();
  if (other.bits == 0) {
    // Only the head is copied: the source's bucket pointer would lead into the other table.
    single = other.buckets[0];
    return *this;
  }
  Node** copy = new (std::nothrow) Node*[other.BucketCount()];
  if (!copy) return *this;  // stays an empty table of one bucket
  std::memcpy(copy, other.buckets, sizeof(Node*) * other.BucketCount());
  buckets = copy;
  bits = other.bits;
  return *this;
}

uint32_t NodeHashTable::SetBits(uint32_t newBits) {
  if (newBits > 24) newBits = 24;
  // Columns and rows get half the bits each, so the count must be even: 5 becomes 4, giving 16
  // buckets for 4 columns by 4 rows.
  newBits &= ~1u;
  FreeBuckets();
  if (newBits == 0) return 0;
  Node** fresh = new (std::nothrow) Node*[size_t{1} << newBits]();
  if (!fresh) return 0;
  buckets = fresh;
  bits = newBits;
  return bits;
}

bool NodeHashTable::Insert(Node* node) {
  if (!node) return false;
  Node** head = &buckets[BucketIndex(node->x, node->y)];
  // Linking the head node a second time would make it its own follower, and walks would never end.
  for (Node* n = *head; n; n = n->next)
    if (n == node) return false;
  node->next = *head;
  *head = node;
  return true;
}

uint32_t NodeHashTable::Count() const {
  uint32_t count = 0;
  for (uint32_t b = BucketCount(); b-- > 0;)
    for (Node* n = buckets[b]; n; n = n->next) ++count;
  return count;
}

void NodeHashTable::Clear() { std::memset(buckets, 0, sizeof(Node*) * BucketCount()); }

void NodeHashTable::ReleaseAll(NodeFactory& factory) {
  // The factory takes back by count, last taken first, so the chained nodes must be exactly the
  // latest ones. Counting needs the chains still in place.
  factory.Release(Count());
  Clear();
}

void NodeHashTable::FreeBuckets() {
  if (buckets != &single) delete[] buckets;
  buckets = &single;
  single = nullptr;
  bits = 0;
}

// --- the cursor ---

Node* NodeHashTable::Iterator::FirstFromBucket(uint32_t from) {
  removed = false;
  for (uint32_t b = from; b < table->BucketCount(); ++b) {
    if (table->buckets[b]) {
      bucket = b;
      link = &table->buckets[b];
      current = *link;
      return current;
    }
  }
  current = nullptr;
  link = nullptr;
  return nullptr;
}

Node* NodeHashTable::Iterator::First() { return FirstFromBucket(0); }

Node* NodeHashTable::Iterator::Find(int32_t x, int32_t y) {
  removed = false;
  bucket = table->BucketIndex(x, y);
  link = &table->buckets[bucket];
  for (current = *link; current; current = *link) {
    if (current->x == x && current->y == y) return current;
    link = &current->next;
  }
  return nullptr;
}

Node* NodeHashTable::Iterator::Advance() {
  if (!current) return nullptr;
  // after Remove the follower already sits where link points
  if (!removed) link = &current->next;
  removed = false;
  current = *link;
  if (current) return current;
  return FirstFromBucket(bucket + 1);
}

Node* NodeHashTable::Iterator::Remove() {
  if (!current || removed) return nullptr;
  *link = current->next;
  removed = true;
  return current;
}

Node* NodeHashTable::Iterator::RemoveAndAdvance() {
  if (!current || removed) return nullptr;
  Node* gone = current;
  *link = current->next;
  // link stays put, as its target now leads to the follower; only a chain's end moves the cursor
  // to a later bucket.
  current = *link;
  if (!current) FirstFromBucket(bucket + 1);
  return gone;
}
