// RtArray<T>: the dialect's array value of up to four dimensions. Holds the
// inline bounds test, dimensioning (Dim, DimExact, DimAndFill, Redim), copy, and
// the whole-array commands (Extent, RemoveAt, PushBack); the bounds reporter and
// the text sort are out of line in rt_array.cpp. Failures take the error state
// and EndProgram.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "runtime/values/rt_string.h"

// --- element traits ---

// How an element type's arrays grow and how much Redim keeps.
enum class ArrayFamily {
  kNumber,  // numbers, integers: capacity rounded up to 8, Redim keeps all four dimensions
  kBlock,   // texts, bytes, records: capacity rounded up to 64, Redim keeps the first two
};
// How many extents and indices a bounds report names.
enum class BoundsReportForm { kTwoIndex, kFourIndex };

template <ArrayFamily family, BoundsReportForm reportForm>
struct ArrayTraitsOf {
  static constexpr ArrayFamily kFamily = family;
  static constexpr BoundsReportForm kReportForm = reportForm;
};
// Records belong to the block family with two-index reports unless they say
// otherwise: a record declares `static constexpr ArrayFamily kArrayFamily = ...;`.
template <typename T, typename = void>
struct ArrayElementTraits : ArrayTraitsOf<ArrayFamily::kBlock, BoundsReportForm::kTwoIndex> {};
template <typename T>
struct ArrayElementTraits<T, std::void_t<decltype(T::kArrayFamily)>>
    : ArrayTraitsOf<T::kArrayFamily, BoundsReportForm::kTwoIndex> {};
template <>
struct ArrayElementTraits<double> : ArrayTraitsOf<ArrayFamily::kNumber, BoundsReportForm::kTwoIndex> {};
template <>
struct ArrayElementTraits<int32_t> : ArrayTraitsOf<ArrayFamily::kNumber, BoundsReportForm::kFourIndex> {};
template <>
struct ArrayElementTraits<uint8_t> : ArrayTraitsOf<ArrayFamily::kBlock, BoundsReportForm::kFourIndex> {};

// --- out-of-line helpers (rt_array.cpp) ---

// Writes the "bounds: " and "access: " lines: to the debugger while one is
// attached, to standard error always. Only writes.
void ReportArrayBounds(BoundsReportForm form, const int32_t sizes[4], int i, int j, int k, int l);
// Element count of a shape (a first extent below 1 gives 0, later extents
// below 1 count as 1); false when it exceeds INT32_MAX.
bool ShapeElementCount(int e0, int e1, int e2, int e3, int64_t* count);
// Error 7 and the end path, for a block that cannot be had.
void ArrayOutOfMemory();
// The failing half of the bounds test: error 9 and the end path (the report is
// the caller's, since its form depends on the element type).
void ArrayOutOfBounds();
// Error 8 and the end path: appending to an array of two or more dimensions.
void ArrayNotOneDimensional();

// --- the array value ---

template <typename T>
class RtArray {
 public:
  using Traits = ArrayElementTraits<T>;

  T* data = nullptr;     // capacity elements, owned; null when no block is held
  int32_t stride1 = 0;   // size0
  int32_t stride2 = 0;   // size0 * size1
  int32_t stride3 = 0;   // size0 * size1 * size2
  int32_t size0 = 0;
  int32_t size1 = 0;     // 0 = dimension not used
  int32_t size2 = 0;
  int32_t size3 = 0;
  int32_t dims = 0;
  int32_t capacity = 0;

  RtArray() = default;
  RtArray(const RtArray& other) { *this = other; }
  RtArray(RtArray&& other) noexcept { TakeFields(other); }
  ~RtArray() { FreeBlock(data, capacity); }

  // Dimensions this array like source (by its family's Dim) and copies the elements.
  RtArray& operator=(const RtArray& source);
  RtArray& operator=(RtArray&& source) noexcept;

  // --- element access ---
  // [i][j][k][l] after the bounds test; a negative i counts from the end. A failed
  // test reports once, stores error 9 and ends the program.
  T& operator()(int i, int j = 0, int k = 0, int l = 0) {
    ptrdiff_t index;
    if (Locate(i, j, k, l, &index)) return data[index];
    return FailAccess(i, j, k, l, 1);
  }
  const T& operator()(int i, int j = 0, int k = 0, int l = 0) const {
    ptrdiff_t index;
    if (Locate(i, j, k, l, &index)) return data[index];
    return FailAccess(i, j, k, l, 1);
  }
  // The four-index accessor; its failure writes the report three times, naming
  // one more index each time.
  T* ElementAt(int i, int j, int k, int l) {
    ptrdiff_t index;
    if (Locate(i, j, k, l, &index)) return data + index;
    return &FailAccess(i, j, k, l, 3);
  }
  // The two-index accessor of the record arrays.
  T* At(int i, int j) { return &(*this)(i, j); }

  // The element type's report form; i is the index as adjusted by the test.
  static void ReportBoundsError(const RtArray& a, int i, int j, int k = 0, int l = 0) {
    const int32_t sizes[4] = {a.size0, a.size1, a.size2, a.size3};
    ReportArrayBounds(Traits::kReportForm, sizes, i, j, k, l);
  }

  // --- dimensioning ---
  // New shape, every element of it reset; the block stays when it is large enough.
  void Dim(int e0, int e1 = 0, int e2 = 0, int e3 = 0) { Dimension(e0, e1, e2, e3, false); }
  // As Dim, but a new block holds exactly the shape (no rounding; 0 elements
  // give an empty block that is not null).
  void DimExact(int e0, int e1 = 0, int e2 = 0, int e3 = 0) { Dimension(e0, e1, e2, e3, true); }
  void DimAndFill(int n, const T* values);
  // New shape keeping the overlap with the old one: all four dimensions for the
  // number family, the plane k = 0, l = 0 for the block family. A first extent
  // below 1 empties the shape but keeps the block.
  void Redim(int e0, int e1 = 0, int e2 = 0, int e3 = 0);

  // --- whole-array commands ---
  int Extent(int dimension) const;
  // Removes element index of the first dimension (with every [index][j][k][l])
  // and moves the later ones down; only size0 changes.
  void RemoveAt(int index);
  // [from][...] copied onto [to][...] for every index of the further dimensions.
  void MoveRow(int to, int from);
  // Appends to a one-dimensional array.
  void PushBack(const T& value);

 private:
  static bool IndexFits(int index, int32_t extent) {
    // an unused dimension takes only index 0: anything else would address past the shape
    return extent != 0 ? (index >= 0 && index < extent) : index == 0;
  }
  bool Locate(int& i, int j, int k, int l, ptrdiff_t* index) const {
    if (i < 0) i += size0;
    if (!data || i < 0 || i >= size0) return false;
    if (!IndexFits(j, size1) || !IndexFits(k, size2) || !IndexFits(l, size3)) return false;
    *index = Offset(i, j, k, l);
    return true;
  }
  ptrdiff_t Offset(int i, int j, int k, int l) const {
    return i + static_cast<ptrdiff_t>(j) * stride1 + static_cast<ptrdiff_t>(k) * stride2 +
           static_cast<ptrdiff_t>(l) * stride3;
  }
  T& FailAccess(int i, int j, int k, int l, int reports) const;
  static T& ScratchElement();

  void Dimension(int e0, int e1, int e2, int e3, bool exact);
  void SetShape(int e0, int e1, int e2, int e3);
  void TakeFields(RtArray& other);
  void CopyElementsFrom(const RtArray& source);
  static T* AllocateBlock(int64_t n);
  static void FreeBlock(T* block, int32_t n);
};

// --- text sorting ---

// compare(a, b): below 0 when a sorts before b, 0 when equal, above 0 after.
using StringCompareFunction = double (*)(const RtString& a, const RtString& b);
// The user compare's result truncated toward zero (-0.7 counts as equal).
int CallUserCompare(const RtString* a, const RtString* b, StringCompareFunction compare);
// Exchanges two texts without touching their characters.
void SwapStringElements(RtString** a, RtString** b);
// Ascending quicksort of first..last (both included) by strcmp byte order, or by
// compare when given; not stable. Stays inside the range whatever compare answers.
void SortStringRange(RtString* first, RtString* last, StringCompareFunction compare);

// ============================================================================
// --- template definitions ---

template <typename T>
T& RtArray<T>::ScratchElement() {
  // Where a failed access lands when the end path returns (a test seam, or an
  // access made while the program is already ending).
  static T scratch;
  scratch = T();
  return scratch;
}

template <typename T>
T& RtArray<T>::FailAccess(int i, int j, int k, int l, int reports) const {
  if (reports == 1) {
    ReportBoundsError(*this, i, j, k, l);
  } else {
    ReportBoundsError(*this, i, j, 0, 0);
    ReportBoundsError(*this, i, j, k, 0);
    ReportBoundsError(*this, i, j, k, l);
  }
  ArrayOutOfBounds();
  return ScratchElement();
}

template <typename T>
T* RtArray<T>::AllocateBlock(int64_t n) {
  void* raw = ::operator new(static_cast<size_t>(n) * sizeof(T), std::nothrow);
  if (!raw) return nullptr;
  T* block = static_cast<T*>(raw);
  for (int64_t x = 0; x < n; ++x) new (block + x) T();
  return block;
}

template <typename T>
void RtArray<T>::FreeBlock(T* block, int32_t n) {
  if (!block) return;
  // every element the block holds, not only those of the current shape
  for (int32_t x = 0; x < n; ++x) block[x].~T();
  ::operator delete(block);
}

template <typename T>
void RtArray<T>::SetShape(int e0, int e1, int e2, int e3) {
  int64_t first = e0 >= 1 ? e0 : 0;
  size0 = static_cast<int32_t>(first);
  size1 = e1;
  size2 = e2;
  size3 = e3;
  // 64-bit products, cut to 32 bits: a shape with a negative extent fails every
  // access, so its strides never address anything
  stride1 = static_cast<int32_t>(first);
  stride2 = static_cast<int32_t>(first * e1);
  stride3 = static_cast<int32_t>(first * e1 * e2);
  dims = e3 != 0 ? 4 : e2 != 0 ? 3 : e1 != 0 ? 2 : first != 0 ? 1 : 0;
}

template <typename T>
void RtArray<T>::TakeFields(RtArray& other) {
  data = other.data;
  stride1 = other.stride1;
  stride2 = other.stride2;
  stride3 = other.stride3;
  size0 = other.size0;
  size1 = other.size1;
  size2 = other.size2;
  size3 = other.size3;
  dims = other.dims;
  capacity = other.capacity;
  other.data = nullptr;
  other.stride1 = other.stride2 = other.stride3 = 0;
  other.size0 = other.size1 = other.size2 = other.size3 = 0;
  other.dims = other.capacity = 0;
}

template <typename T>
void RtArray<T>::Dimension(int e0, int e1, int e2, int e3, bool exact) {
  int64_t count;
  if (!ShapeElementCount(e0, e1, e2, e3, &count)) {
    ArrayOutOfMemory();
    return;
  }
  if (e0 >= 1 && capacity >= count) {
    const T blank = T();
    for (int64_t x = 0; x < count; ++x) data[x] = blank;
    SetShape(e0, e1, e2, e3);
    return;
  }
  int64_t newCapacity = count;
  if (!exact) {
    const int64_t step = Traits::kFamily == ArrayFamily::kNumber ? 8 : 64;
    newCapacity = (Traits::kFamily == ArrayFamily::kBlock && count == 0) ? 0 : count / step * step + step;
  }
  if (newCapacity > INT32_MAX) {
    ArrayOutOfMemory();
    return;
  }
  T* block = nullptr;
  if (newCapacity > 0 || exact) {
    block = AllocateBlock(newCapacity);
    if (!block) {
      ArrayOutOfMemory();
      return;
    }
  }
  FreeBlock(data, capacity);
  data = block;
  capacity = static_cast<int32_t>(newCapacity);
  SetShape(e0, e1, e2, e3);
}

template <typename T>
void RtArray<T>::CopyElementsFrom(const RtArray& source) {
  // Element by element through the source's strides, which RemoveAt and
  // PushBack leave as they were when only size0 changed.
  const int n1 = size1 > 0 ? size1 : 1, n2 = size2 > 0 ? size2 : 1, n3 = size3 > 0 ? size3 : 1;
  for (int l = 0; l < n3; ++l)
    for (int k = 0; k < n2; ++k)
      for (int j = 0; j < n1; ++j) {
        const ptrdiff_t to = Offset(0, j, k, l), from = source.Offset(0, j, k, l);
        for (int i = 0; i < size0; ++i) data[to + i] = source.data[from + i];
      }
}

template <typename T>
RtArray<T>& RtArray<T>::operator=(const RtArray& source) {
  if (this == &source) return *this;  // a Dim first would reset what is to be copied
  Dim(source.size0, source.size1, source.size2, source.size3);
  // a Dim that ran out of memory (and came back) leaves the old shape: copy nothing
  if (size0 != source.size0 || size1 != source.size1 || size2 != source.size2 || size3 != source.size3)
    return *this;
  if (source.data && data && size0 > 0) CopyElementsFrom(source);
  return *this;
}

template <typename T>
RtArray<T>& RtArray<T>::operator=(RtArray&& source) noexcept {
  if (this != &source) {
    FreeBlock(data, capacity);
    data = nullptr;
    capacity = 0;
    TakeFields(source);
  }
  return *this;
}

template <typename T>
void RtArray<T>::DimAndFill(int n, const T* values) {
  Dim(n, 0, 0, 0);
  if (size0 != (n >= 1 ? n : 0)) return;  // out of memory and the end path came back
  for (int i = 0; i < n; ++i) (*this)(i) = values[i];
}

template <typename T>
void RtArray<T>::Redim(int e0, int e1, int e2, int e3) {
  if (e0 < 1) {
    stride1 = stride2 = stride3 = 0;
    size0 = size1 = size2 = size3 = 0;
    dims = 0;
    return;
  }
  RtArray fresh;
  fresh.Dim(e0, e1, e2, e3);
  if (!fresh.data) return;  // out of memory and the end path came back
  auto least = [](int32_t a, int b) { return a < b ? a : b; };
  // Overlap per dimension. The copy walks a dimension only while every one
  // before it is in use in both shapes; from the first unused one on, only index
  // 0 is copied. A negative overlap copies nothing. The block family keeps the
  // plane k = 0, l = 0 only.
  const bool keepAll = Traits::kFamily == ArrayFamily::kNumber;
  const int m0 = least(size0, e0), m1 = least(size1, e1);
  const int m2 = keepAll ? least(size2, e2) : 0, m3 = keepAll ? least(size3, e3) : 0;
  const int n1 = m1 == 0 ? 1 : m1;
  const int n2 = m1 == 0 || m2 == 0 ? 1 : m2;
  const int n3 = m1 == 0 || m2 == 0 || m3 == 0 ? 1 : m3;
  for (int i = 0; i < m0; ++i)
    for (int j = 0; j < n1; ++j)
      for (int k = 0; k < n2; ++k)
        for (int l = 0; l < n3; ++l) fresh.data[fresh.Offset(i, j, k, l)] = data[Offset(i, j, k, l)];
  *this = static_cast<RtArray&&>(fresh);
}

template <typename T>
int RtArray<T>::Extent(int dimension) const {
  switch (dimension) {
    case 0: return size0;
    case 1: return size1;
    case 2: return size2;
    case 3: return size3;
    default: return 0;
  }
}

template <typename T>
void RtArray<T>::MoveRow(int to, int from) {
  const int n1 = size1 > 0 ? size1 : 1, n2 = size2 > 0 ? size2 : 1, n3 = size3 > 0 ? size3 : 1;
  for (int l = 0; l < n3; ++l)
    for (int k = 0; k < n2; ++k)
      for (int j = 0; j < n1; ++j) data[Offset(to, j, k, l)] = data[Offset(from, j, k, l)];
}

template <typename T>
void RtArray<T>::RemoveAt(int index) {
  if (index < 0) index += size0;
  if (!data || index < 0 || index >= size0) {
    ReportBoundsError(*this, index, 0);
    ArrayOutOfBounds();
    return;
  }
  for (int k = index; k < size0 - 1; ++k) MoveRow(k, k + 1);
  --size0;  // the old last element stays behind the new end
}

template <typename T>
void RtArray<T>::PushBack(const T& value) {
  if (size1 != 0 || size2 != 0 || size3 != 0) {
    ArrayNotOneDimensional();
    return;
  }
  const int64_t n = static_cast<int64_t>(size0) + 1;
  if (n > INT32_MAX) {
    ArrayOutOfMemory();
    return;
  }
  if (capacity <= n) {
    if (data && &value >= data && &value < data + capacity) {
      PushBack(T(value));  // the value lives in the block that Redim replaces
      return;
    }
    Redim(static_cast<int>(n), 0, 0, 0);
    if (size0 != n) return;  // out of memory and the end path came back
  } else {
    size0 = static_cast<int32_t>(n);
  }
  (*this)(static_cast<int>(n - 1)) = value;
}
