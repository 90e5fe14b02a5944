// RtArray element access (with its inline bounds test) against std::vector::at,
// and SortStringRange against std::sort over 100k random texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/values/rt_array.h"

namespace {

// Both 2D benchmarks use these sizes, so one pass reads 256 * 256 = 65536 elements from either
// container and their items-per-second figures compare directly. The grids are filled before the
// timed loop.
constexpr int kWidth = 256;
constexpr int kHeight = 256;

void BM_RtArrayAccess2D(benchmark::State& state) {
  RtArray<double> grid;
  grid.Dim(kWidth, kHeight);
  for (int j = 0; j < kHeight; ++j)
    for (int i = 0; i < kWidth; ++i) grid(i, j) = i + j;
  for (auto _ : state) {
    double sum = 0;
    for (int j = 0; j < kHeight; ++j)
      for (int i = 0; i < kWidth; ++i) sum += grid(i, j);
    // Without this use of sum the optimiser could drop the whole read loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RtArrayAccess2D);

// Lays the grid out flat with i running fastest: element (3, 2) sits at 3 + 2 * 256 = 515. The
// inner loop so walks neighbouring elements, and at() tests only the flat index, not i and j
// apart.
void BM_VectorAt2D(benchmark::State& state) {
  std::vector<double> grid(static_cast<size_t>(kWidth) * kHeight);
  for (int j = 0; j < kHeight; ++j)
    for (int i = 0; i < kWidth; ++i) grid.at(i + static_cast<size_t>(j) * kWidth) = i + j;
  for (auto _ : state) {
    double sum = 0;
    for (int j = 0; j < kHeight; ++j)
      for (int i = 0; i < kWidth; ++i) sum += grid.at(i + static_cast<size_t>(j) * kWidth);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_VectorAt2D);

// 16 to the fourth is 65536 reads, as many as in one 2D pass.
void BM_RtArrayElementAt4D(benchmark::State& state) {
  RtArray<int> cube;
  cube.Dim(16, 16, 16, 16);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int l = 0; l < 16; ++l)
      for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
          for (int i = 0; i < 16; ++i) sum += *cube.ElementAt(i, j, k, l);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 16 * 16 * 16 * 16);
}
BENCHMARK(BM_RtArrayElementAt4D);

constexpr int kTextCount = 100000;

std::vector<RtString> RandomTexts() {
  // The fixed seed gives both sort benchmarks the same texts.
  std::mt19937 rng(42);
  // Both ends are included: lengths run from 4 to 24, and no character is a zero byte, which would
  // end a text early for strcmp.
  std::uniform_int_distribution<int> length(4, 24), letter('0', 'z');
  std::vector<RtString> texts(kTextCount);
  for (RtString& s : texts)
    for (int n = length(rng); n > 0; --n) s.AppendChar(static_cast<char>(letter(rng)));
  return texts;
}

// Sorts a fresh copy of the same texts each iteration; the copy is not timed.
template <typename Sort>
void SortTexts100k(benchmark::State& state, Sort sort) {
  const std::vector<RtString> input = RandomTexts();
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting input itself would leave later iterations with texts already in order.
    std::vector<RtString> texts = input;
    state.ResumeTiming();
    sort(texts);
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetItemsProcessed(state.iterations() * kTextCount);
}

void BM_SortStringRange100k(benchmark::State& state) {
  // The second pointer is the last element itself, not one past it, so the vector must not be
  // empty.
  SortTexts100k(state, [](std::vector<RtString>& texts) { SortStringRange(&texts.front(), &texts.back(), nullptr); });
}
BENCHMARK(BM_SortStringRange100k)->Unit(benchmark::kMillisecond);

void BM_StdSort100k(benchmark::State& state) {
  SortTexts100k(state, [](std::vector<RtString>& texts) {
    std::sort(texts.begin(), texts.end(),
              [](const RtString& a, const RtString& b) { return std::strcmp(a.data, b.data) < 0; });
  });
}
BENCHMARK(BM_StdSort100k)->Unit(benchmark::kMillisecond);

}  // namespace
