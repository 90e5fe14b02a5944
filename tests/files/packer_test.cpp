// Packer: the own LZ77 format byte for byte, round trips of both methods, and
// damaged streams that must fail without reading or allocating past their data.
#include "runtime/files/packer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The result is copied out while the local Packer still exists, and the returned length must agree
// with outLength.
Bytes PackBytes(const Bytes& input, int method) {
  Packer packer;
  packer.method = method;
  int32_t length = packer.Pack(input.data(), static_cast<int32_t>(input.size()));
  EXPECT_EQ(length, packer.outLength);
  return Bytes(packer.out, packer.out + packer.outLength);
}

// The failure flag travels separately because an empty result is also what unpacking an empty
// entry gives.
Bytes UnpackBytes(const Bytes& packed, int method, bool* failed) {
  Packer packer;
  packer.method = method;
  int32_t length = packer.Unpack(packed.data(), static_cast<int32_t>(packed.size()));
  EXPECT_EQ(length, packer.outLength);
  *failed = packer.unpackFailed;
  return Bytes(packer.out, packer.out + packer.outLength);
}

// Bytes over the full range hardly repeat, so this is the input that does not compress. The fixed
// seed keeps runs identical.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Words drawn from a small vocabulary: many repeats at all distances, the case
// that fills hash buckets and sends the match search past its 16 slots.
Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"der ", "Geist ", "sagt: ", "Hallo, ", "Wanderer! ",
                                       "Edelstein ", "Karte ", "\r\n", "e ", "en ", "ein "};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < n) {
    const char* word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
  }
  // The last word may overshoot n; cutting it gives exactly the size asked for.
  bytes.resize(n);
  return bytes;
}

// The match search exactly as the format defines it: the bucket's 16 slots most
// recent first, then every position below the 16th down to the window start.
Bytes ReferencePackOwn(const Bytes& in) {
  const int32_t n = static_cast<int32_t>(in.size());
  // 4096 buckets of 16 positions, with 0xFFFFFFFF for an empty slot. A bucket is chosen by the low
  // six bits of a byte and of its successor, 64 * 64 combinations; past the end the successor
  // counts as 0.
  std::vector<uint32_t> chains(4096 * 16, 0xFFFFFFFFu);
  auto next = [&](int32_t p) -> uint8_t { return p + 1 < n ? in[p + 1] : 0; };
  auto insert = [&](int32_t p) {
    uint32_t* bucket = &chains[((in[p] & 63) * 64 + (next(p) & 63)) * 16];
    // Shifting by one slot drops the oldest of the 16 positions and keeps the bucket ordered from
    // newest to oldest.
    std::memmove(bucket + 1, bucket, 15 * sizeof(uint32_t));
    bucket[0] = static_cast<uint32_t>(p);
  };
  Bytes out;
  // A group starts with its flag byte, whose bits are filled in as up to eight items are appended
  // behind it.
  Bytes group{0};
  int items = 0;
  auto flush = [&]() {
    out.insert(out.end(), group.begin(), group.end());
    group.assign(1, 0);
    items = 0;
  };
  // The first byte has nothing before it to copy from, so it is a literal without a search.
  if (n > 0) {
    insert(0);
    group.push_back(in[0]);
    items = 1;
  }
  for (int32_t p = 1; p < n;) {
    // A pair stores its length minus 2 in four bits, so 15 + 2 = 17 is the longest. The distance
    // has four high and seven low bits, so 2047 is the farthest.
    int32_t limit = std::min(17, n - p);
    int64_t windowStart = std::max(p - 2047, 0);
    int32_t best = 0, bestPos = 0;
    // Only a strictly longer match replaces the best one, so among equals the first candidate
    // tried, the nearest, wins. The comparison may run past p itself, which is how overlapping
    // pairs arise. True means the limit is reached and the search can stop.
    auto consider = [&](int64_t c) {
      int32_t k = 0;
      while (k < limit && in[c + k] == in[p + k]) ++k;
      if (k > best) best = k, bestPos = static_cast<int32_t>(c);
      return best >= limit;
    };
    const uint32_t* bucket = &chains[((in[p] & 63) * 64 + (next(p) & 63)) * 16];
    bool done = false;
    int slot = 0;
    for (; slot < 16 && !done; ++slot) {
      // Slots run from newest to oldest, so the first empty or too old one ends the search.
      // Leaving early keeps slot below 16, which also rules out the scan below.
      if (bucket[slot] == 0xFFFFFFFFu || bucket[slot] < windowStart) break;
      done = consider(bucket[slot]);
    }
    // A bucket full of positions inside the window may have dropped older ones, so everything
    // below its 16th is tried byte by byte.
    if (!done && slot == 16) {
      for (int64_t c = static_cast<int64_t>(bucket[15]) - 1; c >= windowStart; --c) {
        if (consider(c)) break;
      }
    }
    uint8_t bit = static_cast<uint8_t>(0x80 >> items);
    // A pair costs two bytes, so shorter matches stay literals. It also keeps the low nibble at 1
    // or more, so a pair never begins with the 0 byte that marks the end.
    if (best >= 3) {
      int32_t distance = p - bestPos;
      group[0] |= bit;
      // Distance 300 and length 5 give 300 >> 7 = 2 and 5 - 2 = 3, so 0x23, followed by 300 & 127
      // = 44.
      group.push_back(static_cast<uint8_t>(((distance >> 7) << 4) | (best - 2)));
      group.push_back(static_cast<uint8_t>(distance & 127));
      // Positions covered by a pair enter the buckets too, or later searches would miss them.
      for (int32_t q = p; q < p + best; ++q) insert(q);
      p += best;
    } else {
      group.push_back(in[p]);
      insert(p);
      ++p;
    }
    if (++items == 8) flush();
  }
  // The end marker is a flagged item with a 0 byte. With no group open, after a full one or for
  // empty input, it needs a flag byte of its own, 0xFF; otherwise it takes the next free bit.
  if (items == 0) {
    out.push_back(0xFF);
    out.push_back(0);
  } else {
    group[0] |= static_cast<uint8_t>(0x80 >> items);
    group.push_back(0);
    flush();
  }
  return out;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The first 128 bytes are all different, so the only match is the three bytes repeated at the end.
// 128 is the smallest distance that needs the high nibble.
Bytes DistanceOf128() {
  Bytes input(131);
  for (int i = 0; i < 128; ++i) input[i] = static_cast<uint8_t>(100 + i);
  for (int i = 0; i < 3; ++i) input[128 + i] = input[i];
  return input;
}

// The 128 literals fill 16 groups exactly, each with a flag byte of 0.
Bytes DistanceOf128Packed() {
  Bytes packed;
  for (int group = 0; group < 16; ++group) {
    packed.push_back(0x00);
    for (int i = 0; i < 8; ++i) packed.push_back(static_cast<uint8_t>(100 + group * 8 + i));
  }
  // pair: length 3, distance 128 (high nibble 1, low seven bits 0), then the end
  Bytes tail = {0xC0, 0x11, 0x00, 0x00};
  packed.insert(packed.end(), tail.begin(), tail.end());
  return packed;
}

}  // namespace

// In "abababab" two literals are followed by a pair of length 6 at distance 2, which overlaps its
// own output: 6 - 2 = 4 gives 0x04, then 0x02. The pair is item 2 (0x20) and the end marker item 3
// (0x10), hence the flag byte 0x30.
TEST(Packer, OwnFormatStreamsMatchByteForByte) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes packed;
  } cases[] = {
      {"two literals", Text("ab"), {0x20, 'a', 'b', 0x00}},
      {"overlapping pair", Text("abababab"), {0x30, 'a', 'b', 0x04, 0x02, 0x00}},
      {"full last group", {0, 1, 2, 3, 4, 5, 6, 7}, {0x00, 0, 1, 2, 3, 4, 5, 6, 7, 0xFF, 0x00}},
      {"distance 128", DistanceOf128(), DistanceOf128Packed()},
      {"empty input", {}, {0xFF, 0x00}},
      {"one byte", Text("x"), {0x40, 'x', 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PackBytes(c.input, 0), c.packed);
    bool failed = true;
    EXPECT_EQ(UnpackBytes(c.packed, 0, &failed), c.input);
    EXPECT_FALSE(failed);
  }
}

// A round trip would accept any decodable choice of matches; this comparison demands the same
// choice as the reference. The zeros crowd one bucket, and the random tail offers few matches.
TEST(Packer, OwnFormatMatchSearchEqualsTheFullWindowScan) {
  Bytes mixed = TextBytes(20000, 7);
  Bytes zeros(3000, 0);
  mixed.insert(mixed.begin() + 5000, zeros.begin(), zeros.end());
  Bytes random = RandomBytes(4000, 8);
  mixed.insert(mixed.end(), random.begin(), random.end());
  for (const Bytes& input : {TextBytes(40000, 3), mixed}) {
    EXPECT_EQ(PackBytes(input, 0), ReferencePackOwn(input));
  }
}

TEST(Packer, BothMethodsRoundTrip) {
  // The sizes cover empty input, lengths around the shortest pair, the longest pair of 17, and
  // inputs beyond 64 KB.
  const size_t sizes[] = {0, 1, 2, 3, 17, 1024, 65537, 1 << 20};
  for (int method : {0, 1}) {
    for (size_t size : sizes) {
      for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE("method " + std::to_string(method) + " size " + std::to_string(size) +
                     " kind " + std::to_string(kind));
        Bytes input = kind == 0 ? RandomBytes(size, 1) : kind == 1 ? Bytes(size, 0) : TextBytes(size, 2);
        Bytes packed = PackBytes(input, method);
        ASSERT_FALSE(packed.empty());
        bool failed = true;
        EXPECT_EQ(UnpackBytes(packed, method, &failed), input);
        EXPECT_FALSE(failed);
      }
    }
  }
}

TEST(Packer, LzoStreamStartsWithItsSizeAndEndsWithTheEndMarker) {
  Bytes input = TextBytes(5000, 4);
  Bytes packed = PackBytes(input, 1);
  // Four size bytes and three marker bytes are the least there can be; asserting it first keeps
  // the reads below inside the vector.
  ASSERT_GE(packed.size(), 7u);
  EXPECT_EQ(packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24, 5000);
  EXPECT_EQ(Bytes(packed.end() - 3, packed.end()), (Bytes{17, 0, 0}));
}

TEST(Packer, EmptyLzoEntryIsNotAFailure) {
  bool failed = true;
  EXPECT_TRUE(UnpackBytes(PackBytes({}, 1), 1, &failed).empty());
  EXPECT_FALSE(failed);
}

TEST(Packer, DamagedLzoStreamsFailWithEmptyOutput) {
  Bytes good = PackBytes(TextBytes(3000, 5), 1);
  // Only the four size bytes change, lowest first, while the packed data stays good.
  auto withSize = [&](uint32_t size) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(size >> (8 * i));
    return b;
  };
  Bytes flipped = good;
  // Starting at 4 leaves the size field intact, so the failure has to come from the stream itself.
  for (size_t i = 4; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"shorter than its size field", {1, 0}},
      {"stream cut short", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"bytes flipped", flipped},
      {"stored size too small", withSize(2999)},
      {"stored size too large", withSize(3001)},
      {"stored size of 4 GB", withSize(0xFFFFFFFFu)},
      {"trailing garbage", [&] { Bytes b = good; b.push_back(1); return b; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool failed = false;
    EXPECT_TRUE(UnpackBytes(c.stream, 1, &failed).empty());
    EXPECT_TRUE(failed);
  }
}

TEST(Packer, DamagedOwnStreamsStopAtTheirEnd) {
  Bytes good = PackBytes(TextBytes(2000, 6), 0);
  // every proper prefix lacks the end marker
  for (size_t cut = 0; cut < good.size(); ++cut) {
    bool failed = false;
    // The output of a cut stream is not compared; the flag alone must report the missing end.
    UnpackBytes(Bytes(good.begin(), good.begin() + cut), 0, &failed);
    ASSERT_TRUE(failed) << "cut at " << cut;
  }
  // After the literal 'a' the first pair asks for distance 5 with one byte written. The second
  // asks for distance 0, which names no earlier byte. In the third, eight literals fill a group
  // and the pair's low byte is 0xFF, although a packed distance keeps only seven bits there.
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"copy from before the first byte", {0x40, 'a', 0x01, 0x05, 0x00}},
      {"distance 0", {0x40, 'a', 0x01, 0x00}},
      {"low distance byte above 127", {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0xF1, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool failed = false;
    EXPECT_TRUE(UnpackBytes(c.stream, 0, &failed).empty());
    EXPECT_TRUE(failed);
  }
}

namespace {

// The output's allocator refuses from its nth call on, until put back.
struct FailingAllocator {
  // Static because packerReallocate takes a plain function, which has no object to keep the count
  // in.
  static inline int callsLeft = 0;
  static void* Reallocate(void* block, size_t bytes) {
    // With a count of 1 the first call succeeds and later ones fail; once used up, the count keeps
    // falling and the refusal lasts.
    if (callsLeft-- <= 0) return nullptr;
    return std::realloc(block, bytes);
  }
  explicit FailingAllocator(int calls) {
    callsLeft = calls;
    packerReallocate = Reallocate;
  }
  // Restoring in the destructor puts realloc back however the scope is left.
  ~FailingAllocator() { packerReallocate = std::realloc; }
};

}  // namespace

// Out of memory in the middle of a stream, either method, either way: a failure
// the caller can tell, no output, the process goes on; the next call works.
TEST(Packer, RunningOutOfMemoryFailsTheCallInsteadOfEndingTheProcess) {
  const Bytes text = TextBytes(20000, 7);
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    const Bytes packed = PackBytes(text, method);
    // 0 refuses the first request; 1 and 3 let the output start to grow and then stop it partway.
    for (int calls : {0, 1, 3}) {
      if (method == 1 && calls > 0) continue;  // one block for the whole output
      SCOPED_TRACE(calls);
      Packer packer;
      packer.method = method;
      {
        FailingAllocator refusing(calls);
        EXPECT_EQ(packer.Unpack(packed.data(), static_cast<int32_t>(packed.size())), 0);
        EXPECT_TRUE(packer.unpackFailed);
        EXPECT_TRUE(packer.outOfMemory);
        EXPECT_EQ(packer.outLength, 0);
        EXPECT_EQ(packer.out, nullptr);
        // The unpacking above used up the count, so a second object sets it again for Pack. Both
        // destructors restore realloc at the end of the block.
        FailingAllocator refusingAgain(calls);
        EXPECT_EQ(packer.Pack(text.data(), static_cast<int32_t>(text.size())), 0);
        EXPECT_TRUE(packer.outOfMemory);
        EXPECT_EQ(packer.outLength, 0);
      }
      // The same Packer is used again on purpose: flags and output left by the failed calls must
      // not affect this one.
      EXPECT_EQ(packer.Unpack(packed.data(), static_cast<int32_t>(packed.size())), static_cast<int32_t>(text.size()));
      EXPECT_FALSE(packer.outOfMemory);
      EXPECT_FALSE(packer.unpackFailed);
    }
  }
}
