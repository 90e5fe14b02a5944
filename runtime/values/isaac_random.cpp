// ISAAC generator: the published generation pass and initialisation, behind a
// seeding of this runtime's own (the seed is folded into the mixing words
// block by block before the published initialisation runs).
#include "runtime/values/isaac_random.h"

#include <cstring>

IsaacState isaacState;

namespace {

constexpr uint32_t kGoldenRatio = 0x9e3779b9;

struct MixWords {
  uint32_t w[8];
};

void Mix(MixWords& m) {
  uint32_t& a = m.w[0];
  uint32_t& b = m.w[1];
  uint32_t& c = m.w[2];
  uint32_t& d = m.w[3];
  uint32_t& e = m.w[4];
  uint32_t& f = m.w[5];
  uint32_t& g = m.w[6];
  uint32_t& h = m.w[7];
  a ^= b << 11; d += a; b += c;
  b ^= c >> 2;  e += b; c += d;
  c ^= d << 8;  f += c; d += e;
  d ^= e >> 16; g += d; e += f;
  e ^= f << 10; h += e; f += g;
  f ^= g >> 4;  a += f; g += h;
  g ^= h << 8;  b += g; h += a;
  h ^= a >> 9;  c += h; a += b;
}

// The published initialisation's pass: each block of source is added to the
// mixing words, mixed, and stored into memory.
void MixInto(MixWords& m, const uint32_t* source) {
  for (int i = 0; i < 256; i += 8) {
    for (int j = 0; j < 8; ++j) m.w[j] += source[i + j];
    Mix(m);
    std::memcpy(&isaacState.memory[i], m.w, sizeof m.w);
  }
}

}  // namespace

uint32_t RefillIsaac() {
  IsaacState& s = isaacState;
  uint32_t* mm = s.memory;
  uint32_t* r = s.results;
  uint32_t a = s.a;
  uint32_t b = s.b + ++s.c;
  // One step: the accumulator is stirred by the given shift, then a memory
  // word and a result are produced.
  auto step = [&](int i, uint32_t stirred) {
    uint32_t x = mm[i];
    a = stirred + mm[(i + 128) & 255];
    uint32_t y = mm[(x >> 2) & 255] + a + b;
    mm[i] = y;
    b = mm[(y >> 10) & 255] + x;
    r[i] = b;
  };
  for (int i = 0; i < 256; i += 4) {
    step(i, a ^ (a << 13));
    step(i + 1, a ^ (a >> 6));
    step(i + 2, a ^ (a << 2));
    step(i + 3, a ^ (a >> 16));
  }
  s.a = a;
  s.b = b;
  return r[0];
}

void SeedIsaac(uint32_t seed) {
  std::memset(&isaacState, 0, sizeof isaacState);
  MixWords m;
  for (uint32_t& w : m.w) w = kGoldenRatio;
  for (int i = 0; i < 256; i += 8) {
    m.w[0] += seed;
    Mix(m);
    std::memcpy(&isaacState.memory[i], m.w, sizeof m.w);
  }
  for (int i = 0; i < 4; ++i) Mix(m);
  MixInto(m, isaacState.results);
  MixInto(m, isaacState.memory);
  RefillIsaac();
  isaacState.count = 256;
}

void SeedRandom(int seed) { SeedIsaac(static_cast<uint32_t>(seed)); }

int RandomInt(int n) {
  if (n < 1) return 0;
  // n + 1 in unsigned: RandomInt(INT_MAX) takes the word modulo 2^31.
  return static_cast<int>(RefillIsaac() % (static_cast<uint32_t>(n) + 1u));
}
