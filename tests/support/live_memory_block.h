// A test's "mem://" file: an exact-size copy of some bytes, live under its memory
// name until the object goes, so that a read past its end is caught by the
// sanitizers. Shared by the tests of every area and the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/memory_names.h"

class LiveMemoryBlock {
 public:
  // size must fit in 32 bits.
  LiveMemoryBlock(const void* data, size_t size)
      : block_(new uint8_t[size + (size == 0)]), size_(static_cast<uint32_t>(size)) {
    if (size > 0) std::memcpy(block_.get(), data, size);
    RegisterMemoryBlock(block_.get(), size_);
    name_ = MakeMemoryName(block_.get(), size_);
  }
  explicit LiveMemoryBlock(const std::string& bytes) : LiveMemoryBlock(bytes.data(), bytes.size()) {}
  explicit LiveMemoryBlock(const std::vector<uint8_t>& bytes) : LiveMemoryBlock(bytes.data(), bytes.size()) {}
  ~LiveMemoryBlock() { UnregisterMemoryBlock(block_.get()); }
  LiveMemoryBlock(const LiveMemoryBlock&) = delete;
  LiveMemoryBlock& operator=(const LiveMemoryBlock&) = delete;

  // The copy; it may be changed while it is live.
  uint8_t* data() { return block_.get(); }
  uint32_t size() const { return size_; }
  const char* Name() const { return name_.c_str(); }

 private:
  std::unique_ptr<uint8_t[]> block_;
  uint32_t size_;
  std::string name_;
};
