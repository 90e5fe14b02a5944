// Numeric built-ins of the dialect. Angles are in degrees; the conversion
// factor is applied in double before the library call (after it, for the
// inverse functions); MIN/MAX pick the second argument on ties and NaNs.
#include "runtime/values/commands.h"

#include <cmath>
#include <cstdint>

#include "runtime/values/number_convert.h"
#include "runtime/values/rt_string.h"

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
}  // namespace

// --- trigonometry in degrees ---

double SinDegrees(double deg) { return std::sin(deg * kRadiansPerDegree); }
double CosDegrees(double deg) { return std::cos(deg * kRadiansPerDegree); }
double TanDegrees(double deg) { return std::tan(deg * kRadiansPerDegree); }
double Atan2Degrees(double y, double x) { return std::atan2(y, x) * kDegreesPerRadian; }

double AcosDegrees(double x) {
  if (x >= 1.0) return 0.0;
  if (x <= -1.0) return 180.0;
  return std::acos(x) * kDegreesPerRadian;
}

// --- remainders, powers, roots, logarithms ---

int IntModulo(int a, int b) {
  // b = -1 always leaves 0, and INT_MIN % -1 would trap.
  if (b == 0 || b == -1) return 0;
  return a % b;
}

double FloatModulo(double x, double y) {
  if (y == 0.0) return 0.0;
  return std::fmod(x, y);
}

double Power(double x, double y) { return std::pow(x, y); }
double SquareRoot(double x) { return std::sqrt(x); }
double NaturalLog(double x) { return std::log(x); }

// --- text length ---

int NumberTextLength(double v) {
  char text[40];
  return FormatNumberText(v, text);
}

int NumberTextLength(int v) {
  char text[16];
  return FormatIntText(v, text);
}

// --- rectangle overlap ---

namespace {

struct Span {
  int64_t low;
  int64_t high;
};

// Edges in 64 bits: start + size must not wrap for sizes near the int range.
Span CoveredSpan(int start, int size) {
  int64_t s = start;
  int64_t farEdge = size > 0 ? s + size - 1 : size == 0 ? s : s + size + 1;
  return s <= farEdge ? Span{s, farEdge} : Span{farEdge, s};
}

bool SpansMeet(Span a, Span b) {
  int64_t low = a.low > b.low ? a.low : b.low;
  int64_t high = a.high < b.high ? a.high : b.high;
  return low <= high;
}

}  // namespace

int BoxesOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
  if (!SpansMeet(CoveredSpan(x1, w1), CoveredSpan(x2, w2))) return 0;
  return SpansMeet(CoveredSpan(y1, h1), CoveredSpan(y2, h2)) ? 1 : 0;
}

// --- MIN and MAX ---
// Each floating form is written so that the only comparison that can pick the
// first argument is false for a NaN: an unordered compare returns b.

double MaxDouble(double a, double b) { return a > b ? a : b; }
double MinDouble(double a, double b) { return a < b ? a : b; }
int MaxInt(int a, int b) { return b >= a ? b : a; }
int MinInt(int a, int b) { return b <= a ? b : a; }

int MaxIntDouble(int a, double b) {
  int t = TruncToInt(b);
  return t >= a ? t : a;
}
