// RtString: number text, capacity growth, assignment and appending, substrings.
#include "runtime/values/rt_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/values/value_test_support.h"

namespace {

// Ten significant digits are kept, and the exponent form takes over from 1e10 upwards and for
// small values such as 0.05. It keeps its point and a three-digit exponent. The choice falls after
// rounding: 9999999999.5 needs eleven digits, rounds up to ten billion and so prints as 1.e+010.
TEST(RtStringNumberText, TenSignificantDigitsTable) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {5, "5"},
      {-12, "-12"},
      {0, "0"},
      {-0.0, "-0"},
      {0.5, "0.5"},
      {2.25, "2.25"},
      {1.0 / 3.0, "0.3333333333"},
      {2.0 / 3.0, "0.6666666667"},
      {static_cast<double>(0.1f), "0.1000000015"},
      {100, "100"},
      {123456789, "123456789"},
      {9999999999.0, "9999999999"},
      {9999999999.5, "1.e+010"},
      {1e10, "1.e+010"},
      {1.5e10, "1.5e+010"},
      {0.1, "0.1"},
      {0.05, "5.e-002"},
      {-0.25, "-0.25"},
      {1e-5, "1.e-005"},
      {1.234567891234e15, "1.234567891e+015"},
      {1e300, "1.e+300"},
      {123.456, "123.456"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(RtString(c.value)), c.text) << c.text;
  }
  // A float is widened to double first, so its rounding error shows within the ten digits.
  EXPECT_EQ(Text(RtString(0.1f)), "0.1000000015");
  // INT_MIN has no positive counterpart in int, so a conversion that simply negates the value
  // would overflow.
  EXPECT_EQ(Text(RtString(INT_MIN)), "-2147483648");
  EXPECT_EQ(Text(RtString(0)), "0");
  EXPECT_EQ(Text(RtString(-7)), "-7");
}

// Reading stops at the first character that no longer fits a number, and a text without a leading
// number gives 0. The int reading does not go through the double: "-2.5e2x" is -250 as a double,
// but the int stops at the point and gives -2.
TEST(RtStringNumberText, TextToNumberIgnoresLocaleAndReadsPrefix) {
  struct Case {
    const char* text;
    double asDouble;
    int asInt;
  } cases[] = {
      {"12abc", 12, 12}, {"", 0, 0},          {"abc", 0, 0},           {"  3.9", 3.9, 3},
      {"-2.5e2x", -250, -2}, {"1e", 1, 1},     {".5", 0.5, 0},          {"+7", 7, 7},
      {"0x10", 0, 0},    {"inf", 0, 0},        {"99999999999", 99999999999.0, INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToDouble(c.text), c.asDouble) << c.text;
    EXPECT_EQ(TextToInt(c.text), c.asInt) << c.text;
  }
  // Values outside the int range stick at the nearest limit instead of wrapping.
  EXPECT_EQ(TextToInt("-99999999999"), INT_MIN);
  EXPECT_EQ(TextToDouble(nullptr), 0.0);
}

// The listed capacities equal the request plus two, rounded up to a multiple of 16: 14 gives 16,
// while 15 gives 17 and thus 32.
TEST(RtStringCapacity, GrowsInSixteenByteStepsAndNeverShrinks) {
  struct Case {
    uint32_t reserve;
    uint32_t capacity;
  } cases[] = {{1, 16}, {14, 16}, {15, 32}, {30, 32}, {63, 80}, {128, 144}};
  for (const Case& c : cases) {
    RtString s;
    s.Reserve(c.reserve, false);
    EXPECT_EQ(s.capacity, c.capacity) << c.reserve;
    s.Reserve(10, false);
    EXPECT_EQ(s.capacity, c.capacity) << "a smaller reserve must not shrink";
  }
  // Empty strings point at one shared buffer and report capacity 0; the pointer comparison proves
  // that copying one allocates nothing.
  RtString empty("");
  EXPECT_EQ(empty.capacity, 0u);
  EXPECT_EQ(empty.data, EmptyStringBuffer);
  RtString copy(empty);
  EXPECT_EQ(copy.data, EmptyStringBuffer);
}

// After this call length and text disagree until the caller fills the buffer and sets the length
// again.
TEST(RtStringCapacity, ReserveWithoutKeepEmptiesButKeepsLength) {
  RtString s("abcdef");
  s.Reserve(100, false);
  EXPECT_EQ(s.length, 6u);
  EXPECT_EQ(s.data[0], 0);
}

TEST(RtStringBuffer, SyncLengthStopsAtNulOrCutsAFullBuffer) {
  RtString s;
  char* buffer = s.GetBuffer(260);
  // Eight bytes are the seven letters and their NUL, which is where SyncLength stops counting.
  std::memcpy(buffer, "written", 8);
  s.SyncLength();
  EXPECT_EQ(s.length, 7u);

  RtString full;
  full.Reserve(14, false);
  ASSERT_EQ(full.capacity, 16u);
  // All 16 bytes are filled, so no NUL is left to find; the last byte is given up for the
  // terminator and 15 remain.
  std::memset(full.data, 'x', 16);
  full.SyncLength();
  EXPECT_EQ(full.length, 15u);
  EXPECT_EQ(full.data[15], 0);
}

TEST(RtStringAssign, SelfEmptyAndExact) {
  RtString s("hello");
  s = s;
  EXPECT_EQ(Text(s), "hello");
  char* buffer = s.data;
  s = RtString();
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(s.data, buffer) << "emptying keeps the buffer";

  RtString exact;
  exact.AssignExact("abc");
  // Exact assignment reserves just the text and its NUL, 3 + 1 = 4, without the sixteen-byte
  // steps.
  EXPECT_EQ(exact.capacity, 4u);
  // The source lies in the buffer being replaced, so it has to be copied before that buffer goes
  // away.
  exact.AssignExact(exact.data + 1);  // a text inside the string itself
  EXPECT_EQ(Text(exact), "bc");
  // Unlike the plain assignment of an empty string above, this gives up the own buffer for the
  // shared one.
  exact.AssignExact("");
  EXPECT_EQ(exact.data, EmptyStringBuffer);
}

TEST(RtStringAppend, SelfAndInnerTextSurviveReallocation) {
  RtString s("abcdefghijklmn");  // 14 bytes: capacity 16, the next append must grow
  s += s;
  EXPECT_EQ(Text(s), "abcdefghijklmnabcdefghijklmn");
  RtString t("0123456789abcd");
  // The source is the tail "abcd" of the same buffer; growing from 14 to 18 characters moves the
  // buffer while it is still being read.
  t.Append(t.data + 10);
  EXPECT_EQ(Text(t), "0123456789abcdabcd");
  RtString u("x");
  u.AppendChar(0);
  u.AppendChar('y');
  EXPECT_EQ(u.length, 3u);
  // The explicit count is needed on both sides, since a plain C text would end at the NUL.
  EXPECT_EQ(std::string(u.data, 3), std::string("x\0y", 3));
}

// A count of -1 means up to the end, and a count that is too large is clipped. A negative start
// gives an empty text rather than being moved to 0.
TEST(RtStringParts, SubstringAndTruncateTable) {
  RtString s("abcdef");
  struct Case {
    int start, count;
    const char* text;
  } cases[] = {{2, -1, "cdef"}, {4, 10, "ef"}, {6, 1, ""}, {-1, 3, ""}, {0, 0, ""}, {0, 6, "abcdef"}};
  for (const Case& c : cases) EXPECT_EQ(Text(s.Substring(c.start, c.count)), c.text) << c.start << "," << c.count;

  // Truncating to the present length, to a negative one or to a longer one leaves the text alone.
  for (int n : {6, -1, 10}) {
    RtString t("abcdef");
    t.Truncate(n);
    EXPECT_EQ(Text(t), "abcdef");
  }
  RtString t("abcdef");
  t.Truncate(3);
  EXPECT_EQ(Text(t), "abc");
}

TEST(RtStringCompare, EqualsCountsInnerNulButTextRelationsStopThere) {
  RtString a("a");
  RtString aNul("a");
  aNul.AppendChar(0);
  EXPECT_FALSE(a.Equals(aNul));
  // The copy must carry the inner NUL along; if it were lost, the text would become "ab" and the
  // next comparison would fail.
  RtString aNulB(aNul);
  aNulB.AppendChar('b');
  EXPECT_TRUE(aNulB == "a");
  EXPECT_EQ(StringLength(aNulB), 1);
}

TEST(RtStringOperators, MixedConcatenations) {
  EXPECT_EQ(Text(Concat("Gems:", 12)), "Gems:12");
  EXPECT_EQ(Text(Concat("x=", 0.5)), "x=0.5");
  EXPECT_EQ(Text(Concat(3.0, "s")), "3s");
  EXPECT_EQ(Text(Concat(0.1f, "")), "0.1000000015");
  EXPECT_EQ(Text(RtString("Gems:") + 12), "Gems:12");
  EXPECT_EQ(Text(7 + RtString("x")), "7x");
  EXPECT_EQ(Text(RtString("a") + "" ), "a");
  RtString both = Concat("", "") + RtString();
  EXPECT_EQ(both.data, EmptyStringBuffer);
  RtString s("n=");
  s += 2.25;
  // The number is appended as text, sign included; nothing is added up.
  s += -1;
  EXPECT_EQ(Text(s), "n=2.25-1");
}

// The type of the number decides how the text is read: "3.9" equals the int 3 because it is read
// as an int, yet it is greater than 3.0 because it is read as a double.
TEST(RtStringOperators, TextAndNumberRelations) {
  const double nan = std::nan("");
  RtString s12("12abc"), s39("3.9"), empty, abc("abc"), umlaut("\xE4pfel"), p1("0.1");
  EXPECT_TRUE(s12 == 12);
  EXPECT_TRUE(s12 == 12.0);
  EXPECT_TRUE(empty == 0);
  EXPECT_TRUE(abc < 1);
  EXPECT_TRUE(s39 == 3);
  EXPECT_TRUE(s39 > 3.0);
  EXPECT_TRUE(3.0 < s39) << "operands keep their written order";
  EXPECT_FALSE(p1 == 0.1f) << "the float widens to 0.10000000149";
  EXPECT_TRUE(p1 == 0.1);
  // 0xE4 is 228 and sorts after 'z' at 122; as a signed char it would be -28 and sort before it.
  EXPECT_TRUE(umlaut > "z") << "bytes compare unsigned";
  EXPECT_TRUE(RtString("Z") < "a");
  // NaN: every relation false except not-equal
  EXPECT_FALSE(s39 == nan);
  EXPECT_FALSE(s39 < nan);
  EXPECT_FALSE(s39 >= nan);
  EXPECT_TRUE(s39 != nan);
  EXPECT_FALSE(nan <= s39);
  EXPECT_EQ(CompareNumber(RtString("5"), 7.0), -1);
  EXPECT_EQ(CompareNumber(RtString("5"), 5), 0);
  EXPECT_EQ(CompareNumber(RtString("5"), 2), 1);
  // With NaN neither side is smaller, so the result is 0; a 0 from CompareNumber therefore does
  // not prove equality.
  EXPECT_EQ(CompareNumber(RtString("5"), nan), 0);
}

TEST(RtStringOperators, NullTextIsEmpty) {
  // The typed variable makes the calls below pick the const char* overloads.
  const char* none = nullptr;
  RtString s(none);
  EXPECT_EQ(s.length, 0u);
  s.Append(none);
  EXPECT_TRUE(s == "");
  EXPECT_TRUE(StringEqual(none, ""));
}

}  // namespace
