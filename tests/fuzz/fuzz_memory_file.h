// A fuzz input as a "mem://" file: an exact-size copy of the bytes, so that a
// read past the file's end is caught, registered under its memory name until
// the object goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/files/memory_names.h"

class FuzzMemoryFile {
 public:
  // size must fit in 32 bits; the caller has checked.
  FuzzMemoryFile(const uint8_t* data, size_t size)
      : block_(new uint8_t[size + (size == 0)]), size_(static_cast<uint32_t>(size)) {
    if (size > 0) std::memcpy(block_.get(), data, size);
  }
  ~FuzzMemoryFile() {
    if (!name_.empty()) UnregisterMemoryBlock(block_.get());
  }
  FuzzMemoryFile(const FuzzMemoryFile&) = delete;
  FuzzMemoryFile& operator=(const FuzzMemoryFile&) = delete;

  // The copy, to change before Name() registers it.
  uint8_t* bytes() { return block_.get(); }
  // Registers the block on the first call; its "mem://" name.
  const std::string& Name() {
    if (name_.empty()) {
      RegisterMemoryBlock(block_.get(), size_);
      name_ = MakeMemoryName(block_.get(), size_);
    }
    return name_;
  }

 private:
  std::unique_ptr<uint8_t[]> block_;
  uint32_t size_;
  std::string name_;
};
