// ISAAC random numbers against a golden file made by an independent model of
// the generator (scripts/make_random_golden.py), and the rules of RandomInt.
#include "runtime/values/isaac_random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// seed -> the first 50 RandomInt(639) after SeedRandom(seed)
std::map<int, std::vector<int>> LoadGoldenDraws() {
  std::map<int, std::vector<int>> draws;
  const char* dir = std::getenv("VALDREMO_TEST_DATA");
  std::ifstream file(std::string(dir ? dir : "tests/data") + "/random_int_639.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int seed, value;
    fields >> seed;
    while (fields >> value) draws[seed].push_back(value);
  }
  return draws;
}

TEST(IsaacRandom, DrawsMatchGoldenFile) {
  auto golden = LoadGoldenDraws();
  ASSERT_EQ(golden.size(), 2u);
  for (const auto& [seed, expected] : golden) {
    ASSERT_EQ(expected.size(), 50u);
    SeedRandom(seed);
    EXPECT_EQ(isaacState.count, 256u);
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(RandomInt(639), expected[i]) << "seed " << seed << ", draw " << i;
  }
}

TEST(IsaacRandom, NonPositiveRangeGivesZeroAndLeavesTheSequenceAlone) {
  auto golden = LoadGoldenDraws();
  ASSERT_EQ(golden.count(200), 1u);
  SeedRandom(200);
  for (int expected : golden[200]) {
    IsaacState before = isaacState;
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomInt(-5), 0);
    EXPECT_EQ(RandomInt(INT_MIN), 0);
    ASSERT_EQ(std::memcmp(&before, &isaacState, sizeof before), 0);
    ASSERT_EQ(RandomInt(639), expected);
  }
}

TEST(IsaacRandom, WidestRangeTakesTheWordModuloTwoToThe31) {
  SeedRandom(7);
  for (int i = 0; i < 20; ++i) {
    IsaacState before = isaacState;
    uint32_t word = RefillIsaac();
    isaacState = before;
    EXPECT_EQ(RandomInt(INT_MAX), static_cast<int>(word & 0x7FFFFFFFu));
    // a range of one draws a whole pass as well, and stays within 0..1
    int bit = RandomInt(1);
    EXPECT_TRUE(bit == 0 || bit == 1);
  }
}

}  // namespace
