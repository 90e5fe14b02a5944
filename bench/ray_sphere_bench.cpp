// Ray and sphere tests against every triangle of a 10,000-triangle object (a
// crumpled sheet), reported as triangle tests per second; no GL needed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runtime/engine3d/collision_geometry.h"

namespace {

constexpr int kSide = 71;  // 2 x 70 x 70 = 9,800 triangles, near 10k

// Returns nine floats a triangle, x, y, z for each corner, with shared corners repeated. The tests
// below therefore step by 9 and need no index list.
std::vector<float> Sheet() {
  std::vector<float> triangles;
  auto at = [](int i, int j, std::vector<float>& out) {
    out.push_back(static_cast<float>(i));
    out.push_back(static_cast<float>(j));
    out.push_back(std::sin(i * 0.3f) * std::cos(j * 0.2f));
  };
  for (int i = 0; i + 1 < kSide; ++i)
    for (int j = 0; j + 1 < kSide; ++j) {
      // Splits each cell along the diagonal from (i, j) to (i + 1, j + 1), both halves wound the
      // same way.
      at(i, j, triangles), at(i + 1, j, triangles), at(i + 1, j + 1, triangles);
      at(i, j, triangles), at(i + 1, j + 1, triangles), at(i, j + 1, triangles);
    }
  return triangles;
}

void BM_RayAgainstObject(benchmark::State& state) {
  const std::vector<float> sheet = Sheet();
  const int count = static_cast<int>(sheet.size() / 9);
  // A vertical line near the middle of the sheet. Heights stay within -1 to 1, so it crosses the
  // surface, and the fractions keep it off cell edges and the diagonal.
  const float p0[3] = {35.3f, 35.7f, 10}, p1[3] = {35.3f, 35.7f, -10};
  for (auto _ : state) {
    float nearest = 1e30f;
    for (int t = 0; t < count; ++t) {
      const float r = IntersectRayTriangle(sheet.data() + 9 * t, p0, p1);
      // Zero or less does not count as a hit. There is no early exit, so every iteration performs
      // all 9,800 tests.
      if (r > 0 && r < nearest) nearest = r;
    }
    benchmark::DoNotOptimize(nearest);
  }
  state.counters["tests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RayAgainstObject);

void BM_SphereAgainstObject(benchmark::State& state) {
  const std::vector<float> sheet = Sheet();
  const int count = static_cast<int>(sheet.size() / 9);
  const float centre[3] = {35.3f, 35.7f, 0.5f};
  for (auto _ : state) {
    int hits = 0;
    // Summing the results makes each test's outcome count towards the value kept below.
    for (int t = 0; t < count; ++t) hits += SphereHitsPolygon(sheet.data() + 9 * t, centre, 3, 1.5f);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["tests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SphereAgainstObject);

}  // namespace
