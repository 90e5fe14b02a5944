// The open heap: lowest key first with ties in push order, also across the
// wrap of the insertion count, and the purge of stale entries.
#include "runtime/pathfind/open_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

std::vector<uint32_t> PopAll(OpenHeap& heap) {
  std::vector<uint32_t> cells;
  while (heap.Size() > 0) cells.push_back(heap.PopMin().cell);
  return cells;
}

// Pushes seeded keys from a few values (many ties) and checks the pops against
// a stable sort of the same pushes.
void CheckOrder(uint32_t firstOrder) {
  OpenHeap heap;
  ASSERT_TRUE(heap.Reset(500));
  heap.SetNextOrder(firstOrder);
  std::mt19937 rng(firstOrder);
  std::vector<std::pair<float, uint32_t>> pushed;
  std::vector<uint32_t> expected;
  for (uint32_t cell = 0; cell < 400; ++cell) {
    const float f = static_cast<float>(rng() % 7) * 0.5f;
    heap.Push(cell, f, 0);
    pushed.push_back({f, cell});
    if (cell % 50 == 49) {  // pops between the pushes
      std::stable_sort(pushed.begin(), pushed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (int k = 0; k < 20; ++k) {
        expected.push_back(pushed.front().second);
        pushed.erase(pushed.begin());
        ASSERT_EQ(heap.PopMin().cell, expected.back());
      }
    }
  }
  std::stable_sort(pushed.begin(), pushed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> rest;
  for (const auto& p : pushed) rest.push_back(p.second);
  EXPECT_EQ(PopAll(heap), rest);
}

TEST(OpenHeap, LowestKeyFirstAndTiesInPushOrder) { CheckOrder(0); }

TEST(OpenHeap, TiesKeepTheirOrderAcrossTheWrapOfTheInsertionCount) { CheckOrder(UINT32_MAX - 150); }

TEST(OpenHeap, DropStaleKeepsTheLiveEntriesInOrder) {
  OpenHeap heap;
  ASSERT_TRUE(heap.Reset(6));
  const float keys[6] = {3, 1, 2, 1, 5, 2};
  for (uint32_t cell = 0; cell < 6; ++cell) heap.Push(cell, keys[cell], 0);
  EXPECT_TRUE(heap.IsFull());
  heap.DropStale([](const OpenHeap::Entry& e) { return e.cell % 2 == 1; });
  EXPECT_EQ(heap.Size(), 3u);
  heap.Push(6, 1, 0);  // ties with cell 3 and comes after it
  EXPECT_EQ(PopAll(heap), (std::vector<uint32_t>{1, 3, 6, 5}));
}

}  // namespace
