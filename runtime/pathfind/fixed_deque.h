// FixedDeque<T>: a ring buffer of fixed capacity with insertion and removal at
// any position. It never grows: a push into a full deque fails. Removing or
// inserting inside the deque rebuilds it through a second array of the same
// capacity, so only the two ends are cheap.
#pragma once
#include <cstdint>
#include <new>

template <typename T>
class FixedDeque {
 public:
  explicit FixedDeque(uint32_t capacity = 0) { Allocate(capacity); }
  FixedDeque(const FixedDeque&) = delete;
  FixedDeque& operator=(const FixedDeque&) = delete;
  virtual ~FixedDeque() { FreeBuffers(); }

  // Empties the deque and gives it a new capacity; 0 when that much memory
  // cannot be had (the capacity is then 0).
  int Reset(uint32_t newCapacity) {
    FreeBuffers();
    return Allocate(newCapacity) ? 1 : 0;
  }
  void Clear() {
    head = tail = 0;
    empty = 1;
  }
  bool IsEmpty() const { return empty != 0; }
  bool IsFull() const { return capacity == 0 || (!empty && head == tail); }
  uint32_t Size() const {
    if (empty) return 0;
    return tail > head ? tail - head : capacity - head + tail;
  }
  uint32_t Capacity() const { return capacity; }
  uint32_t Head() const { return head; }
  uint32_t Tail() const { return tail; }

  // The element i places after the head; i < Size().
  T* At(uint32_t i) { return items + Wrap(uint64_t{head} + i); }
  // The last element; the deque is not empty.
  T* Back() { return items + (tail == 0 ? capacity - 1 : tail - 1); }

  int PushBack(const T& x) {
    if (IsFull()) return 0;
    items[tail] = x;
    tail = tail + 1 == capacity ? 0 : tail + 1;
    empty = 0;
    return 1;
  }
  int PushFront(const T& x) {
    if (IsFull()) return 0;
    head = head == 0 ? capacity - 1 : head - 1;
    items[head] = x;
    empty = 0;
    return 1;
  }
  int PopBack() {
    if (empty) return 0;
    tail = tail == 0 ? capacity - 1 : tail - 1;
    empty = head == tail;
    return 1;
  }
  int PopFront() {
    if (empty) return 0;
    head = head + 1 == capacity ? 0 : head + 1;
    empty = head == tail;
    return 1;
  }

  // x becomes element i (0 = front, Size() = back); 0 when full or i > Size().
  int InsertAt(uint32_t i, const T& x);
  // Removes element i; 0 when i >= Size().
  int EraseAt(uint32_t i);

  void FreeBuffers() {
    delete[] items;
    delete[] scratch;
    items = scratch = nullptr;
    capacity = 0;
    Clear();
  }

 private:
  bool Allocate(uint32_t n) {
    Clear();
    if (n == 0) return true;
    items = new (std::nothrow) T[n];
    scratch = items ? new (std::nothrow) T[n] : nullptr;
    if (!scratch) {
      delete[] items;
      items = nullptr;
      return false;
    }
    capacity = n;
    return true;
  }
  // An index below twice the capacity brought into the ring.
  uint32_t Wrap(uint64_t p) const { return static_cast<uint32_t>(p >= capacity ? p - capacity : p); }
  // items and scratch trade places; the elements now run from 0 to n - 1.
  void TakeScratch(uint32_t n) {
    T* old = items;
    items = scratch;
    scratch = old;
    head = 0;
    tail = n == capacity ? 0 : n;
    empty = n == 0;
  }

  T* items = nullptr;
  T* scratch = nullptr;  // same capacity: the target of the rebuilds
  uint32_t capacity = 0;
  uint32_t head = 0;     // index of the first element
  uint32_t tail = 0;     // index one past the last element
  uint8_t empty = 1;     // head = tail means empty while set, full otherwise
};

// The index is checked before it is turned into a ring position: an index past
// the end would otherwise wrap onto the head or the tail and land at an end.
template <typename T>
int FixedDeque<T>::InsertAt(uint32_t i, const T& x) {
  const uint32_t n = Size();
  if (i > n) return 0;
  if (i == n) return PushBack(x);
  if (i == 0) return PushFront(x);
  if (IsFull()) return 0;
  for (uint32_t k = 0; k < i; ++k) scratch[k] = items[Wrap(uint64_t{head} + k)];
  scratch[i] = x;
  for (uint32_t k = i; k < n; ++k) scratch[k + 1] = items[Wrap(uint64_t{head} + k)];
  TakeScratch(n + 1);
  return 1;
}

template <typename T>
int FixedDeque<T>::EraseAt(uint32_t i) {
  const uint32_t n = Size();
  if (i >= n) return 0;
  if (i == n - 1) return PopBack();
  if (i == 0) return PopFront();
  for (uint32_t k = 0; k < i; ++k) scratch[k] = items[Wrap(uint64_t{head} + k)];
  for (uint32_t k = i + 1; k < n; ++k) scratch[k - 1] = items[Wrap(uint64_t{head} + k)];
  TakeScratch(n - 1);
  return 1;
}
