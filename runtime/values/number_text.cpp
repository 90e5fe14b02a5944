// Numbers to text and text to numbers, independent of the process locale.
// The number text mimics a 10-digit %g-like form that keeps its decimal point
// ("5." -> cut to "5") and writes three exponent digits ("1.e+010").
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/values/rt_string.h"

namespace {

locale_t ClassicLocale() {
  static locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return classic;
}

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

double TextToDouble(const char* text) {
  if (!text) return 0.0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (IsBlank(*p)) ++p;
  // Only the plain decimal form counts: no hex, inf or nan words.
  const unsigned char* start = p;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (IsDigit(*p)) ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, digits = true;
  }
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const unsigned char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      p = e;
    }
  }
  size_t n = static_cast<size_t>(p - start);
  char small[128];
  char* copy = n < sizeof small ? small : static_cast<char*>(std::malloc(n + 1));
  if (!copy) return 0.0;
  std::memcpy(copy, start, n);
  copy[n] = 0;
  double value = strtod_l(copy, nullptr, ClassicLocale());
  if (copy != small) std::free(copy);
  return value;
}

int TextToInt(const char* text) {
  if (!text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // saturates instead of overflowing
  long long value = 0;
  while (IsDigit(*p)) {
    if (value <= 2147483648LL) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 2147483647;
  if (value < -2147483648LL) return -2147483647 - 1;
  return static_cast<int>(value);
}

double StringToDouble(const RtString& s) { return TextToDouble(s.data); }
int StringToInt(const RtString& s) { return TextToInt(s.data); }

int FormatIntText(int value, char* out) {
  char digits[12];
  int n = 0;
  // work in unsigned so that INT_MIN has a magnitude
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int len = 0;
  if (value < 0) out[len++] = '-';
  while (n) out[len++] = digits[--n];
  out[len] = 0;
  return len;
}

int FormatNumberText(double value, char* out) {
  if (std::isnan(value)) return std::snprintf(out, 32, "%s", std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value)) return std::snprintf(out, 32, "%s", value < 0 ? "-inf" : "inf");

  // Ten significant digits, correctly rounded; the decimal exponent is taken
  // after rounding so that 9999999999.5 moves to the exponent form.
  char scientific[40];
  std::snprintf(scientific, sizeof scientific, "%.9e", value);
  const char* p = scientific;
  bool negative = *p == '-';
  if (negative) ++p;
  char digits[10];
  int count = 0;
  for (; *p && *p != 'e'; ++p)
    if (IsDigit(static_cast<unsigned char>(*p))) digits[count++] = *p;
  int exponent = std::atoi(p + 1);
  int significant = count;
  while (significant > 1 && digits[significant - 1] == '0') --significant;

  int len = 0;
  // -0.0 keeps its sign, as the sign bit is what the formatter reads
  if (negative) out[len++] = '-';
  if (value == 0.0) {
    out[len++] = '0';
  } else if (exponent >= -1 && exponent < 10) {
    if (exponent < 0) {
      out[len++] = '0';
      out[len++] = '.';
      for (int i = 0; i < significant; ++i) out[len++] = digits[i];
    } else {
      for (int i = 0; i <= exponent; ++i) out[len++] = digits[i];
      if (significant > exponent + 1) {
        out[len++] = '.';
        for (int i = exponent + 1; i < significant; ++i) out[len++] = digits[i];
      }
    }
  } else {
    out[len++] = digits[0];
    out[len++] = '.';
    for (int i = 1; i < significant; ++i) out[len++] = digits[i];
    len += std::snprintf(out + len, 8, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  }
  out[len] = 0;
  return len;
}
