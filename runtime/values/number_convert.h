// Double to int with a defined result everywhere: truncation toward zero, and
// INT_MIN for NaN and values outside the int range (what the x86 conversion
// instruction gives). Every truncation in the runtime goes through it.
#pragma once
#include <climits>
#include <cmath>

inline int TruncToInt(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<int>(value);
}
