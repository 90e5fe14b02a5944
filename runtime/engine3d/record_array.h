// RecordArray<T>: the growable list of records that own memory (mesh frames,
// surfaces, object slots), with GrowArray's growth rule; and the append and
// hand-over helpers the mesh code uses on plain GrowArrays.
#pragma once
#include <cstdint>
#include <new>
#include <utility>

#include "runtime/values/grow_array.h"

template <typename T>
struct RecordArray {
  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t step;
  int32_t minimum;

  RecordArray(int32_t growStep, int32_t minimumCapacity) : step(growStep), minimum(minimumCapacity) {}
  ~RecordArray() { Free(); }
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;

  // Room for needed records: every record of the new block is constructed, the
  // held ones moved over. False (list unchanged) when it cannot be allocated.
  bool Reserve(int64_t needed) {
    if (needed < capacity) return true;
    if (needed < 0 || step <= 0) return false;
    const int64_t grown = GrownCapacity(needed, step, minimum);
    if (grown > INT32_MAX / 2) return false;
    T* block = new (std::nothrow) T[static_cast<size_t>(grown)];
    if (!block) return false;
    for (int32_t i = 0; i < count; ++i) block[i] = std::move(data[i]);
    delete[] data;
    data = block;
    capacity = static_cast<int32_t>(grown);
    return true;
  }

  // Appends a fresh record (earlier, emptied ones past count are reused as
  // they are); null when memory runs out.
  T* AppendRecord() {
    if (!Reserve(int64_t{count} + 1)) return nullptr;
    return &data[count++];
  }

  void Free() {
    delete[] data;
    data = nullptr;
    count = 0;
    capacity = 0;
  }
};

// Appends one element. Once a list outgrows its step, the step follows its size,
// so that long runs of appends copy the list a logarithmic number of times
// instead of once every step elements.
template <typename T>
bool Append(GrowArray<T>& list, const T& value) {
  if (list.count + 1 >= list.capacity && list.step < list.count) list.step = list.count;
  if (!list.Reserve(int64_t{list.count} + 1)) return false;
  list.data[list.count++] = value;
  return true;
}

// Replaces to's contents by from's elements (copied); false when out of memory.
template <typename T>
bool CopyInto(GrowArray<T>& to, const GrowArray<T>& from) {
  to.count = 0;
  if (!to.Reserve(from.count)) return false;
  if (from.count > 0) std::memcpy(to.data, from.data, static_cast<size_t>(from.count) * sizeof(T));
  to.count = from.count;
  return true;
}

// Moves the block of from into to (to's own block is freed); from ends empty.
template <typename T>
void TakeOver(GrowArray<T>& to, GrowArray<T>& from) {
  if (&to == &from) return;
  to.Free();
  std::swap(to.data, from.data);
  std::swap(to.count, from.count);
  std::swap(to.capacity, from.capacity);
  to.step = from.step;
  to.minimum = from.minimum;
}
