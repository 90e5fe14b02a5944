// GrowArray<T>: the runtime's growable buffer of plain elements {data; count;
// capacity; step; minimum}. It grows to the minimum when that suffices, else to
// the next multiple of step above the size needed. Large blocks come from the
// platform's block allocator, which puts them on large pages.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "runtime/platform/memory.h"

// The capacity a list of the given step and minimum grows to when it needs
// room for needed elements (needed >= 0, step > 0).
inline int64_t GrownCapacity(int64_t needed, int32_t step, int32_t minimum) {
  return needed < minimum ? int64_t{minimum} : int64_t{step} * (needed / step + 1);
}

template <typename T>
struct GrowArray {
  static_assert(std::is_trivially_copyable<T>::value, "GrowArray holds plain elements");

  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t step;
  int32_t minimum;

  GrowArray(int32_t growStep, int32_t minimumCapacity) : step(growStep), minimum(minimumCapacity) {}
  ~GrowArray() { Free(); }
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;

  // Makes room for needed elements, keeping the ones held. False (array
  // unchanged) when the size cannot be represented or allocated.
  bool Reserve(int64_t needed) {
    if (needed < capacity) return true;
    if (needed < 0 || step <= 0) return false;
    const int64_t grown = GrownCapacity(needed, step, minimum);
    if (grown > INT32_MAX || static_cast<uint64_t>(grown) > SIZE_MAX / sizeof(T)) return false;
    T* block = static_cast<T*>(platform::AllocateBlock(static_cast<size_t>(grown) * sizeof(T)));
    if (!block) return false;
    if (count > 0) std::memcpy(block, data, static_cast<size_t>(count) * sizeof(T));
    std::free(data);
    data = block;
    capacity = static_cast<int32_t>(grown);
    return true;
  }

  void Free() {
    std::free(data);
    data = nullptr;
    count = 0;
    capacity = 0;
  }
};
