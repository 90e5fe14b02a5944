// String commands: search against std::string, replace, trims, case, split,
// bytes, fixed-point text and the wide-text conversions.
#include "runtime/values/string_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/values/value_test_support.h"

namespace {

// For the forward search start is the first position tried; for the backward search it is the last
// position where a match may begin, and -1 lifts that limit. So "lo" in "hello", found at 3, is
// missed backwards from 0. An empty needle is not found in either direction.
TEST(StringSearch, FindTable) {
  struct Case {
    const char* hay;
    const char* needle;
    int start;
    int first;
    int last;
  } cases[] = {
      {"hello", "lo", 0, 3, -1},  {"hello", "lo", 3, 3, 3},   {"hello", "lo", 4, -1, 3},
      {"hello", "lo", 5, -1, 3},  {"hello", "", 0, -1, -1},   {"hello", "hello", 0, 0, 0},
      {"hi", "hello", 0, -1, -1}, {"aaaa", "aa", -1, 0, 2},   {"aaaa", "aa", 1, 1, 1},
      {"aaaa", "aa", 0, 0, 0},    {"abc", "x", -1, -1, -1},   {"abcabc", "bc", 99, -1, 4},
      // a negative start searches from the beginning instead of before it
      {"hello", "he", -5, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindSubstring(c.hay, c.needle, c.start), c.first) << c.hay << " " << c.needle << " " << c.start;
    EXPECT_EQ(FindSubstring(RtString(c.hay), RtString(c.needle), c.start), c.first);
    EXPECT_EQ(FindLastSubstring(c.hay, c.needle, c.start), c.last) << c.hay << " " << c.needle << " " << c.start;
    EXPECT_EQ(FindLastSubstring(RtString(c.hay), c.needle, c.start), c.last);
  }
}

TEST(StringSearch, RandomizedAgainstStdString) {
  // The fixed seed makes a failing round repeatable; the round number is printed with the first
  // check.
  std::mt19937 rng(11);
  // a small alphabet with a NUL and a high byte gives many partial matches
  const char alphabet[] = {'a', 'b', 'c', '\0', '\xe4'};
  // Needles have at least one byte because std::string finds an empty needle, while these
  // functions report -1 for it.
  std::uniform_int_distribution<int> letter(0, 4), hayLength(0, 40), needleLength(1, 6);
  for (int round = 0; round < 3000; ++round) {
    std::string hay, needle;
    for (int n = hayLength(rng); n > 0; --n) hay += alphabet[letter(rng)];
    for (int n = needleLength(rng); n > 0; --n) needle += alphabet[letter(rng)];
    // Every fourth round with a long enough text cuts the needle out of it, so real matches,
    // including longer ones, are sure to occur. Near the end substr may return fewer bytes, but at
    // least one.
    if (round % 4 == 0 && hay.size() > 3) needle = hay.substr(hay.size() / 3, needle.size());

    size_t expected = hay.find(needle);
    // Lengths are passed explicitly, so a NUL counts as an ordinary byte on both sides.
    int found = FindBytes(reinterpret_cast<const unsigned char*>(hay.data()), static_cast<uint32_t>(hay.size()),
                          reinterpret_cast<const unsigned char*>(needle.data()), static_cast<uint32_t>(needle.size()));
    ASSERT_EQ(found, expected == std::string::npos ? -1 : static_cast<int>(expected)) << round;

    RtString h = Bytes(hay), n = Bytes(needle);
    // The range runs from below the beginning to one past the length, which covers both clamped
    // ends.
    for (int start = -1; start <= static_cast<int>(hay.size()) + 1; ++start) {
      // A negative start must be mapped by hand here: converted to size_t it would become a huge
      // position and nothing would be found.
      size_t first = hay.find(needle, start < 0 ? 0 : start);
      size_t last = start < 0 ? hay.rfind(needle) : hay.rfind(needle, start);
      ASSERT_EQ(FindSubstring(h, n, start), first == std::string::npos ? -1 : static_cast<int>(first));
      ASSERT_EQ(FindLastSubstring(h, n, start), last == std::string::npos ? -1 : static_cast<int>(last));
    }
  }
}

// The results point into the searched text, or are null if no character qualifies. With an empty
// set no character is in it, so the first search fails and the second stops at the very first
// character.
TEST(StringSearch, CharacterSets) {
  const char* text = "  key=value";
  EXPECT_EQ(FindFirstOfSet(text, "=:"), text + 5);
  EXPECT_EQ(FindFirstNotOfSet(text, " "), text + 2);
  EXPECT_EQ(FindFirstOfSet(text, ""), nullptr);
  EXPECT_EQ(FindFirstNotOfSet(text, ""), text);
  EXPECT_EQ(FindFirstOfSet("", "a"), nullptr);
  EXPECT_EQ(FindFirstNotOfSet("aaa", "a"), nullptr);
}

// The scan goes on behind each replacement and does not read it again: "aaaa" with "aa" to "a"
// gives "aa" and not "a", and replacing "b" by "bb" comes to an end. An empty search text changes
// nothing.
TEST(StringReplace, ReplaceAllTable) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"banana", "a", "b", "bbnbnb"}, {"banana", "an", "X", "bXXa"},     {"aaaa", "aa", "a", "aa"},
      {"banana", "na", "", "ba"},     {"banana", "", "x", "banana"},     {"abc", "b", "bb", "abbc"},
      {"a\\b\\c", "\\", "/", "a/b/c"}, {"xyz", "xyz", "", ""},          {"", "a", "b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ReplaceAll(c.text, c.find, c.replacement)), c.result) << c.text;
}

// TrimCharSet works on the right end only and TrimLeftCharSet on the left; the order of characters
// in the set does not matter.
TEST(StringTrimAndCase, TrimsAndAsciiOnlyCase) {
  EXPECT_EQ(Text(TrimCharSet("xxabcxx", "x")), "xxabc");
  EXPECT_EQ(Text(TrimLeftCharSet("xxabcxx", "x")), "abcxx");
  EXPECT_EQ(Text(TrimCharSet("xyxy", "xy")), "");
  EXPECT_EQ(Text(TrimLeftCharSet("xyxy", "yx")), "");
  EXPECT_EQ(Text(TrimCharSet("abc", "")), "abc");
  EXPECT_EQ(Text(TrimCharSet("", "x")), "");

  // The count of 9 takes in the NUL and the tab behind it. The byte 0xE4 has to survive, although
  // it is negative as a signed char and would then look smaller than a space.
  RtString line = Bytes(std::string("text\xe4\r\n\0\t", 9));
  TrimTrailingControl(line);
  EXPECT_EQ(Text(line), "text\xe4");
  // Shortening must also write a new terminator at the new end.
  EXPECT_EQ(line.data[line.length], 0);

  // The literal is split because the hex escape would otherwise swallow the letters "bc" as
  // further digits.
  RtString mixed = "\xe4" "bc-Z";
  EXPECT_EQ(Text(ToUpper(mixed)), "\xe4" "BC-Z");
  EXPECT_EQ(Text(ToLower(mixed)), "\xe4" "bc-z");
  ToUpperInPlace(mixed);
  EXPECT_EQ(Text(mixed), "\xe4" "BC-Z");
}

// Each character of the delimiter text separates on its own. A leading delimiter yields an empty
// first field, but one at the very end adds no field: ",a" has two fields, "a," has one. An empty
// text has none, and without delimiters the whole text is one field.
TEST(StringSplit, FieldsTable) {
  struct Case {
    const char* text;
    const char* delimiters;
    int skipEmpty;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,,b", ",", 0, {"a", "", "b"}}, {"a,,b", ",", 1, {"a", "b"}},     {",a", ",", 0, {"", "a"}},
      {"a,", ",", 0, {"a"}},            {"", ",", 0, {}},                 {"a b", "", 0, {"a b"}},
      {",,a;b,,", ",;", 1, {"a", "b"}}, {",,,", ",", 1, {}},              {"x=1;y=2", ";=", 0, {"x", "1", "y", "2"}},
  };
  for (const Case& c : cases) {
    RtArray<RtString> parts;
    parts.Dim(2, 3);  // any old shape becomes a list
    int n = SplitString(c.text, parts, c.delimiters, c.skipEmpty);
    ASSERT_EQ(n, static_cast<int>(c.fields.size())) << c.text;
    // A first size of 0 marks the plain list, so the fields can be read with a single index.
    EXPECT_EQ(parts.size1, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Text(parts(i)), c.fields[i]) << c.text << " field " << i;
  }
}

TEST(StringSplit, TextMayBeOneOfTheParts) {
  RtArray<RtString> parts;
  parts.Dim(1);
  parts(0) = "left,right";
  // The source is an element of the array that receives the fields, so its text must be kept until
  // the split is done with it.
  EXPECT_EQ(SplitString(parts(0), parts, ",", 0), 2);
  EXPECT_EQ(Text(parts(0)), "left");
  EXPECT_EQ(Text(parts(1)), "right");
}

TEST(StringBytes, BytesAndCharString) {
  RtString s = "\xe4z";
  // Bytes come back unsigned: 228 here, not -28.
  EXPECT_EQ(FirstByte(s), 0xe4);
  EXPECT_EQ(FirstByte(""), 0);
  EXPECT_EQ(ByteAt(s, 1), 'z');
  EXPECT_EQ(ByteAt(s, -1), 0);
  // Index 2 equals the length; positions outside the text give 0 rather than an error.
  EXPECT_EQ(ByteAt(s, 2), 0);

  // A code of 0 makes a string of one NUL byte, which is not the same as an empty string.
  RtString nul = CharString(0);
  EXPECT_EQ(nul.length, 1u);
  EXPECT_EQ(nul.data[0], 0);
  // Only the low byte counts: 0x141 leaves 0x41, the letter A.
  EXPECT_EQ(Text(CharString(0x141)), "A");
  EXPECT_EQ(Text(CharString(228)), "\xe4");
}

TEST(StringFormatFixed, FormatTable) {
  struct Case {
    double width, decimals, value;
    std::string text;
  } cases[] = {
      {4, 0, 3, "   3"},         {0, 2, 3.14159, "3.14"}, {-4, 0, 3, "3   "},    {3.9, 0, 5, "  5"},
      {4, 0, 12345, "12345"},    {4, 0, -1, "  -1"},      {4, -3, 2.5, "   2"}, {6, 1, -0.25, "  -0.2"},
      // wider than any fixed reserve
      {300, 0, 7, std::string(299, ' ') + "7"},
      {-200, 1, 1, "1.0" + std::string(197, ' ')},
  };
  // A negative width aligns to the left, and a fractional one is cut, so 3.9 pads to three
  // characters. Width is a minimum and does not shorten 12345. Negative decimals count as none.
  // Exact ties go to the even digit: 2.5 becomes 2 and -0.25 becomes -0.2.
  for (const Case& c : cases)
    EXPECT_EQ(Text(FormatFixed(c.width, c.decimals, c.value)), c.text) << c.width << " " << c.value;

  // With width 0 the length comes from the value alone, so the storage has to follow the number
  // and not the requested field.
  RtString huge = FormatFixed(0, 2, 1e300);
  EXPECT_EQ(huge.length, 304u);  // 301 digits, the point and two decimals
  EXPECT_EQ(Text(huge).substr(0, 2), "10");
  // a NaN width truncates to INT_MIN: no field that size, no crash
  EXPECT_EQ(FormatFixed(std::nan(""), 0, 1).length, 0u);
}

TEST(StringWide, Windows1252RoundTripAndLongTexts) {
  std::string all;
  // Starting at 1 leaves out the NUL, which would end the wide text; byte c therefore sits at
  // index c - 1 below.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  const wchar_t* wide = StringToWide(Bytes(all));
  EXPECT_EQ(wide[0x80 - 1], L'\u20ac');
  EXPECT_EQ(wide[0xe4 - 1], L'\u00e4');
  EXPECT_EQ(wide[0x9f - 1], L'\u0178');
  EXPECT_EQ(wide[255], 0);
  // The way back has to restore all 255 bytes, including the five to which Windows-1252 assigns no
  // character.
  EXPECT_EQ(Text(StringFromWide(wide)), all);

  // longer than the old fixed buffer of 512 units
  std::string longText(5000, 'q');
  // A last byte whose wide code differs from its own value shows that the conversion reaches the
  // end.
  longText[4999] = '\x80';
  const wchar_t* longWide = StringToWide(Bytes(longText));
  EXPECT_EQ(longWide[4999], L'\u20ac');
  EXPECT_EQ(longWide[5000], 0);
  EXPECT_EQ(Text(StringFromWide(longWide)), longText);

  RtString target = "old text";
  // Characters without a Windows-1252 byte become one question mark each. The last one takes two
  // units where wchar_t has 16 bits, and still has to yield a single mark.
  AssignWide(target, L"a\u4e00b\U0001F600");
  EXPECT_EQ(Text(target), "a?b?");  // never a length of (size_t)-1
  AssignWide(target, L"");
  EXPECT_EQ(target.length, 0u);
  EXPECT_EQ(target.data[0], 0);
}

}  // namespace
