// The out-of-line half of RtArray: the bounds report, the shape count, the
// fatal array errors, and the in-place quicksort of text ranges.
#include "runtime/values/rt_array.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/number_convert.h"

// --- bounds report and fatal errors ---

namespace {

void AppendBracket(RtString& text, int n) {
  char bracket[16];
  std::snprintf(bracket, sizeof bracket, "[%4d]", n);
  text += bracket;
}

}  // namespace

void ReportArrayBounds(BoundsReportForm form, const int32_t sizes[4], int i, int j, int k, int l) {
  RtString extents, indices;
  AppendBracket(extents, sizes[0]);
  AppendBracket(indices, i);
  const int further[3] = {j, k, l};
  const int lastDimension = form == BoundsReportForm::kFourIndex ? 3 : 1;
  // each further dimension only while the one before it was named
  for (int d = 1; d <= lastDimension && sizes[d] > 0; ++d) {
    AppendBracket(extents, sizes[d]);
    AppendBracket(indices, further[d - 1]);
  }
  RtString boundsLine = "bounds: " + extents + "\n";
  RtString accessLine = "access: " + indices + "\n";
  DebugOutput(boundsLine);
  DebugOutput(accessLine);
  PrintStderr(boundsLine);
  PrintStderr(accessLine);
}

bool ShapeElementCount(int e0, int e1, int e2, int e3, int64_t* count) {
  *count = 0;
  if (e0 < 1) return true;
  int64_t n = e0;
  for (int e : {e1, e2, e3}) {
    n *= e >= 1 ? e : 1;  // each factor is below 2^31, so no step overflows
    if (n > INT32_MAX) return false;
  }
  *count = n;
  return true;
}

void ArrayOutOfMemory() { FatalError(kErrorOutOfMemory); }
void ArrayOutOfBounds() { FatalError(kErrorOutOfBounds); }
void ArrayNotOneDimensional() { FatalError(kErrorArrayDimensions); }

// --- text sorting ---

int CallUserCompare(const RtString* a, const RtString* b, StringCompareFunction compare) {
  return TruncToInt(compare(*a, *b));
}

void SwapStringElements(RtString** a, RtString** b) { (*a)->Swap(**b); }

namespace {

int Order(const RtString& a, const RtString& b, StringCompareFunction compare) {
  return compare ? CallUserCompare(&a, &b, compare) : std::strcmp(a.data, b.data);
}

// Hoare partitioning around the text in the slot last, read afresh at every
// comparison (a swap into that slot changes the pivot). Both scans are held
// inside the range, so a compare that is not a consistent order (a text after
// itself, a before b and b before a) cannot walk them out of it.
void SortRange(RtString* base, ptrdiff_t first, ptrdiff_t last, StringCompareFunction compare) {
  while (first < last) {
    ptrdiff_t left = first, right = last;
    do {
      while (left < last && Order(base[left], base[last], compare) < 0) ++left;
      while (right > first && Order(base[right], base[last], compare) > 0) --right;
      if (left <= right) {
        RtString* a = base + left;
        RtString* b = base + right;
        SwapStringElements(&a, &b);
        ++left;
        --right;
      }
    } while (left <= right);
    // Recurse into the smaller part and go on with the larger one, so that an
    // already sorted list cannot nest the calls as deep as it is long. The two
    // parts are disjoint, so the order of their sorting changes nothing.
    if (right - first < last - left) {
      if (first < right) SortRange(base, first, right, compare);
      first = left;
    } else {
      if (left < last) SortRange(base, left, last, compare);
      last = right;
    }
  }
}

}  // namespace

void SortStringRange(RtString* first, RtString* last, StringCompareFunction compare) {
  if (!first || !last || last <= first) return;
  SortRange(first, 0, last - first, compare);
}
