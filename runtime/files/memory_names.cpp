// "mem://" names and the registry of live blocks they may designate. The parser
// here is the only one in the runtime, so every loader agrees on the form.
#include "runtime/files/memory_names.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "runtime/values/rt_string.h"

namespace {

// Turns a block's size and address into a fixed-length name and back again. MakeMemoryName only
// formats; LookupMemoryBlock parses a name and hands out its address only if the registry holds
// that address with the same size. The owner must therefore register a block before its name is
// looked up. The lock protects the map alone and is released when the lookup returns, so it does
// not keep the block alive while a caller reads it.
constexpr char kPrefix[] = "mem://";
constexpr int kSizeOffset = 6;
constexpr int kDotOffset = 14;
constexpr int kAddressOffset = 15;

struct BlockRegistry {
  std::mutex lock;
  std::map<uintptr_t, uint32_t> sizes;  // address -> size of each live block
};

BlockRegistry& Registry() {
  static BlockRegistry* registry = new BlockRegistry;  // outlives every static owner
  return *registry;
}

// Accepts both cases, although MakeMemoryName writes lower case only.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads blank-padded hex digits in text[begin, end); at least one digit, no
// overflow past maxValue, nothing but digits after the first one.
bool ParseHexField(const char* text, int begin, int end, uint64_t maxValue, uint64_t* value) {
  int i = begin;
  while (i < end && text[i] == ' ') ++i;
  if (i == end) return false;
  uint64_t result = 0;
  for (; i < end; ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    // Tests before multiplying, so result never wraps. With a maximum of FFFFFFFF, 0FFFFFFF may
    // still take the digit F, but 10000000 may take no further digit.
    if (result > (maxValue - static_cast<uint64_t>(digit)) / 16) return false;
    result = result * 16 + static_cast<uint64_t>(digit);
  }
  *value = result;
  return true;
}

}  // namespace

bool IsMemoryName(const char* name) {
  return name != nullptr && std::strncmp(name, kPrefix, kSizeOffset) == 0;
}

std::string MakeMemoryName(const void* data, uint32_t size) {
  char name[kMemoryNameLength + 1];
  // The widths pad with blanks, so 6 + 8 + 1 + 16 gives 31 characters for any size and a 64-bit
  // address; a size of 255 becomes six blanks and "ff".
  std::snprintf(name, sizeof name, "mem://%8" PRIx32 ".%16" PRIxPTR, size,
                reinterpret_cast<uintptr_t>(data));
  return name;
}

bool ParseMemoryName(const char* name, uintptr_t* address, uint32_t* size) {
  if (!IsMemoryName(name)) return false;
  // The exact length refuses trailing text and keeps the fixed offsets used below within the
  // string.
  if (std::strlen(name) != static_cast<size_t>(kMemoryNameLength)) return false;
  if (name[kDotOffset] != '.') return false;
  uint64_t sizeValue = 0;
  uint64_t addressValue = 0;
  if (!ParseHexField(name, kSizeOffset, kDotOffset, UINT32_MAX, &sizeValue)) return false;
  if (!ParseHexField(name, kAddressOffset, kMemoryNameLength, UINTPTR_MAX, &addressValue)) {
    return false;
  }
  *size = static_cast<uint32_t>(sizeValue);
  *address = static_cast<uintptr_t>(addressValue);
  return true;
}

void RegisterMemoryBlock(const void* data, uint32_t size) {
  if (data == nullptr) return;
  BlockRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.sizes[reinterpret_cast<uintptr_t>(data)] = size;
}

void UnregisterMemoryBlock(const void* data) {
  BlockRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Erasing an address that is not registered, null included, does nothing.
  registry.sizes.erase(reinterpret_cast<uintptr_t>(data));
}

bool LookupMemoryBlock(const char* name, const uint8_t** data, uint32_t* size) {
  uintptr_t address = 0;
  uint32_t namedSize = 0;
  if (!ParseMemoryName(name, &address, &namedSize)) return false;
  BlockRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.sizes.find(address);
  // The size must match too, so an old name is refused once its address is registered again with
  // another size.
  if (found == registry.sizes.end() || found->second != namedSize) return false;
  *data = reinterpret_cast<const uint8_t*>(address);
  *size = namedSize;
  return true;
}

bool LookupMemoryBlock(const RtString& name, const uint8_t** data, uint32_t* size) {
  return LookupMemoryBlock(name.c_str(), data, size);
}
