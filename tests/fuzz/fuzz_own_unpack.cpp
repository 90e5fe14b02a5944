// Fuzz target: the own LZ77 format's decoder on hostile streams; whatever it
// accepts must pack and unpack back to the same bytes.
// fuzz-link: valdremo_files
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/files/packer.h"
#include "tests/fuzz/fuzz_target.h"

// Unpacks the input and, if the decoder accepts it, packs the result and unpacks that again,
// trapping on any difference in length or content. The input itself is not compared with the
// repacked stream, because different streams may unpack to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // An exact-size heap copy lets a memory checker catch a read past the end; empty input still
  // gets one byte.
  std::unique_ptr<uint8_t[]> input(new uint8_t[size + (size == 0)]);
  if (size > 0) std::memcpy(input.get(), data, size);
  Packer packer;
  packer.Unpack(input.get(), static_cast<int32_t>(size));
  if (packer.unpackFailed) return 0;
  std::vector<uint8_t> unpacked(packer.out, packer.out + packer.outLength);

  Packer again;
  again.Pack(unpacked.data(), static_cast<int32_t>(unpacked.size()));
  // Unpack replaces the object's output, so the packed bytes must be copied out before they serve
  // as its input.
  std::vector<uint8_t> packed(again.out, again.out + again.outLength);
  again.Unpack(packed.data(), static_cast<int32_t>(packed.size()));
  if (again.unpackFailed || static_cast<size_t>(again.outLength) != unpacked.size() ||
      (again.outLength > 0 && std::memcmp(again.out, unpacked.data(), unpacked.size()) != 0)) {
    __builtin_trap();
  }
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  // From no repetition to a short repeating pair and a repeated phrase, so that mutation starts
  // from streams the packer really makes.
  const char* texts[] = {"ab", "abababab", "Der Geist sagt: Hallo, Wanderer! Hallo, Wanderer!"};
  for (const char* text : texts) {
    Packer packer;
    packer.Pack(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)));
    seeds.emplace_back(packer.out, packer.out + packer.outLength);
  }
  seeds.push_back({0x00, 0, 1, 2, 3, 4, 5, 6, 7, 0xFF, 0x00});
  return seeds;
}
