// NodeFactory: the one block of nodes a search draws from.
#include "runtime/pathfind/node_factory.h"

#include <new>

NodeFactory::~NodeFactory() { delete[] pool; }

bool NodeFactory::Reserve(uint32_t n) {
  if (n == 0) return false;
  delete[] pool;
  next = 0;
  count = 0;
  pool = new (std::nothrow) Node[n];  // left uninitialised: each node is set when taken
  if (!pool) return false;
  count = n;
  return true;
}
