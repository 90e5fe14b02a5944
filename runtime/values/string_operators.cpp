// Concatenation of strings, texts and numbers, and the text and text-with-number
// relations of the dialect.
#include <cstring>

#include "runtime/values/rt_string.h"

namespace {

// Null counts as the empty text in every relation built on Order, which also keeps strcmp from
// reading through a null pointer.
const char* Text(const char* t) { return t ? t : EmptyStringBuffer; }

// Orders by unsigned byte value up to the first NUL: "Zebra" comes before "apple" (90 against 97)
// and "10" before "9" (49 against 57). Callers may use only the sign of the result, not its size.
int Order(const char* a, const char* b) { return std::strcmp(Text(a), Text(b)); }

// The left operand picks the RtString constructor and the right one the += overload, so those two
// decide how a number is written. The operands stay unchanged, as the work is done on a new
// string.
template <typename L, typename R>
RtString Join(const L& left, const R& right) {
  RtString result(left);
  result += right;
  return result;
}

}  // namespace

// --- concatenation ---
RtString operator+(const RtString& a, const RtString& b) { return Join(a, b); }
RtString operator+(const RtString& a, const char* b) { return Join(a, b); }
RtString operator+(const RtString& a, int b) { return Join(a, b); }
RtString operator+(const RtString& a, float b) { return Join(a, b); }
RtString operator+(const RtString& a, double b) { return Join(a, b); }
RtString operator+(const char* a, const RtString& b) { return Join(a, b); }
// A named function is needed where neither operand is a class type: C++ allows no operator
// overload there, and + between a pointer and an int would move the pointer.
RtString Concat(const char* a, int b) { return Join(a, b); }
RtString Concat(const char* a, float b) { return Join(a, b); }
RtString Concat(const char* a, double b) { return Join(a, b); }
// Sums group from the left, so 1 + 2 + s adds the numbers first and joins 3, while s + 1 + 2 joins
// 1 and then 2.
RtString operator+(int a, const RtString& b) { return Join(a, b); }
RtString Concat(int a, const char* b) { return Join(a, b); }
RtString operator+(float a, const RtString& b) { return Join(a, b); }
RtString Concat(float a, const char* b) { return Join(a, b); }
RtString operator+(double a, const RtString& b) { return Join(a, b); }
RtString Concat(double a, const char* b) { return Join(a, b); }
RtString Concat(const char* a, const char* b) { return Join(a, b); }

// --- text relations ---
int CompareText(const RtString& a, const char* b) { return Order(a.data, b); }

// Equality of two RtStrings goes through Equals, inequality through Order, so a change to what
// counts as equal has to reach both.
bool operator==(const RtString& a, const RtString& b) { return a.Equals(b); }
bool operator!=(const RtString& a, const RtString& b) { return Order(a.data, b.data) != 0; }
bool operator<(const RtString& a, const RtString& b) { return Order(a.data, b.data) < 0; }
bool operator>(const RtString& a, const RtString& b) { return Order(a.data, b.data) > 0; }
bool operator<=(const RtString& a, const RtString& b) { return Order(a.data, b.data) <= 0; }
bool operator>=(const RtString& a, const RtString& b) { return Order(a.data, b.data) >= 0; }

bool operator==(const RtString& a, const char* b) { return Order(a.data, b) == 0; }
bool operator!=(const RtString& a, const char* b) { return Order(a.data, b) != 0; }
bool operator<(const RtString& a, const char* b) { return Order(a.data, b) < 0; }
bool operator>(const RtString& a, const char* b) { return Order(a.data, b) > 0; }
bool operator<=(const RtString& a, const char* b) { return Order(a.data, b) <= 0; }
bool operator>=(const RtString& a, const char* b) { return Order(a.data, b) >= 0; }

bool operator==(const char* a, const RtString& b) { return Order(a, b.data) == 0; }
bool operator!=(const char* a, const RtString& b) { return Order(a, b.data) != 0; }
bool operator<(const char* a, const RtString& b) { return Order(a, b.data) < 0; }
bool operator>(const char* a, const RtString& b) { return Order(a, b.data) > 0; }
bool operator<=(const char* a, const RtString& b) { return Order(a, b.data) <= 0; }
bool operator>=(const char* a, const RtString& b) { return Order(a, b.data) >= 0; }

// On two plain texts == would compare addresses; these compare the contents.
bool StringEqual(const char* a, const char* b) { return Order(a, b) == 0; }
bool StringNotEqual(const char* a, const char* b) { return Order(a, b) != 0; }
bool StringLess(const char* a, const char* b) { return Order(a, b) < 0; }
bool StringGreater(const char* a, const char* b) { return Order(a, b) > 0; }
bool StringLessEqual(const char* a, const char* b) { return Order(a, b) <= 0; }
bool StringGreaterEqual(const char* a, const char* b) { return Order(a, b) >= 0; }

// --- text with number ---
// The comparison type C is double for double and float operands, int for int.
#define RT_NUMBER_RELATIONS(T, C, READ)                                                  \
  bool operator==(const RtString& s, T x) { return READ(s) == static_cast<C>(x); }       \
  bool operator!=(const RtString& s, T x) { return READ(s) != static_cast<C>(x); }       \
  bool operator<(const RtString& s, T x) { return READ(s) < static_cast<C>(x); }         \
  bool operator>(const RtString& s, T x) { return READ(s) > static_cast<C>(x); }         \
  bool operator<=(const RtString& s, T x) { return READ(s) <= static_cast<C>(x); }       \
  bool operator>=(const RtString& s, T x) { return READ(s) >= static_cast<C>(x); }       \
  bool operator==(T x, const RtString& s) { return static_cast<C>(x) == READ(s); }       \
  bool operator!=(T x, const RtString& s) { return static_cast<C>(x) != READ(s); }       \
  bool operator<(T x, const RtString& s) { return static_cast<C>(x) < READ(s); }         \
  bool operator>(T x, const RtString& s) { return static_cast<C>(x) > READ(s); }         \
  bool operator<=(T x, const RtString& s) { return static_cast<C>(x) <= READ(s); }       \
  bool operator>=(T x, const RtString& s) { return static_cast<C>(x) >= READ(s); }
RT_NUMBER_RELATIONS(double, double, StringToDouble)
RT_NUMBER_RELATIONS(float, double, StringToDouble)
RT_NUMBER_RELATIONS(int, int, StringToInt)
#undef RT_NUMBER_RELATIONS

int CompareNumber(const RtString& s, const double& x) {
  double v = StringToDouble(s);
  // A NaN gives 0, since both tests fail, though == on the same operands is false.
  return v < x ? -1 : (v > x ? 1 : 0);
}

int CompareNumber(const RtString& s, const int& x) {
  int v = StringToInt(s);
  // Comparing avoids the overflow a subtraction could cause: with v = -2147483648 and x = 1, v - x
  // doesn't fit an int.
  return v < x ? -1 : (v > x ? 1 : 0);
}
