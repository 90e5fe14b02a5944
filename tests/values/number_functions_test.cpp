// Number functions: degrees, remainders, NaN and signed-zero handling of MIN/MAX,
// text lengths and the rectangle overlap rule with zero and negative sizes.
#include "runtime/values/commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The calls are made while the table is built, so the loop sees only values and needs the call
// text to name a failing row. Apart from the rounded tangent, results must match exactly:
// SinDegrees(90) has to be 1.0 to the last bit. AcosDegrees takes arguments beyond -1 and 1 as the
// nearest limit, so 1.5 gives 0 and -2 gives 180.
TEST(NumberFunctions, DoubleResultTable) {
  struct Case {
    const char* call;
    double actual;
    double expected;  // NaN: the result must be NaN; zeros are checked with their sign
  } cases[] = {
      {"SinDegrees(90)", SinDegrees(90), 1.0},
      {"CosDegrees(180)", CosDegrees(180), -1.0},
      {"TanDegrees(45)", std::round(TanDegrees(45) * 1e12) / 1e12, 1.0},
      {"Atan2Degrees(1, 0)", Atan2Degrees(1, 0), 90.0},
      {"Atan2Degrees(0, -1)", Atan2Degrees(0, -1), 180.0},
      {"AcosDegrees(1.5)", AcosDegrees(1.5), 0.0},
      {"AcosDegrees(-2)", AcosDegrees(-2), 180.0},
      {"AcosDegrees(0)", AcosDegrees(0), 90.0},
      {"AcosDegrees(NaN)", AcosDegrees(kNaN), kNaN},
      {"FloatModulo(5.5, 0)", FloatModulo(5.5, 0.0), 0.0},
      {"FloatModulo(5.5, -0)", FloatModulo(5.5, -0.0), 0.0},
      {"FloatModulo(5.5, 2)", FloatModulo(5.5, 2.0), 1.5},
      {"FloatModulo(-5.5, 2)", FloatModulo(-5.5, 2.0), -1.5},
      {"FloatModulo(5.5, NaN)", FloatModulo(5.5, kNaN), kNaN},
      {"Power(2, 10)", Power(2, 10), 1024.0},
      {"Power(-8, 0.5)", Power(-8, 0.5), kNaN},
      {"SquareRoot(-1)", SquareRoot(-1), kNaN},
      {"NaturalLog(1)", NaturalLog(1), 0.0},
      // ties and unordered compares give the second argument
      {"MaxDouble(-0, 0)", MaxDouble(-0.0, 0.0), 0.0},
      {"MaxDouble(0, -0)", MaxDouble(0.0, -0.0), -0.0},
      {"MinDouble(-0, 0)", MinDouble(-0.0, 0.0), 0.0},
      {"MinDouble(0, -0)", MinDouble(0.0, -0.0), -0.0},
      {"MaxDouble(NaN, 1)", MaxDouble(kNaN, 1.0), 1.0},
      {"MaxDouble(1, NaN)", MaxDouble(1.0, kNaN), kNaN},
      {"MinDouble(NaN, 1)", MinDouble(kNaN, 1.0), 1.0},
      {"MinDouble(1, NaN)", MinDouble(1.0, kNaN), kNaN},
      {"MaxDouble(1, 2)", MaxDouble(1.0, 2.0), 2.0},
      {"MaxDouble(2, 1)", MaxDouble(2.0, 1.0), 2.0},
      {"MinDouble(1, 2)", MinDouble(1.0, 2.0), 1.0},
      {"MinDouble(2, 1)", MinDouble(2.0, 1.0), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // NaN is unequal to itself, so EXPECT_EQ could not pass. The sign of a NaN is left unchecked.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(c.actual)) << c.actual;
      continue;
    }
    EXPECT_EQ(c.actual, c.expected);
    // 0.0 == -0.0 holds, so only the sign bit tells which of the two zeros MaxDouble and MinDouble
    // returned.
    EXPECT_EQ(std::signbit(c.actual), std::signbit(c.expected));
  }
}

// The remainder takes the sign of the dividend: -7 = -2 * 3 - 1 gives -1, while 7 with -3 gives 1.
// A zero divisor gives 0. INT_MIN with -1 must also give 0, though the plain C++ operator is
// undefined there because the quotient does not fit an int. INT_MIN as text is ten digits and a
// sign, so 11.
TEST(NumberFunctions, IntResultTable) {
  struct Case {
    const char* call;
    int actual;
    int expected;
  } cases[] = {
      {"IntModulo(-7, 3)", IntModulo(-7, 3), -1},
      {"IntModulo(7, -3)", IntModulo(7, -3), 1},
      {"IntModulo(5, 0)", IntModulo(5, 0), 0},
      {"IntModulo(INT_MIN, -1)", IntModulo(INT_MIN, -1), 0},
      {"IntModulo(INT_MIN, 3)", IntModulo(INT_MIN, 3), -2},
      {"IntModulo(INT_MAX, INT_MIN)", IntModulo(INT_MAX, INT_MIN), INT_MAX},
      {"MaxInt(3, 3)", MaxInt(3, 3), 3},
      {"MaxInt(-1, 4)", MaxInt(-1, 4), 4},
      {"MinInt(-1, 4)", MinInt(-1, 4), -1},
      {"MinInt(120, 100)", MinInt(120, 100), 100},
      {"MaxIntDouble(3, 3.9)", MaxIntDouble(3, 3.9), 3},
      {"MaxIntDouble(3, 4.2)", MaxIntDouble(3, 4.2), 4},
      {"MaxIntDouble(-3, -2.5)", MaxIntDouble(-3, -2.5), -2},
      // NaN and out-of-range doubles truncate to INT_MIN, so a wins
      {"MaxIntDouble(3, NaN)", MaxIntDouble(3, kNaN), 3},
      {"MaxIntDouble(0, 1e20)", MaxIntDouble(0, 1e20), 0},
      {"NumberTextLength(2.5)", NumberTextLength(2.5), 3},
      {"NumberTextLength(100.0)", NumberTextLength(100.0), 3},
      {"NumberTextLength(0.0)", NumberTextLength(0.0), 1},
      {"NumberTextLength(1e20)", NumberTextLength(1e20), 7},
      {"NumberTextLength(-12)", NumberTextLength(-12), 3},
      {"NumberTextLength(INT_MIN)", NumberTextLength(INT_MIN), 11},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.call;
}

TEST(NumberFunctions, BoxesOverlapTable) {
  struct Case {
    // Start x, start y, width and height of the first box, then the same four of the second.
    int box[8];
    int expected;
  } cases[] = {
      {{0, 0, 10, 10, 10, 0, 5, 5}, 0},  // last column of the first box is 9
      {{0, 0, 10, 10, 9, 9, 5, 5}, 1},
      {{0, 0, 10, 10, 0, 10, 5, 5}, 0},  // x meets, y misses
      {{10, 0, 5, 5, 0, 0, 10, 10}, 0},
      // size 0 covers exactly the start pixel
      {{5, 5, 0, 0, 5, 5, 1, 1}, 1},
      {{5, 5, 0, 0, 6, 5, 1, 1}, 0},
      {{5, 5, 0, 0, 4, 5, 1, 1}, 0},
      {{5, 5, 0, 0, 5, 5, 0, 0}, 1},
      // a negative size reaches back from the start, start included
      {{10, 10, -5, 1, 6, 10, 1, 1}, 1},
      {{10, 10, -5, 1, 5, 10, 1, 1}, 0},
      {{10, 10, -5, 1, 10, 10, 1, 1}, 1},
      {{10, 10, -5, 1, 11, 10, 1, 1}, 0},
      {{3, 3, -1, -1, 3, 3, 1, 1}, 1},
      {{3, 3, -1, -1, 2, 2, 1, 1}, 0},
      {{0, 0, 1, 1, 4, 4, -5, -5}, 1},
      // far edges beyond the int range must not wrap around
      {{INT_MAX - 1, 0, INT_MAX, 1, 0, 0, 1, 1}, 0},
      {{INT_MIN + 1, 0, INT_MIN, 1, 0, 0, 1, 1}, 0},
      {{INT_MAX - 1, 0, INT_MAX, 1, INT_MAX, 0, 1, 1}, 1},
  };
  // A positive size covers start to start + size - 1, and a negative one covers start + size + 1
  // to start: start 10 with size -5 covers 6 to 10, and size -1 only the start pixel. For the far
  // edges, INT_MAX - 1 + INT_MAX would wrap to -3 in 32 bits, and INT_MIN + 1 + INT_MIN to 1,
  // which would make the box seem to reach the pixel at 0.
  for (const Case& c : cases) {
    const int* b = c.box;
    EXPECT_EQ(BoxesOverlap(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]), c.expected)
        << b[0] << "," << b[1] << "," << b[2] << "," << b[3] << " / " << b[4] << "," << b[5] << ","
        << b[6] << "," << b[7];
  }
}

}  // namespace
