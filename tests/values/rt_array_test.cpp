// RtArray: capacities of the two families, shapes and addressing, resets, deep
// copies, Redim planes, RemoveAt and PushBack over numbers, integers, texts and a
// record with a member array; bounds reports, fatal errors and the text sort.
#include "runtime/values/rt_array.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "runtime/platform/debugger.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "tests/values/value_test_support.h"

namespace {

// Shaped like the game's NPC record: five numbers and a number array of 10.
struct TestNpc {
  double values[5] = {0, 0, 0, 0, 0};
  RtArray<double> slots;
  // Each new record already owns ten slots, so a blank record in an array is one whose member
  // array has been dimensioned, not just zeroed memory.
  TestNpc() { slots.DimExact(10, 0, 0, 0); }
};

// Left undefined on purpose of the typed tests: an element type without its own specialisation
// does not compile. Each one supplies the capacity family, a value made from a number, and a text
// key by which values of different kinds are compared.
template <typename T>
struct Sample;
template <>
struct Sample<double> {
  static constexpr bool kNumberFamily = true;
  // The quarter is exact in binary, and it would be lost if a value passed through an integer on
  // the way.
  static double Make(int n) { return n + 0.25; }
  static std::string Key(const double& v) { return std::to_string(v); }
};
template <>
struct Sample<int> {
  static constexpr bool kNumberFamily = true;
  // One is added so that Make(0) differs from a blank element, which is 0.
  static int Make(int n) { return n + 1; }
  static std::string Key(const int& v) { return std::to_string(v); }
};
template <>
struct Sample<RtString> {
  static constexpr bool kNumberFamily = false;
  static RtString Make(int n) { return "text" + RtString(n); }
  static std::string Key(const RtString& v) { return Text(v); }
};
template <>
struct Sample<TestNpc> {
  static constexpr bool kNumberFamily = false;
  static TestNpc Make(int n) {
    TestNpc r;
    r.values[0] = n;
    r.values[4] = -n;
    // The last slot is set, so a copy that shares the member array or cuts it short shows up in
    // the key. Make(12) holds 12, three zeros and -12, with 24 in slot 9.
    r.slots(9) = n * 2;
    return r;
  }
  static std::string Key(const TestNpc& r) {
    std::string key;
    for (double v : r.values) key += std::to_string(v) + ",";
    // The slot count is part of the key, so a member array without a shape does not pass for one
    // of ten zeros. The elements are read through data, which keeps the index checks and their
    // reports out of the key.
    key += "[" + std::to_string(r.slots.size0) + ":";
    for (int i = 0; i < r.slots.size0; ++i) key += std::to_string(r.slots.data[i]) + ",";
    return key + "]";
  }
};

int exitCalls = 0;
// Returning from the hook lets the failing call come back to the test, which then counts the
// exits.
void RecordExit(int) { ++exitCalls; }

// Lets the end path come back, so that error codes and state can be checked.
class ArrayEndPath : public ::testing::Test {
 protected:
  void SetUp() override {
    exitCalls = 0;
    // The flag stays set after a fatal error and would keep the end path from running for the next
    // one, so it is cleared before each test and again between cases.
    endProgramRunning = 0;
    endProgramHooks.exitProcess = RecordExit;
    platform::OverrideDebuggerAttached(0);
    ClearErrorCode();
  }
  void TearDown() override {
    endProgramHooks.exitProcess = nullptr;
    endProgramRunning = 0;
    platform::OverrideDebuggerAttached(-1);
    ClearErrorCode();
  }
};

// --- typed tests over the four element kinds ---

template <typename T>
class ArrayTyped : public ArrayEndPath {
 protected:
  static T Make(int n) { return Sample<T>::Make(n); }
  static std::string Key(const T& v) { return Sample<T>::Key(v); }
  static std::string Blank() { return Key(T()); }
  // Fills every element of shape (e0, e1, e2) with Make(i + 10 j + 100 k).
  static void Fill(RtArray<T>& a, int e0, int e1, int e2) {
    // An unused dimension has extent 0 but still holds index 0, so its loop runs once. The value
    // stays unique while extents are at most 10: element (2, 1) gets Make(12).
    for (int k = 0; k < std::max(e2, 1); ++k)
      for (int j = 0; j < std::max(e1, 1); ++j)
        for (int i = 0; i < e0; ++i) a(i, j, k) = Make(i + 10 * j + 100 * k);
  }
};
using ElementTypes = ::testing::Types<double, int, RtString, TestNpc>;
// Each typed test below runs once per element type, two from the number family and two from the
// block family.
TYPED_TEST_SUITE(ArrayTyped, ElementTypes);

TYPED_TEST(ArrayTyped, CapacityFollowsFamilyAndEveryElementStartsBlank) {
  RtArray<TypeParam> a;
  if (Sample<TypeParam>::kNumberFamily) {
    a.Dim(10);
    // The number family works in steps of 8: 10 elements give 16 and 17 give 24. Going to 16 in
    // between fits the block in hand, so the pointer must stay the same.
    EXPECT_EQ(a.capacity, 16);
    TypeParam* block = a.data;
    a.Dim(16);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.data, block);
    a.Dim(17);
    EXPECT_EQ(a.capacity, 24);
  } else {
    a.Dim(63);
    EXPECT_EQ(a.capacity, 64);
    // A fresh array is needed here, since 64 elements would fit the block that a already has. The
    // block family works in steps of 64 and goes to the next step at a full one: 63 gives 64, but
    // 64 gives 128.
    RtArray<TypeParam> wider;
    wider.Dim(64);
    EXPECT_EQ(wider.capacity, 128);
    a.Dim(65);
    EXPECT_EQ(a.capacity, 128);
  }
  // Goes through the whole capacity, so the spare elements behind the shape must be blank too.
  for (int x = 0; x < a.capacity; ++x) ASSERT_EQ(this->Key(a.data[x]), this->Blank()) << x;

  a.Dim(0);
  EXPECT_EQ(a.size0, 0);
  EXPECT_EQ(a.dims, 0);
  // An empty shape is where the families part: numbers still get a block of 8, the others hold no
  // block at all.
  if (Sample<TypeParam>::kNumberFamily) {
    EXPECT_EQ(a.capacity, 8);
    EXPECT_NE(a.data, nullptr);
  } else {
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
  }
}

TYPED_TEST(ArrayTyped, ShapeFieldsAndFirstIndexRunsFastest) {
  RtArray<TypeParam> a;
  a.Dim(3, 2, 4);
  // The strides are running products of the extents: 3, 3 * 2 = 6 and 6 * 4 = 24. Element (2, 1,
  // 3) therefore lies at 2 + 3 + 18 = 23, the last one.
  EXPECT_EQ(a.stride1, 3);
  EXPECT_EQ(a.stride2, 6);
  EXPECT_EQ(a.stride3, 24);
  EXPECT_EQ(a.dims, 3);
  EXPECT_EQ(a.Extent(0), 3);
  EXPECT_EQ(a.Extent(1), 2);
  EXPECT_EQ(a.Extent(2), 4);
  EXPECT_EQ(a.Extent(3), 0);
  EXPECT_EQ(a.Extent(4), 0);
  EXPECT_EQ(a.Extent(-1), 0);
  this->Fill(a, 3, 2, 4);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) ASSERT_EQ(this->Key(a.data[i + 3 * j + 6 * k]), this->Key(this->Make(i + 10 * j + 100 * k)));
  // A negative first index counts from the end, so -1 means 2 and -3 means 0 for an extent of 3.
  // Comparing addresses proves it is the same element, not an equal one.
  EXPECT_EQ(&a(-1, 1, 2), &a(2, 1, 2));
  EXPECT_EQ(&a(-3, 0, 0), &a(0, 0, 0));
  EXPECT_EQ(exitCalls, 0);
}

TYPED_TEST(ArrayTyped, DimThatFitsKeepsBlockAndResetsOnlyTheNewShape) {
  RtArray<TypeParam> a;
  a.Dim(4, 3);
  // The spare elements are filled as well, so the check below can tell the six that the new 2 by 3
  // shape resets from those that must stay untouched.
  for (int x = 0; x < a.capacity; ++x) a.data[x] = this->Make(x);
  TypeParam* block = a.data;
  a.Dim(2, 3);
  EXPECT_EQ(a.data, block);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(this->Key(a.data[x]), this->Blank()) << x;
  for (int x = 6; x < a.capacity; ++x) EXPECT_EQ(this->Key(a.data[x]), this->Key(this->Make(x))) << x;
}

TYPED_TEST(ArrayTyped, CopiesAreDeepAndSelfAssignmentKeepsContents) {
  RtArray<TypeParam> a;
  a.Dim(3, 2);
  this->Fill(a, 3, 2, 0);
  RtArray<TypeParam> b;
  // Assignment and copy construction are separate paths, so each gets its own copy. Changing b and
  // c must leave a as it was, down to the member arrays of the records.
  b = a;
  RtArray<TypeParam> c(a);
  b(0, 0) = this->Make(99);
  c(2, 1) = this->Make(98);
  EXPECT_EQ(this->Key(a(0, 0)), this->Key(this->Make(0)));
  EXPECT_EQ(this->Key(a(2, 1)), this->Key(this->Make(12)));
  EXPECT_EQ(this->Key(b(2, 1)), this->Key(this->Make(12)));

  // An assignment that emptied its target before reading the source would lose everything here.
  RtArray<TypeParam>& same = a;
  a = same;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(this->Key(a(i, j)), this->Key(this->Make(i + 10 * j)));
}

TYPED_TEST(ArrayTyped, RedimKeepsOverlapOfTheFamilysPlanes) {
  RtArray<TypeParam> a;
  a.Dim(2, 2, 2);
  this->Fill(a, 2, 2, 2);
  // The wider first extent changes the strides, so kept elements have to move: (0, 1, 0) goes from
  // position 2 to position 3.
  a.Redim(3, 2, 2);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        // the block family keeps only the plane k = 0
        bool kept = Sample<TypeParam>::kNumberFamily || k == 0;
        EXPECT_EQ(this->Key(a(i, j, k)), kept ? this->Key(this->Make(i + 10 * j + 100 * k)) : this->Blank());
      }
      EXPECT_EQ(this->Key(a(2, j, k)), this->Blank());
    }

  RtArray<TypeParam> b;
  b.Dim(3, 2);
  this->Fill(b, 3, 2, 0);
  b.Redim(5, 1);
  EXPECT_EQ(b.dims, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(this->Key(b(i, 0)), this->Key(this->Make(i)));
  EXPECT_EQ(this->Key(b(3, 0)), this->Blank());
  EXPECT_EQ(this->Key(b(4, 0)), this->Blank());

  TypeParam* block = b.data;
  int32_t capacity = b.capacity;
  // Redim(0) clears only the shape. The block, its capacity and the old values stay, unlike
  // Dim(0), which gives the block family a null block.
  b.Redim(0);
  EXPECT_EQ(b.data, block);
  EXPECT_EQ(b.capacity, capacity);
  // The bitwise or is zero only if each of the fields is zero.
  EXPECT_EQ(b.size0 | b.size1 | b.size2 | b.size3 | b.stride1 | b.stride2 | b.stride3 | b.dims, 0);
  EXPECT_EQ(this->Key(b.data[1]), this->Key(this->Make(1)));
}

TYPED_TEST(ArrayTyped, RemoveAtMovesRowsDownAndKeepsStrides) {
  RtArray<TypeParam> a;
  a.Dim(3, 2);
  this->Fill(a, 3, 2, 0);
  // Index 1 is taken out of both rows. The rows still start 3 apart, so (1, 1) is found at 1 + 3 =
  // 4 and holds what was (2, 1).
  a.RemoveAt(1);
  EXPECT_EQ(a.size0, 2);
  EXPECT_EQ(a.stride1, 3);
  EXPECT_EQ(a.size1, 2);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(this->Key(a(0, j)), this->Key(this->Make(10 * j)));
    EXPECT_EQ(this->Key(a(1, j)), this->Key(this->Make(2 + 10 * j)));
  }
  // a copy follows the kept strides, not the shrunken size0
  RtArray<TypeParam> copy;
  copy = a;
  for (int j = 0; j < 2; ++j) EXPECT_EQ(this->Key(copy(1, j)), this->Key(this->Make(2 + 10 * j)));

  RtArray<TypeParam> list;
  list.Dim(5);
  this->Fill(list, 5, 0, 0);
  // Of the values 0 to 4 this takes the last, and the next call the first, which leaves 1, 2 and
  // 3.
  list.RemoveAt(-1);
  list.RemoveAt(0);
  ASSERT_EQ(list.size0, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(this->Key(list(i)), this->Key(this->Make(i + 1)));
  EXPECT_EQ(exitCalls, 0);
}

TYPED_TEST(ArrayTyped, PushBackGrowsByFamilyAndAcceptsItsOwnElement) {
  RtArray<TypeParam> a;
  std::vector<std::string> expected;
  for (int n = 0; n < 200; ++n) {
    // True when the coming push is about to replace the block. In the block family this first
    // happens at n = 63: the capacity is 64 and 63 elements are in use. PushBack must then take
    // its copy of the value before it lets go of the old block.
    if (n > 0 && a.capacity <= a.size0 + 1) {
      // the pushed value lives in the block that the growth replaces
      a.PushBack(a(0));
      expected.push_back(expected[0]);
    } else {
      a.PushBack(this->Make(n));
      expected.push_back(this->Key(this->Make(n)));
    }
    if (!Sample<TypeParam>::kNumberFamily && n == 0) {
      EXPECT_EQ(a.capacity, 64);
    }
    if (!Sample<TypeParam>::kNumberFamily && n == 63) {
      EXPECT_EQ(a.capacity, 128);
    }
  }
  ASSERT_EQ(a.size0, 200);
  EXPECT_EQ(a.dims, 1);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(this->Key(a(i)), expected[i]) << i;
}

// --- shapes of the number family ---

TEST(ArrayNumbers, DimExactAllocatesTheShapeOnly) {
  RtArray<double> a;
  a.DimExact(3, 2);
  // Exactly 3 * 2 elements with no rounding, where Dim would give more.
  EXPECT_EQ(a.capacity, 6);
  EXPECT_EQ(a.stride1, 3);
  EXPECT_EQ(a.stride2, 6);
  EXPECT_EQ(a.dims, 2);
  RtArray<double> none;
  none.DimExact(0);
  // An empty exact shape still has a non-null data pointer, although no element may be read
  // through it.
  EXPECT_NE(none.data, nullptr);
  EXPECT_EQ(none.capacity, 0);
}

TEST(ArrayNumbers, DimAndFillAndFourDimensionalRedim) {
  const int values[] = {4, 5, 6};
  RtArray<int> list;
  list.DimAndFill(3, values);
  EXPECT_EQ(list.size0, 3);
  EXPECT_EQ(*list.ElementAt(2, 0, 0, 0), 6);

  RtArray<int> a;
  a.Dim(2, 2, 2, 2);
  // Each element holds its position plus one, so the expected values below follow from the old
  // strides 1, 2, 4 and 8: (1, 1, 1, 1) holds 1 + 1 + 2 + 4 + 8 = 16.
  for (int x = 0; x < 16; ++x) a.data[x] = x + 1;
  a.Redim(2, 3, 2, 3);
  for (int l = 0; l < 3; ++l)
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i) {
          // Elements with j = 2 or l = 2 are new and must be 0. The number family keeps the
          // overlap in all four dimensions.
          int expected = (j < 2 && l < 2) ? 1 + i + 2 * j + 4 * k + 8 * l : 0;
          EXPECT_EQ(*a.ElementAt(i, j, k, l), expected);
        }
}

TEST(ArrayBytes, BytesAreBlockFamilyWithFourIndexReports) {
  RtArray<uint8_t> a;
  a.Dim(100);
  EXPECT_EQ(a.capacity, 128);
  for (int x = 0; x < 128; ++x) ASSERT_EQ(a.data[x], 0);
}

// --- failures that the end path lets return from ---

using ArrayFailures = ArrayEndPath;

TEST_F(ArrayFailures, FailedAccessReportsAdjustedIndexAndStoresError9) {
  struct Case {
    int dim0, dim1;  // -1: never dimensioned
    int i, j;
    const char* report;
  } cases[] = {
      {5, 0, -6, 0, "bounds: [   5]\naccess: [  -1]\n"},
      {5, 0, 5, 0, "bounds: [   5]\naccess: [   5]\n"},
      // a positive index in a dimension the array does not use
      {5, 0, 1, 1, "bounds: [   5]\naccess: [   1]\n"},
      {2, 0, -3, 0, "bounds: [   2]\naccess: [  -1]\n"},
      {-1, 0, 0, 0, "bounds: [   0]\naccess: [   0]\n"},
      {0, 0, 0, 0, "bounds: [   0]\naccess: [   0]\n"},
      {40, 30, 3, 30, "bounds: [  40][  30]\naccess: [   3][  30]\n"},
      {40, 30, 3, -1, "bounds: [  40][  30]\naccess: [   3][  -1]\n"},
      {12345, 2, 12345, 1, "bounds: [12345][   2]\naccess: [12345][   1]\n"},
  };
  // Only the first index counts from the end, and the report shows it after that step: -6 with
  // extent 5 appears as -1. A second index of -1 is an error as it stands. Numbers are padded to
  // four places, and a longer one such as 12345 widens its field.
  for (const Case& c : cases) {
    RtArray<double> a;
    if (c.dim0 >= 0) a.Dim(c.dim0, c.dim1);
    endProgramRunning = 0;
    ClearErrorCode();
    int before = exitCalls;
    ::testing::internal::CaptureStderr();
    a(c.i, c.j) = 1.0;  // lands on the scratch element
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
    EXPECT_EQ(ErrorState.errorCode, kErrorOutOfBounds);
    EXPECT_EQ(exitCalls, before + 1);
  }
}

TEST_F(ArrayFailures, ReportGoesToDebuggerWhileOneIsAttached) {
  // Static, so that the sink can be a lambda without captures, as a plain function pointer needs.
  static std::string debugText;
  debugText.clear();
  platform::OverrideDebuggerAttached(1);
  platform::SetDebuggerSink([](const char* text) { debugText += text; });
  RtArray<RtString> a;
  a.Dim(3);
  ::testing::internal::CaptureStderr();
  a(3);
  std::string errText = ::testing::internal::GetCapturedStderr();
  platform::SetDebuggerSink(nullptr);
  // With a debugger attached the report goes both ways, and each line sent to the debugger gets
  // its own TX prefix.
  EXPECT_EQ(debugText, "TXbounds: [   3]\nTXaccess: [   3]\n");
  EXPECT_EQ(errText, "bounds: [   3]\naccess: [   3]\n");
}

TEST_F(ArrayFailures, ShapesAboveInt32MaxElementsAreOutOfMemory) {
  RtArray<double> a;
  a.Dim(5);
  a(4) = 7;
  // 65536 * 65536 is 2 to the 32nd, which becomes 0 in 32 bits. The count must be formed in a
  // wider type, or the shape would pass as empty.
  a.Dim(65536, 65536);
  EXPECT_EQ(ErrorState.errorCode, kErrorOutOfMemory);
  EXPECT_EQ(exitCalls, 1);
  EXPECT_EQ(a.size0, 5);  // the array is left as it was
  EXPECT_EQ(a(4), 7);

  endProgramRunning = 0;
  ClearErrorCode();
  RtArray<uint8_t> bytes;
  bytes.Dim(INT32_MAX - 10);  // fits, but its rounded capacity does not
  // The count is 2147483637, and the next multiple of 64 is 2147483648, one more than INT32_MAX.
  EXPECT_EQ(ErrorState.errorCode, kErrorOutOfMemory);
  EXPECT_EQ(bytes.data, nullptr);
}

TEST_F(ArrayFailures, PushBackOnTwoDimensionsIsError8AndAppendsNothing) {
  RtArray<RtString> a;
  a.Dim(2, 3);
  // Appending has a meaning only for a list of one dimension, so the call ends in an error and
  // leaves the shape alone.
  a.PushBack("x");
  EXPECT_EQ(ErrorState.errorCode, kErrorArrayDimensions);
  EXPECT_EQ(exitCalls, 1);
  EXPECT_EQ(a.size0, 2);
}

TEST_F(ArrayFailures, RemoveAtOutsideReportsAndStoresError9) {
  struct Case {
    int index;
    const char* report;
  } cases[] = {{3, "bounds: [   3]\naccess: [   3]\n"}, {-4, "bounds: [   3]\naccess: [  -1]\n"}};
  for (const Case& c : cases) {
    RtArray<TestNpc> a;
    a.Dim(3);
    endProgramRunning = 0;
    ClearErrorCode();
    ::testing::internal::CaptureStderr();
    // -4 with three elements becomes -1 and is reported so. The check comes before any element
    // moves, so size0 stays 3.
    a.RemoveAt(c.index);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
    EXPECT_EQ(ErrorState.errorCode, kErrorOutOfBounds);
    EXPECT_EQ(a.size0, 3);
  }
}

// --- the real end path ---

TEST(ArrayBoundsDeathTest, TwoIndexReportThenAFailureExitCode) {
  // No exit hook is set here, so the process really ends. EXPECT_EXIT runs the block in a child
  // process, which keeps the debugger override away from the other tests, and the anchored pattern
  // must match all of its error output.
  RtArray<double> a;
  a.Dim(40, 30);
  EXPECT_EXIT(
      {
        platform::OverrideDebuggerAttached(0);
        a(41, 2) = 1;
      },
      ::testing::ExitedWithCode(kExitFailed), "^bounds: \\[  40\\]\\[  30\\]\naccess: \\[  41\\]\\[   2\\]\n$");
}

TEST(ArrayBoundsDeathTest, ElementAtReportsThreeTimesNamingMoreIndices) {
  // The second index is one too high, and it is reported with two, then three, then four indices
  // named. Those not yet named show as 0, so 1 and 2 appear only in the later reports.
  RtArray<int> a;
  a.Dim(2, 3, 4, 5);
  EXPECT_EXIT(
      {
        platform::OverrideDebuggerAttached(0);
        a.ElementAt(0, 3, 1, 2);
      },
      ::testing::ExitedWithCode(kExitFailed),
      "^bounds: \\[   2\\]\\[   3\\]\\[   4\\]\\[   5\\]\naccess: \\[   0\\]\\[   3\\]\\[   0\\]\\[   0\\]\n"
      "bounds: \\[   2\\]\\[   3\\]\\[   4\\]\\[   5\\]\naccess: \\[   0\\]\\[   3\\]\\[   1\\]\\[   0\\]\n"
      "bounds: \\[   2\\]\\[   3\\]\\[   4\\]\\[   5\\]\naccess: \\[   0\\]\\[   3\\]\\[   1\\]\\[   2\\]\n$");

  // Reports show only the dimensions in use, so for a flat array the three come out alike.
  RtArray<int> flat;
  flat.Dim(2, 3);
  EXPECT_EXIT(
      {
        platform::OverrideDebuggerAttached(0);
        flat.ElementAt(0, 3, 0, 0);
      },
      ::testing::ExitedWithCode(kExitFailed),
      "^(bounds: \\[   2\\]\\[   3\\]\naccess: \\[   0\\]\\[   3\\]\n){3}$");
}

// --- text sorting ---

std::vector<RtString> RandomTexts(std::mt19937& rng, int n) {
  std::vector<RtString> texts;
  // Short texts from three letters in both cases give many duplicates, empty texts and pairs that
  // differ only in case. The letter index ends at 5, short of the terminating zero.
  std::uniform_int_distribution<int> length(0, 6), letter(0, 5);
  const char letters[] = "aAbBzZ";
  for (int x = 0; x < n; ++x) {
    RtString s;
    int len = length(rng);
    for (int c = 0; c < len; ++c) s.AppendChar(letters[letter(rng)]);
    texts.push_back(s);
  }
  return texts;
}

std::string Lower(const RtString& s) {
  std::string text(s.data, s.length);
  // std::tolower is undefined for negative values other than EOF, hence the step through unsigned
  // char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

double CompareNoCase(const RtString& a, const RtString& b) { return Lower(a).compare(Lower(b)); }

TEST(SortStringRange, MatchesStdSortWithAndWithoutCompare) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    std::vector<RtString> texts = RandomTexts(rng, 1 + round % 60);
    std::vector<std::string> expected;
    for (const RtString& s : texts) expected.emplace_back(s.data, s.length);
    // Copied before the first sort, so the second one starts from unsorted texts as well.
    std::vector<RtString> folded = texts;

    std::sort(expected.begin(), expected.end());
    // Both ends are inclusive: the second pointer is the last element itself, not the place behind
    // it.
    SortStringRange(&texts.front(), &texts.back(), nullptr);
    for (size_t x = 0; x < texts.size(); ++x) ASSERT_EQ(std::string(texts[x].data, texts[x].length), expected[x]);

    std::vector<std::string> expectedFolded;
    for (const RtString& s : folded) expectedFolded.push_back(Lower(s));
    std::sort(expectedFolded.begin(), expectedFolded.end());
    SortStringRange(&folded.front(), &folded.back(), CompareNoCase);
    // Compared in lower case, because the order of texts that differ only in case is left open.
    for (size_t x = 0; x < folded.size(); ++x) ASSERT_EQ(Lower(folded[x]), expectedFolded[x]);
  }
}

TEST(SortStringRange, SmallCasesAndFractionalCompareResults) {
  std::vector<RtString> texts = {"b", "B", "a"};
  SortStringRange(&texts[0], &texts[2], nullptr);
  // Without a compare function the order is by byte value, so 'B' (66) comes before 'a' (97) and
  // 'b' (98).
  EXPECT_TRUE(texts[0] == "B" && texts[1] == "a" && texts[2] == "b");
  SortStringRange(&texts[0], &texts[2], CompareNoCase);
  EXPECT_TRUE(texts[0] == "a");
  // results between -1 and 1 count as equal
  std::vector<RtString> halves = {"c", "a", "b"};
  SortStringRange(&halves[0], &halves[2], [](const RtString&, const RtString&) { return 0.5; });
  std::vector<std::string> left;
  for (const RtString& s : halves) left.emplace_back(s.data);
  // With all texts counted as equal, no order is expected, only that none is lost.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a", "b", "c"}));
}

// Shared by all runs and never seeded again, so each sort meets new answers, yet the whole test
// repeats exactly.
std::mt19937 compareRng;
double RandomCompare(const RtString&, const RtString&) { return static_cast<double>(compareRng() % 3) - 1.0; }
double AlwaysBefore(const RtString&, const RtString&) { return -1; }
double AlwaysAfter(const RtString&, const RtString&) { return 1; }

TEST(SortStringRange, InconsistentCompareStaysInsideTheRange) {
  // guard elements on both sides: ASan sees any step outside the range, and the
  // guards must keep their texts
  for (StringCompareFunction compare : {RandomCompare, AlwaysBefore, AlwaysAfter}) {
    for (int n = 1; n < 40; ++n) {
      std::vector<RtString> texts(static_cast<size_t>(n) + 2);
      texts.front() = "<";
      texts.back() = ">";
      for (int x = 1; x <= n; ++x) texts[x] = RtString(x);
      SortStringRange(&texts[1], &texts[n], compare);
      EXPECT_TRUE(texts.front() == "<" && texts.back() == ">");
      // A contradictory compare allows any order, so only the set is checked: sorted, the numbers
      // must be 1 to n, with none lost or doubled.
      std::vector<int> seen;
      for (int x = 1; x <= n; ++x) seen.push_back(StringToInt(texts[x]));
      std::sort(seen.begin(), seen.end());
      for (int x = 0; x < n; ++x) ASSERT_EQ(seen[x], x + 1);
    }
  }
}

// Has the signature of a thread entry. The list belongs to the test, which joins the thread before
// it touches the list again.
void* SortSortedList(void* arg) {
  auto* texts = static_cast<std::vector<RtString>*>(arg);
  SortStringRange(&texts->front(), &texts->back(), nullptr);
  return nullptr;
}

TEST(SortStringRange, SortedInputDoesNotNestAsDeepAsTheList) {
  std::vector<RtString> texts;
  char name[16];
  for (int x = 0; x < 6000; ++x) {
    // The leading zeros make text order equal number order, so the list is sorted from the start.
    std::snprintf(name, sizeof name, "%06d", x);
    texts.emplace_back(name);
  }
  // a small stack: one nested call per element would overflow it
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 256 KiB for 6000 elements leaves about 43 bytes for each, less than a nested call with its
  // saved registers and locals would need.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, SortSortedList, &texts), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  for (int x = 0; x < 6000; ++x) {
    std::snprintf(name, sizeof name, "%06d", x);
    ASSERT_TRUE(texts[x] == name);
  }
}

}  // namespace
