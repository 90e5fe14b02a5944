// NodeFactory: the blocks of nodes a search draws from.
#include "runtime/pathfind/node_factory.h"

#include <new>

bool NodeFactory::Reserve(uint32_t n) {
  if (n == 0) return false;
  chunks.reset();
  next = 0;
  count = 0;
  const uint32_t chunkCount = static_cast<uint32_t>((uint64_t{n} + kChunkNodes - 1) >> kChunkShift);
  chunks.reset(new (std::nothrow) std::unique_ptr<Node[]>[chunkCount]);
  if (!chunks) return false;
  for (uint32_t c = 0; c < chunkCount; ++c) {
    const uint32_t size = c + 1 < chunkCount ? kChunkNodes : n - c * kChunkNodes;
    // left uninitialised: each node is set when taken
    chunks[c].reset(new (std::nothrow) Node[size]);
    if (!chunks[c]) {
      chunks.reset();
      return false;
    }
  }
  count = n;
  return true;
}
