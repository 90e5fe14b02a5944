// Loading a map-sized file (4,803 number lines, CR LF ends) through a file
// channel: open, read every line as text or as a number, close.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/files/file_channels.h"
#include "runtime/platform/paths.h"

namespace {

// Both benchmarks read one shared file of this many lines and check their count against it, so a
// reader that drops or splits lines reports an error.
constexpr int kMapLines = 4803;

// Writes the map file once and names it; removed at exit.
const RtString& MapFileName() {
  // The static initialiser runs on the first call only; calling this before the timed loop keeps
  // the writing out of the measurement.
  static RtString name = [] {
    std::string path = platform::TempDir() + "valdremo_bench_" + std::to_string(getpid()) + ".map";
    OpenChannel(1, path.c_str(), 0);
    for (int i = 0; i < kMapLines; ++i) {
      char text[32];
      FormatNumberText(i % 4 == 0 ? 2 + i % 4 : (i * 37) % 308, text);
      WriteChannelLine(1, text);
    }
    CloseChannel(1);
    // The exit handler captures nothing, so the path must be static; being built before atexit is
    // called, it is destroyed only after the handler has run.
    static std::string removeAtExit = path;
    std::atexit([] { std::remove(removeAtExit.c_str()); });
    return RtString(path.c_str());
  }();
  return name;
}

void BM_ReadMapFileLines(benchmark::State& state) {
  const RtString& name = MapFileName();
  RtString line;
  for (auto _ : state) {
    OpenChannel(1, name, 1);
    int lines = 0;
    while (!ChannelAtEnd(1)) {
      ReadChannelLine(1, line);
      ++lines;
    }
    CloseChannel(1);
    if (lines != kMapLines) state.SkipWithError("wrong line count");
    benchmark::DoNotOptimize(line.data);
  }
  state.SetItemsProcessed(state.iterations() * kMapLines);
}
BENCHMARK(BM_ReadMapFileLines)->Unit(benchmark::kMicrosecond);

void BM_ReadMapFileNumbers(benchmark::State& state) {
  const RtString& name = MapFileName();
  for (auto _ : state) {
    OpenChannel(1, name, 1);
    double sum = 0;
    int lines = 0;
    while (!ChannelAtEnd(1)) {
      double value;
      // Each call must use up exactly one line, or the count below comes out wrong.
      ReadChannelNumber(1, value);
      sum += value;
      ++lines;
    }
    CloseChannel(1);
    if (lines != kMapLines) state.SkipWithError("wrong line count");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMapLines);
}
BENCHMARK(BM_ReadMapFileNumbers)->Unit(benchmark::kMicrosecond);

}  // namespace
