// The path commands: the cases of FindPath as one table, the clamped weight,
// maps whose rows moved, and the number-array and integer-map forms.
#include "runtime/pathfind/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<int>>;

// Map rows as drawn (row y, column x); map[x][y] holds the cost.
RtArray<double> MapOf(const std::vector<std::string>& rows) {
  RtArray<double> map;
  const int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
  map.Dim(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) map(x, y) = rows[y][x] == '#' ? 0 : rows[y][x] - '0';
  return map;
}

template <typename T>
Rows RowsOf(RtArray<T>& path) {
  Rows rows;
  for (int i = 0; i < path.Extent(0); ++i)
    rows.push_back({static_cast<int>(path(i, 0)), static_cast<int>(path(i, 1))});
  return rows;
}

TEST(FindPath, CasesOfTheCommand) {
  const Rows untouched = {{7, 7}};  // what the path array held before
  struct Case {
    const char* what;
    std::vector<std::string> map;
    double weight;
    int x0, y0, x1, y1;
    int result;
    Rows path;
  } cases[] = {
      {"a row of equal costs", {"111"}, 0.5, 0, 0, 2, 0, 3, {{0, 0}, {1, 0}, {2, 0}}},
      {"back along the row", {"111"}, 0.5, 2, 0, 0, 0, 3, {{2, 0}, {1, 0}, {0, 0}}},
      {"start on the goal", {"111"}, 0.5, 1, 0, 1, 0, 0, untouched},
      {"start off the map", {"111"}, 0.5, -1, 0, 2, 0, 0, untouched},
      {"goal off the map", {"111"}, 0.5, 0, 0, 0, 1, 0, untouched},
      {"no passable cell", {"###", "###"}, 0.5, 0, 0, 2, 1, 0, untouched},
      {"goal walled in", {"11111", "1###1", "1#1#1", "1###1", "11111"}, 0.5, 0, 0, 2, 2, 0, {}},
      {"start walled in", {"1#11", "##11"}, 0.5, 0, 0, 3, 1, 0, {}},
      // four neighbours only: the diagonal is walked as two straight steps;
      // with equal keys the neighbour tried first (up, right, left, down) leads
      {"no diagonal steps", {"11", "11"}, 0.5, 0, 0, 1, 1, 3, {{0, 0}, {1, 0}, {1, 1}}},
      {"around a wall", {"1#1", "1#1", "111"}, 0.5, 0, 0, 2, 0, 7,
       {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}},
      // the top row is direct but dear; the detour below is cheap
      {"weight 0 weighs cost alone", {"1999991", "1111111"}, 0.0, 0, 0, 6, 0, 9,
       {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {6, 0}}},
      {"weight -1 counts as 0", {"1999991", "1111111"}, -1.0, 0, 0, 6, 0, 9,
       {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {6, 0}}},
      {"weight 1 weighs distance alone", {"1999991", "1111111"}, 1.0, 0, 0, 6, 0, 7,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
      {"weight 5 counts as 1", {"1999991", "1111111"}, 5.0, 0, 0, 6, 0, 7,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
  };
  for (const Case& c : cases) {
    RtArray<double> map = MapOf(c.map);
    RtArray<int32_t> path;
    path.Dim(1, 2);
    path(0, 0) = path(0, 1) = 7;
    EXPECT_EQ(FindPath(map, path, c.weight, c.x0, c.y0, c.x1, c.y1), c.result) << c.what;
    EXPECT_EQ(RowsOf(path), c.path) << c.what;
  }
}

TEST(FindPath, MapsOfFewerThanTwoDimensionsAreRefused) {
  RtArray<double> line;
  line.Dim(3);
  line(0) = line(1) = line(2) = 1;
  RtArray<double> empty;
  RtArray<int32_t> path;
  EXPECT_EQ(FindPath(line, path, 0.5, 0, 0, 2, 0), 0);
  EXPECT_EQ(FindPath(empty, path, 0.5, 0, 0, 2, 0), 0);
}

TEST(FindPath, MapWithRemovedColumnsIsReadByItsShape) {
  // column 0 removed from a 4 x 2 map: the rows keep their old stride of 4
  RtArray<double> map = MapOf({"9111", "9##1"});
  map.RemoveAt(0);
  ASSERT_EQ(map.Extent(0), 3);
  RtArray<int32_t> path;
  EXPECT_EQ(FindPath(map, path, 0.5, 0, 0, 2, 1), 4);
  EXPECT_EQ(RowsOf(path), (Rows{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
}

TEST(FindPath, NumberPathAndIntegerMapGiveTheSamePath) {
  const std::vector<std::string> rows = {"1111", "1##1", "1131"};
  RtArray<double> map = MapOf(rows);
  RtArray<int32_t> expected;
  const int n = FindPath(map, expected, 0.5, 0, 2, 3, 0);
  ASSERT_GT(n, 0);

  RtArray<double> numbers;
  EXPECT_EQ(FindPathToDoubleArray(map, numbers, 0.5, 0, 2, 3, 0), n);
  EXPECT_EQ(RowsOf(numbers), RowsOf(expected));

  RtArray<int32_t> intMap;
  intMap.Dim(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) intMap(x, y) = static_cast<int>(map(x, y));
  RtArray<int32_t> fromInts;
  EXPECT_EQ(FindPathOnIntMap(intMap, fromInts, 0.5, 0, 2, 3, 0), n);
  EXPECT_EQ(RowsOf(fromInts), RowsOf(expected));

  // a refused request leaves the number array empty, as the command sizes it by the result
  EXPECT_EQ(FindPathToDoubleArray(map, numbers, 0.5, 1, 1, 1, 1), 0);
  EXPECT_EQ(numbers.Extent(0), 0);
}

}  // namespace
