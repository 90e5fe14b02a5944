// The dialect's random numbers: one process-wide ISAAC generator (32-bit words,
// 256-word state) with this runtime's own seeding, and RandomInt, which runs a
// whole generation pass per number. Maps are built from these numbers.
#pragma once
#include <cstdint>

#include "runtime/values/commands.h"

struct IsaacState {
  uint32_t count;          // 256 after seeding; nothing reads it
  uint32_t results[256];
  uint32_t memory[256];
  uint32_t a, b, c;        // accumulator, last result, pass counter
};
// All zero until the first seeding.
extern IsaacState isaacState;

void SeedIsaac(uint32_t seed);
// One full generation pass; returns the first word of results.
uint32_t RefillIsaac();
