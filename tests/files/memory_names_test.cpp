// "mem://" names: the fixed layout readers rely on, and that only live blocks of
// the named size are ever handed back.
#include "runtime/files/memory_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/values/rt_string.h"

// 0x2a is 42, printed in hexadecimal and right-aligned in eight columns. The prefix fills 0 to 5,
// the size 6 to 13, the dot 14, and the address starts at 15.
TEST(MemoryNames, LayoutKeepsSizeAtSixAndAddressAtFifteen) {
  static uint8_t block[0x2a];
  std::string name = MakeMemoryName(block, sizeof block);
  ASSERT_EQ(name.size(), static_cast<size_t>(kMemoryNameLength));
  EXPECT_EQ(name.substr(0, 6), "mem://");
  EXPECT_EQ(name.substr(6, 8), "      2a");
  EXPECT_EQ(name[14], '.');
  EXPECT_EQ(std::strtoull(name.c_str() + 15, nullptr, 16), reinterpret_cast<uintptr_t>(block));
  uintptr_t address = 0;
  uint32_t size = 0;
  // Parsing checks the form alone: it succeeds here although the block was never registered.
  ASSERT_TRUE(ParseMemoryName(name.c_str(), &address, &size));
  EXPECT_EQ(address, reinterpret_cast<uintptr_t>(block));
  EXPECT_EQ(size, sizeof block);
}

TEST(MemoryNames, OnlyLiveBlocksOfTheNamedSizeAreFound) {
  static uint8_t block[64];
  std::string name = MakeMemoryName(block, sizeof block);
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_FALSE(LookupMemoryBlock(name.c_str(), &data, &size));  // not registered yet

  RegisterMemoryBlock(block, sizeof block);
  ASSERT_TRUE(LookupMemoryBlock(RtString(name.c_str()), &data, &size));
  EXPECT_EQ(data, block);
  EXPECT_EQ(size, sizeof block);

  // Each name differs from the valid one in a single respect. The "inside" case covers 63 bytes
  // that all belong to the block, yet it fails because the address must be the registered start.
  // The "no dot" case keeps the full length, so the length alone cannot reject it.
  struct Case {
    const char* what;
    std::string name;
  } rejected[] = {
      {"larger size than registered", MakeMemoryName(block, sizeof block + 1)},
      {"inside the block", MakeMemoryName(block + 1, sizeof block - 1)},
      {"null", MakeMemoryName(nullptr, 0)},
      {"old 32-bit form", [] {
         char old[32];
         std::snprintf(old, sizeof old, "mem://%8x.%8x", 64u, 0x1234u);
         return std::string(old);
       }()},
      {"trailing text", name + "x"},
      {"cut short", name.substr(0, 20)},
      {"no dot", name.substr(0, 14) + " " + name.substr(15)},
      {"not hexadecimal", "mem://      zz." + name.substr(15)},
      {"blank size", "mem://        ." + name.substr(15)},
      {"upper-case prefix", "MEM://" + name.substr(6)},
      {"empty", ""},
  };
  // The block stays registered throughout the loop, so each refusal is due to the name.
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(LookupMemoryBlock(c.name.c_str(), &data, &size));
  }

  UnregisterMemoryBlock(block);
  // The name that was found above is refused as soon as its block is unregistered, though the
  // memory itself still exists.
  EXPECT_FALSE(LookupMemoryBlock(name.c_str(), &data, &size));
}
