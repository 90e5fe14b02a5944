// Concatenation and number-to-text of RtString next to std::string and snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "runtime/values/rt_string.h"

namespace {

// Every iteration starts from an empty string, so the time covers its construction, all growth
// during the appends and its destruction.
void BM_RtStringAppendPieces(benchmark::State& state) {
  for (auto _ : state) {
    RtString s;
    for (int i = 0; i < 100; ++i) s += "chunk ";
    benchmark::DoNotOptimize(s.data);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_RtStringAppendPieces);

void BM_StdStringAppendPieces(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "chunk ";
    benchmark::DoNotOptimize(s.data());
  }
  // Counts appends, not strings, so the reported rate is pieces per second.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_StdStringAppendPieces);

// The game's typical line: a label, a number, another label.
void BM_RtStringMixedConcat(benchmark::State& state) {
  RtString label("Gems: ");
  int n = 0;
  for (auto _ : state) {
    // The mask keeps the number within 0 to 1023, so the text stays at most four digits long
    // however many iterations run.
    RtString s = label + (n++ & 1023) + " / " + 2.5;
    benchmark::DoNotOptimize(s.data);
  }
}
BENCHMARK(BM_RtStringMixedConcat);

void BM_StdStringMixedConcat(benchmark::State& state) {
  std::string label("Gems: ");
  int n = 0;
  for (auto _ : state) {
    char number[32];
    // %.10g yields "2.5", where std::to_string would yield "2.500000" and make a longer string.
    std::snprintf(number, sizeof number, "%.10g", 2.5);
    std::string s = label + std::to_string(n++ & 1023) + " / " + number;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringMixedConcat);

void BM_RtStringNumberText(benchmark::State& state) {
  double v = 0.1;
  for (auto _ : state) {
    RtString s(v);
    // A new value each pass (0.1, 1.47, 2.84) keeps the conversion from repeating on one number.
    v += 1.37;
    benchmark::DoNotOptimize(s.data);
  }
}
BENCHMARK(BM_RtStringNumberText);

void BM_SnprintfNumberText(benchmark::State& state) {
  double v = 0.1;
  // One buffer serves all passes, so this side builds no string object.
  char text[40];
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%.10g", v);
    v += 1.37;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SnprintfNumberText);

}  // namespace

