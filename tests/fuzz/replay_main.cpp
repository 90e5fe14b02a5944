// Replay driver for the fuzz targets under the normal compiler: runs a target's
// seeds, then a fixed number of pseudo-random mutations of them (the same ones
// every run), within a time budget. "--write-seeds DIR" writes the seeds as files
// for a real fuzzing run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"

namespace {

using Input = std::vector<uint8_t>;

struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

void Mutate(Input& input, const std::vector<Input>& seeds, Random& random) {
  static const int32_t kInteresting[] = {0, 1, -1, 7, -7, 127, 128, 255, 256, 0x7FFFFFFF,
                                         INT32_MIN, 0x10000, -0x10000};
  int steps = 1 + static_cast<int>(random.Below(4));
  for (int step = 0; step < steps; ++step) {
    switch (random.Below(7)) {
      case 0:  // flip a bit
        if (!input.empty()) input[random.Below(input.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
        break;
      case 1:  // set a byte
        if (!input.empty()) input[random.Below(input.size())] = static_cast<uint8_t>(random.Next());
        break;
      case 2: {  // write a 32-bit value that tends to sit on a boundary
        if (input.size() < 4) break;
        uint32_t value = static_cast<uint32_t>(kInteresting[random.Below(sizeof kInteresting / sizeof kInteresting[0])]);
        // relative to the input's size: offsets counted from either end
        if (random.Below(2) == 0) value += static_cast<uint32_t>(input.size()) * (random.Below(2) ? 1u : ~0u);
        size_t at = random.Below(input.size() - 3);
        for (int i = 0; i < 4; ++i) input[at + i] = static_cast<uint8_t>(value >> (8 * i));
        break;
      }
      case 3:  // cut
        input.resize(random.Below(input.size() + 1));
        break;
      case 4:  // remove a run
        if (!input.empty()) {
          size_t at = random.Below(input.size());
          size_t count = 1 + random.Below(std::min<size_t>(16, input.size() - at));
          input.erase(input.begin() + at, input.begin() + at + count);
        }
        break;
      case 5: {  // insert random bytes
        size_t at = random.Below(input.size() + 1);
        size_t count = 1 + random.Below(8);
        for (size_t i = 0; i < count; ++i) input.insert(input.begin() + at, static_cast<uint8_t>(random.Next()));
        break;
      }
      default: {  // splice in part of another seed
        const Input& other = seeds[random.Below(seeds.size())];
        if (other.empty()) break;
        size_t from = random.Below(other.size());
        size_t count = 1 + random.Below(other.size() - from);
        size_t at = random.Below(input.size() + 1);
        input.insert(input.begin() + at, other.begin() + from, other.begin() + from + count);
        break;
      }
    }
  }
}

bool WriteSeeds(const std::string& dir, const std::vector<Input>& seeds) {
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = dir + "/seed" + std::to_string(i);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    if (!seeds[i].empty()) std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
    std::fclose(file);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Input> seeds = FuzzSeeds();
  seeds.push_back({});
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) return WriteSeeds(argv[2], seeds) ? 0 : 1;
  long iterations = argc > 1 ? std::atol(argv[1]) : 3000;
  double budgetSeconds = argc > 2 ? std::atof(argv[2]) : 8.0;

  for (const Input& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  Random random{0x9E3779B97F4A7C15ull};
  auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (; done < iterations; ++done) {
    Input input = seeds[random.Below(seeds.size())];
    Mutate(input, seeds, random);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() > budgetSeconds) break;
  }
  std::printf("%zu seeds and %ld mutated inputs ran\n", seeds.size(), done);
  return 0;
}
