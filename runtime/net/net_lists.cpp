// The session's linked lists: appending (within a bound or not), unlinking,
// taking the first node, joining two lists and deleting every node.
#include "runtime/net/net_lists.h"

void NetList::Append(NetListNode* node) {
  node->next = nullptr;
  node->prev = last;
  if (last)
    last->next = node;
  else
    first = node;
  last = node;
  ++count;
}

void NetList::AppendOrDelete(NetListNode* node, uint32_t limit) {
  if (count < limit)
    Append(node);
  else
    delete node;
}

void NetList::Unlink(NetListNode* node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    last = node->prev;
  node->prev = node->next = nullptr;
  --count;
}

NetListNode* NetList::TakeFirst() {
  NetListNode* node = first;
  if (node) Unlink(node);
  return node;
}

void NetList::AppendAll(NetList& other) {
  if (other.first == nullptr) return;
  other.first->prev = last;
  if (last)
    last->next = other.first;
  else
    first = other.first;
  last = other.last;
  count += other.count;
  other.first = other.last = nullptr;
  other.count = 0;
}

void NetList::Clear() {
  while (NetListNode* node = TakeFirst()) delete node;
}
