// The doubly linked lists the session keeps its players and frames in: nodes
// owned by their list, unlinked in constant time.
#pragma once
#include <cstdint>

struct NetListNode {
  NetListNode* prev = nullptr;
  NetListNode* next = nullptr;
  virtual ~NetListNode() = default;
};

struct NetList {
  NetListNode* first = nullptr;
  NetListNode* last = nullptr;
  uint32_t count = 0;

  void Append(NetListNode* node);
  // Appends node while the list holds fewer than limit nodes, else deletes it.
  void AppendOrDelete(NetListNode* node, uint32_t limit);
  void Unlink(NetListNode* node);
  NetListNode* TakeFirst();
  // Moves every node of other behind this list's last, leaving other empty.
  void AppendAll(NetList& other);
  // Unlinks and deletes every node.
  void Clear();
};
