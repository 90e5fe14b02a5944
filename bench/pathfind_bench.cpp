// The planner against a plain A* (binary heap with stale entries skipped, same
// normalised grid, same move costs) on 512 and 1024 square grids: random
// obstacles at 20% and 35%, weighted cells and a maze, corner to corner. Each
// run finds the path (start to goal, as a list of cells) and reports expansions
// and paths per second and the path cost, which must be the same for both (the
// planner runs at weight 0.5, i.e. f = (g + h) / 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "runtime/pathfind/astar_planner.h"

namespace {

// The numeric values are the benchmark's second argument and part of each grid's random seed, so
// reordering them changes both the run names and the grids.
enum GridKind { kObstacles20, kObstacles35, kWeighted, kMaze };

struct BenchGrid {
  int size = 0;
  std::vector<double> costs;  // size x size, x fastest, 0 = blocked
  int goal = 0;               // goal corner coordinate (start is 0, 0)
};

// Floods from cell 0 over the four neighbours until the goal is taken off the stack. The start
// itself is not tested for being blocked, so callers must have opened it.
bool Reachable(const BenchGrid& grid) {
  const int n = grid.size;
  std::vector<uint8_t> seen(grid.costs.size());
  std::vector<int> todo = {0};
  seen[0] = 1;
  while (!todo.empty()) {
    const int cell = todo.back();
    todo.pop_back();
    if (cell == grid.goal * n + grid.goal) return true;
    const int x = cell % n, y = cell / n;
    const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
    for (const auto& p : next) {
      if (p[0] < 0 || p[1] < 0 || p[0] >= n || p[1] >= n) continue;
      const int c = p[1] * n + p[0];
      if (seen[c] || grid.costs[c] <= 0) continue;
      // Marked when pushed, not when popped, so a cell enters the stack at most once.
      seen[c] = 1;
      todo.push_back(c);
    }
  }
  return false;
}

// Passages on even coordinates, carved by a randomised depth-first walk.
void CarveMaze(BenchGrid& grid, std::mt19937& rng) {
  // Room (rx, ry) sits at cell (2 rx, 2 ry). Size 512 gives 256 rooms a side, the last at 510, so
  // row and column 511 stay blocked.
  const int n = grid.size, rooms = n / 2;
  grid.costs.assign(static_cast<size_t>(n) * n, 0);
  std::vector<uint8_t> visited(static_cast<size_t>(rooms) * rooms);
  std::vector<std::pair<int, int>> stack = {{0, 0}};
  visited[0] = 1;
  grid.costs[0] = 1;
  while (!stack.empty()) {
    const auto [rx, ry] = stack.back();
    std::pair<int, int> options[4];
    int count = 0;
    const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& m : moves) {
      const int nx = rx + m[0], ny = ry + m[1];
      // Only unvisited rooms qualify, so each room is joined to the maze once and exactly one
      // route connects any two rooms.
      if (nx >= 0 && ny >= 0 && nx < rooms && ny < rooms && !visited[ny * rooms + nx]) options[count++] = {nx, ny};
    }
    // Dead end: step back to the previous room and try its other sides. The walk ends when the
    // starting room is popped too.
    if (count == 0) {
      stack.pop_back();
      continue;
    }
    const auto [nx, ny] = options[std::uniform_int_distribution<int>(0, count - 1)(rng)];
    visited[ny * rooms + nx] = 1;
    // The cell midway between 2 rx and 2 nx is rx + nx: rooms 3 and 4 lie at 6 and 8, with their
    // wall at 7.
    grid.costs[(ry + ny) * n + (rx + nx)] = 1;  // the wall between the two rooms
    grid.costs[2 * ny * n + 2 * nx] = 1;
    stack.push_back({nx, ny});
  }
  // The far room's cell, not size - 1, which is solid in a maze of even size.
  grid.goal = 2 * (rooms - 1);
}

const BenchGrid& GridFor(int size, GridKind kind) {
  static std::map<std::pair<int, int>, BenchGrid> made;
  // Creates an empty grid on first request. References into a std::map survive later insertions,
  // so grids already handed out stay valid.
  BenchGrid& grid = made[{size, kind}];
  if (!grid.costs.empty()) return grid;
  grid.size = size;
  // Seeding from size and kind makes a grid independent of which benchmarks ran before it.
  std::mt19937 rng(1000 + size + kind);
  if (kind == kMaze) {
    CarveMaze(grid, rng);
    return grid;
  }
  grid.goal = size - 1;
  const double blocked = kind == kObstacles20 ? 0.20 : kind == kObstacles35 ? 0.35 : 0.0;
  std::uniform_real_distribution<double> share(0, 1);
  std::uniform_int_distribution<int> weight(1, 9);
  // Draws whole grids until the goal can be reached. The generator is not reseeded, so each retry
  // continues the sequence with a new layout.
  do {
    grid.costs.resize(static_cast<size_t>(size) * size);
    // For weighted cells blocked is 0 and share is never below it, so no cell is closed and costs
    // run from 1 to 9.
    for (double& c : grid.costs) c = share(rng) < blocked ? 0 : kind == kWeighted ? weight(rng) : 1;
    grid.costs.front() = grid.costs.back() = 1;
  } while (!Reachable(grid));
  return grid;
}

// --- the plain reference ---

struct ReferenceResult {
  // Stays -1 when no path is found, which RunSearch tests for.
  float cost = -1;
  uint64_t expansions = 0;
  size_t length = 0;  // cells on the path, both ends included
};

ReferenceResult ReferenceAStar(const BenchGrid& grid) {
  const int n = grid.size;
  const size_t cells = grid.costs.size();
  double largest = 0;
  for (double c : grid.costs) largest = std::max(largest, c);
  std::vector<float> cost(cells);
  // Open cells become cost / largest + 1, above 1 and at most 2: with a largest of 9, a cell of 3
  // costs 1.33 and one of 9 costs 2. If all open cells are 1, each step costs 2. Blocked cells get
  // -1.
  for (size_t i = 0; i < cells; ++i)
    cost[i] = grid.costs[i] > 0 ? static_cast<float>(grid.costs[i]) / static_cast<float>(largest) + 1.0f : -1.0f;
  std::vector<float> g(cells, INFINITY);
  std::vector<uint8_t> closed(cells);
  std::vector<int32_t> parent(cells);
  using Entry = std::pair<float, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  const int goal = grid.goal * n + grid.goal;
  // Manhattan distance never overestimates, because moves go four ways and each costs at least 1.
  // It is also consistent, so a closed cell need not be reopened.
  auto h = [&](int x, int y) { return static_cast<float>(std::abs(grid.goal - x) + std::abs(grid.goal - y)); };
  g[0] = 0;
  // Ends the walk back from the goal at the start cell.
  parent[0] = -1;
  open.push({h(0, 0), 0});
  ReferenceResult result;
  while (!open.empty()) {
    const int cell = open.top().second;
    open.pop();
    // A cheaper route pushes a cell again instead of changing its old entry. The cheapest entry
    // surfaces first; later ones are dropped here and not counted as expansions.
    if (closed[cell]) continue;
    closed[cell] = 1;
    ++result.expansions;
    if (cell == goal) {
      // the path start first, as a caller wants it
      std::vector<int32_t> path;
      for (int32_t c = goal; c != -1; c = parent[c]) path.push_back(c);
      std::reverse(path.begin(), path.end());
      result.cost = g[cell];
      result.length = path.size();
      return result;
    }
    const int x = cell % n, y = cell / n;
    const int next[4][2] = {{x, y - 1}, {x + 1, y}, {x - 1, y}, {x, y + 1}};
    for (const auto& p : next) {
      if (p[0] < 0 || p[1] < 0 || p[0] >= n || p[1] >= n) continue;
      const int c = p[1] * n + p[0];
      if (cost[c] < 0 || closed[c]) continue;
      // A move pays for the cell it enters, so the start cell's own cost is never part of the
      // total.
      const float ng = g[cell] + cost[c];
      if (ng < g[c]) {
        g[c] = ng;
        parent[c] = cell;
        open.push({ng + h(p[0], p[1]), c});
      }
    }
  }
  return result;
}

// --- the planner ---

ReferenceResult PlannerSearch(const BenchGrid& grid) {
  // Built afresh for each search, so the planner's setup is inside the measured time, as the
  // reference's arrays are.
  AStarPlanner planner;
  PlanRequest r;
  r.goalX = r.goalY = grid.goal;
  r.useStepFactor = 1;
  r.heuristicWeight = 0.5f;
  r.width = r.height = grid.size;
  r.costs = grid.costs.data();
  ReferenceResult result;
  // A refused request returns cost -1, which makes RunSearch skip the benchmark.
  if (!planner.Prepare(&r)) return result;
  planner.BeginSearch();
  planner.Search();
  result.cost = planner.GetPathCost();
  result.expansions = planner.GetClosedCount();
  result.length = planner.GetPathLength();
  return result;
}

void RunSearch(benchmark::State& state, const std::function<ReferenceResult(const BenchGrid&)>& search) {
  const BenchGrid& grid = GridFor(static_cast<int>(state.range(0)), static_cast<GridKind>(state.range(1)));
  // Runs both searches once before timing, whichever is being measured. Fetching the grid first
  // also keeps its construction out of the loop.
  const float planned = PlannerSearch(grid).cost, reference = ReferenceAStar(grid).cost;
  // The tolerance is relative, as float sums may differ by rounding: about 0.02 on a cost of 2000.
  // If only the reference fails, its -1 makes the right side negative and the test still trips.
  if (planned < 0 || std::fabs(planned - reference) > reference * 1e-5f) {
    state.SkipWithError("the planner and the reference disagree on the path cost");
    return;
  }
  uint64_t expansions = 0;
  float cost = 0;
  for (auto _ : state) {
    const ReferenceResult result = search(grid);
    expansions += result.expansions;
    cost = result.cost;
  }
  // Expansions are summed over all iterations; kIsRate then divides by the elapsed time.
  state.counters["expansions/s"] = benchmark::Counter(static_cast<double>(expansions), benchmark::Counter::kIsRate);
  state.counters["paths/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cost"] = cost;
}

void BM_PathPlanner(benchmark::State& state) { RunSearch(state, PlannerSearch); }
void BM_PathReferenceAStar(benchmark::State& state) { RunSearch(state, ReferenceAStar); }

// Registers the same eight runs, two sizes by four kinds, for both searches so their rows can be
// paired.
void GridArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "kind"});
  for (int size : {512, 1024})
    for (int kind : {kObstacles20, kObstacles35, kWeighted, kMaze}) b->Args({size, kind});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PathPlanner)->Apply(GridArgs);
BENCHMARK(BM_PathReferenceAStar)->Apply(GridArgs);

}  // namespace
