// RtString storage: the capacity rule, assignment, appending, substring and the
// raw buffer handed to system calls, and a string made from a number.
#include "runtime/values/rt_string.h"

#include <cstring>
#include <new>

// Keeps text as a byte count with a NUL behind it, in a heap buffer owned by one string, or in
// this shared byte while a string owns none. Except for exact assignment, growth goes through
// Reserve, which leaves the length alone: callers reserve, then write the bytes and set the length
// themselves. Capacity 0 marks the shared byte, which must never be written or freed. Code that
// fills the raw buffer itself calls GetBuffer first and SyncLength afterwards.
const char EmptyStringBuffer[1] = {0};

namespace {

char* EmptyData() { return const_cast<char*>(EmptyStringBuffer); }

// A null text counts as empty, so construction, assignment and appending all accept null.
size_t TextLength(const char* text) { return text ? std::strlen(text) : 0; }

// True when p points into the bytes [begin, begin + size).
bool PointsInto(const char* p, const char* begin, uint32_t size) {
  return p >= begin && p < begin + size;
}

}  // namespace

void CopyBytes(void* dst, const void* src, uint32_t n) {
  if (n) std::memcpy(dst, src, n);
}

int StringLength(const RtString& s) { return static_cast<int>(std::strlen(s.data)); }

RtString::RtString(const char* text) : RtString() {
  size_t n = TextLength(text);
  if (n == 0) return;
  Reserve(static_cast<uint32_t>(n), false);
  CopyBytes(data, text, static_cast<uint32_t>(n));
  data[n] = 0;
  length = static_cast<uint32_t>(n);
}

RtString::RtString(const RtString& other) : RtString() {
  if (other.length == 0) return;
  Reserve(other.length, false);
  CopyBytes(data, other.data, other.length + 1);
  length = other.length;
}

// Swapping with a fresh empty string allocates nothing and leaves the source empty but usable.
RtString::RtString(RtString&& other) noexcept : RtString() { Swap(other); }

RtString::~RtString() { Release(); }

void RtString::Release() {
  if (data && data != EmptyStringBuffer) delete[] data;
  data = EmptyData();
  capacity = 0;
  length = 0;
}

void RtString::Swap(RtString& other) noexcept {
  char* d = data;
  uint32_t c = capacity, l = length;
  data = other.data;
  capacity = other.capacity;
  length = other.length;
  other.data = d;
  other.capacity = c;
  other.length = l;
}

// The capacity ends up above n + 1, leaving room for the NUL: n = 14 gives 16 bytes, n = 15 gives
// 32. With n = 0 nothing is allocated, so data may still be the shared byte. Without keep, the old
// text is lost only if the buffer is replaced.
void RtString::Reserve(uint32_t n, bool keep) {
  if (n == 0 || static_cast<uint64_t>(capacity) >= static_cast<uint64_t>(n) + 1) return;
  // Grow in 16-byte steps so that runs of short appends reallocate rarely.
  uint64_t newCapacity = ((static_cast<uint64_t>(n) + 1) & ~uint64_t(15)) + 16;
  if (newCapacity > UINT32_MAX) throw std::bad_alloc();
  // Allocated before the old buffer is freed, so a throwing new leaves the string intact.
  char* buffer = new char[newCapacity];
  if (keep && length != 0) {
    CopyBytes(buffer, data, length);
    buffer[length] = 0;
  } else {
    std::memset(buffer, 0, newCapacity < 4 ? newCapacity : 4);
  }
  if (data && data != EmptyStringBuffer) delete[] data;
  data = buffer;
  capacity = static_cast<uint32_t>(newCapacity);
}

// The length still describes the old text until SyncLength runs.
char* RtString::GetBuffer(uint32_t n) {
  Reserve(n, true);
  return data;
}

void RtString::SyncLength() {
  length = 0;
  // Without an owned buffer, the cut below would compute capacity - 1 from 0.
  if (capacity == 0) return;
  while (length < capacity && data[length] != 0) ++length;
  // a text that filled the whole buffer loses its last byte to the NUL
  if (length == capacity) {
    length = capacity - 1;
    data[length] = 0;
  }
}

RtString& RtString::operator=(const RtString& other) {
  // Equal pointers mean self-assignment or two strings on the shared byte; either way nothing
  // needs copying.
  if (data == other.data) return *this;
  if (other.length == 0) {
    if (data != EmptyStringBuffer) data[0] = 0;
    length = 0;
    return *this;
  }
  Reserve(other.length, false);
  length = other.length;
  CopyBytes(data, other.data, other.length + 1);
  return *this;
}

RtString& RtString::operator=(RtString&& other) noexcept {
  if (this == &other) return *this;
  if (other.length == 0) {
    // like a copy of an empty text: our buffer stays for later use
    if (data != EmptyStringBuffer) data[0] = 0;
    length = 0;
    return *this;
  }
  Release();
  Swap(other);
  return *this;
}

RtString& RtString::operator=(const char* text) {
  // Copying before the swap lets text point into this string's own buffer, which is freed with the
  // temporary.
  RtString temporary(text);
  Swap(temporary);
  return *this;
}

void RtString::AssignExact(const char* text) {
  size_t n = TextLength(text);
  if (n == 0) {
    Release();
    return;
  }
  // Filled before Release, since text may lie in the buffer being released. The capacity has no
  // slack: "abc" takes 4 bytes.
  char* buffer = new char[n + 1];
  CopyBytes(buffer, text, static_cast<uint32_t>(n + 1));
  Release();
  data = buffer;
  capacity = static_cast<uint32_t>(n + 1);
  length = static_cast<uint32_t>(n);
}

RtString& RtString::Append(const char* text) { return Append(text, static_cast<uint32_t>(TextLength(text))); }

RtString& RtString::Append(const char* text, uint32_t n) {
  if (n == 0) return *this;
  uint64_t total = static_cast<uint64_t>(length) + n;
  if (total >= UINT32_MAX) throw std::bad_alloc();
  // The capacity test matches the one in Reserve, so the detour is taken only when the buffer will
  // really be replaced, as when a full string is appended to itself.
  if (capacity < total + 1 && PointsInto(text, data, capacity)) {
    // the text lives in our own buffer, which the reserve is about to free
    RtString copy;
    copy.Reserve(n, false);
    CopyBytes(copy.data, text, n);
    return Append(copy.data, n);
  }
  Reserve(static_cast<uint32_t>(total), true);
  // Without a reallocation the source may still be part of this buffer and overlap the target,
  // hence memmove.
  std::memmove(data + length, text, n);
  length = static_cast<uint32_t>(total);
  data[length] = 0;
  return *this;
}

RtString& RtString::operator+=(const RtString& other) { return Append(other.data, other.length); }

RtString& RtString::operator+=(int value) { return *this += RtString(value); }
RtString& RtString::operator+=(float value) { return *this += RtString(value); }
RtString& RtString::operator+=(double value) { return *this += RtString(value); }

void RtString::AppendChar(char c) {
  // Reserving at least one byte also moves an empty string off the shared byte. A NUL passed as c
  // counts in length, though StringLength stops at it.
  Reserve(length + 1, true);
  data[length++] = c;
  data[length] = 0;
}

// A negative count means up to the end, and a count running past the end is cut: with 5 bytes,
// start 3 and count 10 give 2 bytes. A start outside the text gives an empty string.
RtString RtString::Substring(int start, int count) const {
  RtString result;
  int len = static_cast<int>(length);
  if (count < 0) count = len;
  if (static_cast<int64_t>(start) + count > len) count = len - start;
  if (count <= 0 || start >= len || start < 0) return result;
  result.Reserve(static_cast<uint32_t>(count) + 1, true);
  CopyBytes(result.data, data + start, static_cast<uint32_t>(count));
  result.length = static_cast<uint32_t>(count);
  result.data[count] = 0;
  return result;
}

void RtString::Truncate(int n) {
  // An empty string always returns here, so the shared byte is not written.
  if (n < 0 || static_cast<uint32_t>(n) >= length) return;
  data[n] = 0;
  length = static_cast<uint32_t>(n);
}

bool RtString::Equals(const RtString& other) const {
  // Compares bytes behind an embedded NUL too, unlike a strcmp comparison.
  return length == other.length && std::memcmp(data, other.data, length) == 0;
}

// --- numbers as text (the forms are number_text.cpp's) ---

RtString::RtString(int value) : RtString() {
  // The formatter writes straight into data, so the room must exist first; 15 yields 32 bytes.
  Reserve(15, false);
  length = static_cast<uint32_t>(FormatIntText(value, data));
}

RtString::RtString(double value) : RtString() {
  Reserve(63, false);
  length = static_cast<uint32_t>(FormatNumberText(value, data));
}

// A float shows its exact stored value: 0.1f reads 0.1000000015.
RtString::RtString(float value) : RtString(static_cast<double>(value)) {}
