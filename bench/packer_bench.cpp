// Packer throughput: pack and unpack MB/s of the own LZ77 format and LZO1X-1
// against zlib level 1 on the same inputs, with the packed/original ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "runtime/files/packer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kInputSize = 1 << 20;

// 0: text of a small vocabulary (data files, scripts); 1: RGBA pixels in runs
// with noise (uncompressed images).
const Bytes& Input(int64_t kind) {
  // Each kind is built on its first request and kept for the whole run, so the packers are
  // measured on identical bytes; a non-empty vector marks a kind as built. kind is used as an
  // index unchecked, so benchmark arguments must stay 0 or 1.
  static Bytes inputs[2];
  Bytes& input = inputs[kind];
  if (!input.empty()) return input;
  // The fixed seed gives the same sequence in every run, which keeps results comparable between
  // runs.
  std::mt19937 random(42);
  if (kind == 0) {
    static const char* const kWords[] = {"der ", "Geist ", "sagt: ", "Hallo, ", "Wanderer! ",
                                         "Edelstein ", "Karte ", "\r\n", "gehe ", "nach ", "Norden "};
    while (input.size() < kInputSize) {
      const char* word = kWords[random() % 11];
      input.insert(input.end(), word, word + std::strlen(word));
    }
  } else {
    while (input.size() < kInputSize) {
      uint8_t pixel[4] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                          static_cast<uint8_t>(random()), 255};
      // random() % 24 gives 0 to 23 and the loop includes zero, so a run is 1 to 24 equal pixels,
      // 4 to 96 bytes.
      for (int run = random() % 24; run >= 0; --run) {
        // About one byte in eight is raised by 1, which breaks up the repeats. The cast wraps, so
        // an alpha of 255 becomes 0 when it is hit.
        for (uint8_t b : pixel) input.push_back(static_cast<uint8_t>(b + (random() % 8 == 0)));
      }
    }
  }
  // Both loops stop at or just past the limit, since a word or run is added whole. The cut gives
  // exactly kInputSize bytes, the figure Report counts with.
  input.resize(kInputSize);
  return input;
}

void Report(benchmark::State& state, size_t packed) {
  // Counts unpacked bytes in both directions, so pack and unpack speeds share one scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInputSize));
  state.counters["ratio"] = static_cast<double>(packed) / kInputSize;
}

void PackerPack(benchmark::State& state, int method) {
  const Bytes& input = Input(state.range(0));
  Packer packer;
  packer.method = method;
  for (auto _ : state) {
    benchmark::DoNotOptimize(packer.Pack(input.data(), static_cast<int32_t>(input.size())));
  }
  Report(state, static_cast<size_t>(packer.outLength));
}

void PackerUnpack(benchmark::State& state, int method) {
  const Bytes& input = Input(state.range(0));
  Packer packer;
  packer.method = method;
  packer.Pack(input.data(), static_cast<int32_t>(input.size()));
  // Copied before unpacking because Unpack reports its result through the same packer's outLength,
  // which is compared with the input size below.
  Bytes packed(packer.out, packer.out + packer.outLength);
  for (auto _ : state) {
    benchmark::DoNotOptimize(packer.Unpack(packed.data(), static_cast<int32_t>(packed.size())));
  }
  if (packer.outLength != static_cast<int32_t>(input.size())) state.SkipWithError("round trip failed");
  Report(state, packed.size());
}

void BM_PackOwn(benchmark::State& state) { PackerPack(state, 0); }
void BM_UnpackOwn(benchmark::State& state) { PackerUnpack(state, 0); }
void BM_PackLzo(benchmark::State& state) { PackerPack(state, 1); }
void BM_UnpackLzo(benchmark::State& state) { PackerUnpack(state, 1); }

void BM_PackZlib1(benchmark::State& state) {
  const Bytes& input = Input(state.range(0));
  // compressBound is zlib's worst case for this input size, so compress2 cannot run out of room.
  Bytes packed(compressBound(input.size()));
  uLongf length = 0;
  for (auto _ : state) {
    // compress2 reads length as the room available and overwrites it with the packed size. Without
    // this reset, the second pass would be offered only the first pass's packed size.
    length = packed.size();
    compress2(packed.data(), &length, input.data(), input.size(), 1);
    benchmark::DoNotOptimize(length);
  }
  Report(state, length);
}

void BM_UnpackZlib1(benchmark::State& state) {
  const Bytes& input = Input(state.range(0));
  Bytes packed(compressBound(input.size()));
  uLongf length = packed.size();
  compress2(packed.data(), &length, input.data(), input.size(), 1);
  Bytes output(input.size());
  for (auto _ : state) {
    // Set anew in each pass for the same reason: capacity going in, unpacked size coming out.
    uLongf outLength = output.size();
    uncompress(output.data(), &outLength, packed.data(), length);
    benchmark::DoNotOptimize(outLength);
  }
  Report(state, length);
}

}  // namespace

// Argument: 0 = text, 1 = RGBA pixels.
BENCHMARK(BM_PackOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackLzo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackLzo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackZlib1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackZlib1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
