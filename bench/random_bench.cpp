// RandomInt draws per second: each draw runs a whole 256-word ISAAC pass, so
// this is the cost of one generation pass plus the modulo.
#include <benchmark/benchmark.h>

#include "runtime/values/isaac_random.h"

namespace {

void BM_RandomInt(benchmark::State& state) {
  SeedRandom(200);
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(RandomInt(n));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomInt)->Arg(639)->Arg(2147483647);

void BM_SeedRandom(benchmark::State& state) {
  int seed = 0;
  for (auto _ : state) {
    SeedRandom(seed++);
    benchmark::DoNotOptimize(isaacState.results[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeedRandom);

}  // namespace
