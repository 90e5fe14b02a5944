// The path commands: a request built from the map, one search, the parent chain
// written out start first; the number-array forms convert around FindPath.
#include "runtime/pathfind/commands.h"

#include "runtime/pathfind/astar_planner.h"
#include "runtime/values/commands.h"

namespace {

// The map's first two extents as a fresh number array, whose rows lie
// back to back.
template <typename T>
void CopyMap(RtArray<T>& map, RtArray<double>& costs) {
  const int32_t width = map.Extent(0), height = map.Extent(1);
  costs.Dim(width, height);
  for (int32_t i = 0; i < width; ++i)
    for (int32_t j = 0; j < height; ++j) costs(i, j) = map(i, j);
}

}  // namespace

int32_t FindPath(RtArray<double>& map, RtArray<int32_t>& path, double weight, int32_t x0, int32_t y0,
                 int32_t x1, int32_t y1) {
  AStarPlanner planner;
  PlanRequest request;
  request.startX = x0;
  request.startY = y0;
  request.goalX = x1;
  request.goalY = y1;
  request.useStepFactor = 1;
  request.allowDiagonal = 0;
  request.heuristicWeight = static_cast<float>(MaxDouble(0, MinDouble(weight, 1)));
  request.width = map.Extent(0);
  request.height = map.Extent(1);
  request.costs = map.data;
  // A map whose first extent shrank (RemoveAt) keeps its old row stride, so
  // its cells are not one block of width x height in place.
  RtArray<double> gathered;
  if (map.data && request.width > 0 && request.height > 0 && map.stride1 != request.width) {
    CopyMap(map, gathered);
    request.costs = gathered.data;
  }
  if (!planner.Prepare(&request)) return 0;
  planner.BeginSearch();
  planner.Search();
  const int32_t n = static_cast<int32_t>(planner.GetPathLength());
  if (n == 0) {
    path.Dim(0);
    return 0;
  }
  path.Dim(n, 2);
  const Node* node = planner.Result();
  for (int32_t i = n - 1; i >= 0; --i, node = node->parent) {
    path(i, 0) = node->x;
    path(i, 1) = node->y;
  }
  return path.Extent(0);
}

int32_t FindPathToDoubleArray(RtArray<double>& map, RtArray<double>& path, double weight, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1) {
  RtArray<int32_t> points;
  const int32_t n = FindPath(map, points, weight, x0, y0, x1, y1);
  path.Dim(n, 2);
  for (int32_t i = 0; i < n; ++i) {
    path(i, 0) = points(i, 0);
    path(i, 1) = points(i, 1);
  }
  return n;
}

int32_t FindPathOnIntMap(RtArray<int32_t>& map, RtArray<int32_t>& path, double weight, int32_t x0,
                         int32_t y0, int32_t x1, int32_t y1) {
  RtArray<double> costs;
  CopyMap(map, costs);
  return FindPath(costs, path, weight, x0, y0, x1, y1);
}
