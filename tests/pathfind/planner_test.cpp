// The planner: request checks, the normalised grid, the corridor and diagonal
// costs, searches that find nothing or run out of nodes, and two references on
// seeded grids: a Dijkstra for the costs, and the search laid out over the
// sorted FixedDeque and the NodeHashTable for the exact paths and tie-breaking.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "runtime/pathfind/astar_planner.h"
#include "runtime/pathfind/fixed_deque.h"
#include "runtime/pathfind/node_hash_table.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

// Costs lie row by row: cell (x, y) is costs[y * width + x]. A cost of 0 or below marks a blocked
// cell.
struct Grid {
  int width = 0, height = 0;
  std::vector<double> costs;
};

// The request only points into grid.costs, so the grid must outlive it and its vector must not be
// resized in between. The node pool size and the open capacity keep their defaults; tests that
// need small ones set them afterwards.
PlanRequest RequestFor(const Grid& grid, int sx, int sy, int gx, int gy, float weight = 0.5f, bool diagonal = false,
                       bool stepFactor = true) {
  PlanRequest r;
  r.startX = sx;
  r.startY = sy;
  r.goalX = gx;
  r.goalY = gy;
  r.useStepFactor = stepFactor;
  r.allowDiagonal = diagonal;
  r.heuristicWeight = weight;
  r.width = grid.width;
  r.height = grid.height;
  r.costs = grid.costs.data();
  return r;
}

// Prepare, BeginSearch and Search in turn; false when the request is refused.
bool Plan(AStarPlanner& planner, const PlanRequest& r) {
  if (!planner.Prepare(&r)) return false;
  planner.BeginSearch();
  return planner.Search();
}

// Follows the parent links from the goal back to the start and puts each cell in front, so the
// list reads start to goal. A null goal gives an empty list.
Cells PathOf(const Node* goal) {
  Cells cells;
  for (const Node* n = goal; n; n = n->parent) cells.insert(cells.begin(), {n->x, n->y});
  return cells;
}

// Random costs 1 .. 9 with a share of blocked cells (cost 0 or below).
Grid RandomGrid(std::mt19937& rng, int width, int height, double blockedShare) {
  Grid grid{width, height, {}};
  std::uniform_real_distribution<double> share(0, 1);
  std::uniform_int_distribution<int> cost(1, 9);
  // Each cell takes one draw for the share and then one for the cost. Tests build several grids
  // from one generator, so another draw here would change every later grid.
  for (int i = 0; i < width * height; ++i) grid.costs.push_back(share(rng) < blockedShare ? -cost(rng) : cost(rng));
  return grid;
}

// --- requests and the grid ---

TEST(Planner, PrepareRefusesBadRequests) {
  const Grid open{3, 2, {1, 1, 1, 1, 1, 1}};
  const Grid walls{2, 2, {0, -1, 0, -5}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Grid withNan{2, 1, {1, nan}};
  const Grid withInf{2, 1, {1, inf}};
  // 1e300 is finite as a double but lies far above the largest float, about 3.4e38, so a check for
  // finite doubles alone would let it through.
  const Grid tooLarge{2, 1, {1, 1e300}};
  const Grid empty{0, 2, {}};
  struct Case {
    const char* what;
    PlanRequest request;
  } cases[] = {
      {"start = goal", RequestFor(open, 1, 1, 1, 1)},
      {"start left of the grid", RequestFor(open, -1, 0, 2, 1)},
      {"start below the grid", RequestFor(open, 0, 2, 2, 1)},
      {"goal right of the grid", RequestFor(open, 0, 0, 3, 1)},
      {"goal above the grid", RequestFor(open, 0, 0, 2, -1)},
      {"no passable cell", RequestFor(walls, 0, 0, 1, 1)},
      {"a NaN cost", RequestFor(withNan, 0, 0, 1, 0)},
      {"an infinite cost", RequestFor(withInf, 0, 0, 1, 0)},
      {"a cost beyond float", RequestFor(tooLarge, 0, 0, 1, 0)},
      {"no width", RequestFor(empty, 0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    AStarPlanner planner;
    EXPECT_FALSE(planner.Prepare(&c.request)) << c.what;
    planner.BeginSearch();  // nothing to search: no path, no crash
    planner.Search();
    EXPECT_EQ(planner.GetPathLength(), 0u) << c.what;
  }
  // Starts from a request that is otherwise valid, so the null cost pointer is the only ground for
  // refusing it.
  PlanRequest noCosts = RequestFor(open, 0, 0, 2, 1);
  noCosts.costs = nullptr;
  AStarPlanner planner;
  EXPECT_FALSE(planner.Prepare(&noCosts));
  EXPECT_FALSE(planner.Prepare(nullptr));
}

// A passable cell becomes cost / largest + 1. With the largest cost 4, the costs 1, 2 and 4 give
// 1.25, 1.5 and 2, which floats hold exactly, so plain equality will do. Every passable value is
// thus above 1 and at most 2.
TEST(Planner, CostsAreNormalisedByTheLargestAndWeightsClamped) {
  const Grid grid{5, 1, {1, 2, 4, 0, -3}};
  AStarPlanner planner;
  PlanRequest r = RequestFor(grid, 0, 0, 2, 0, 5.0f);
  ASSERT_TRUE(planner.Prepare(&r));
  EXPECT_EQ(planner.GridValue(0, 0), 1.25f);
  EXPECT_EQ(planner.GridValue(1, 0), 1.5f);
  EXPECT_EQ(planner.GridValue(2, 0), 2.0f);
  EXPECT_EQ(planner.GridValue(3, 0), kBlockedCell);
  EXPECT_EQ(planner.GridValue(4, 0), kBlockedCell);
  EXPECT_EQ(planner.Request().heuristicWeight, 1.0f);
  r.heuristicWeight = -1;
  ASSERT_TRUE(planner.Prepare(&r));
  EXPECT_EQ(planner.Request().heuristicWeight, 0.0f);
  // NaN has to be caught as well: it would make every key NaN, and NaN keys have no order. The
  // expected weight is 0, as for a negative one.
  r.heuristicWeight = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(planner.Prepare(&r));
  EXPECT_EQ(planner.Request().heuristicWeight, 0.0f);
}

// --- searches ---

TEST(Planner, CorridorCostsTwicePerStepAndCountsBothEnds) {
  // With equal costs each cell is worth 1 / 1 + 1 = 2. Five cells are entered and the start is
  // free, so the cost is 5 * 2 = 10, while the length counts all six cells.
  const Grid corridor{6, 1, {1, 1, 1, 1, 1, 1}};
  AStarPlanner planner;
  const PlanRequest r = RequestFor(corridor, 0, 0, 5, 0);
  ASSERT_TRUE(planner.Prepare(&r));
  planner.BeginSearch();
  EXPECT_FALSE(planner.IsFinished());
  EXPECT_TRUE(planner.Search());
  EXPECT_TRUE(planner.IsFinished());
  EXPECT_EQ(planner.GetPathCost(), 10.0f);
  EXPECT_EQ(planner.GetPathLength(), 6u);
  EXPECT_EQ(planner.SearchSteps(), 1u);
  // the same request searched again after Clear finds the same path
  planner.Clear();
  EXPECT_EQ(planner.GetPathLength(), 0u);
  // No new Prepare is needed here: Clear drops the result but keeps the request and the grid.
  planner.BeginSearch();
  planner.Search();
  EXPECT_EQ(planner.GetPathCost(), 10.0f);
  EXPECT_EQ(PathOf(planner.Result()), (Cells{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
}

// Each cell is worth 2, so the single diagonal costs 2 * 1.414, about 2.83, with the factor and 2
// without it. Both beat the two straight steps at 4, hence a length of two cells in either mode.
TEST(Planner, DiagonalStepCostsTheCellTimesTheStepFactorWhenAsked) {
  const Grid square{2, 2, {1, 1, 1, 1}};
  for (bool stepFactor : {true, false}) {
    AStarPlanner planner;
    const PlanRequest r = RequestFor(square, 0, 0, 1, 1, 0.0f, true, stepFactor);
    ASSERT_TRUE(Plan(planner, r));
    EXPECT_EQ(planner.GetPathCost(), stepFactor ? 2.0f * kDiagonalStepFactor : 2.0f);
    EXPECT_EQ(planner.GetPathLength(), 2u);
  }
  // squeezing between two blocked cells is a legal diagonal step
  const Grid pinch{2, 2, {1, 0, 0, 1}};
  AStarPlanner planner;
  const PlanRequest r = RequestFor(pinch, 0, 0, 1, 1, 0.0f, true);
  ASSERT_TRUE(Plan(planner, r));
  EXPECT_EQ(planner.GetPathLength(), 2u);
}

TEST(Planner, WalledInGoalEndsWithEmptyOpenListAndNoResult) {
  const Grid grid{5, 5, {1, 1, 1, 1, 1,  //
                         1, 0, 0, 0, 1,  //
                         1, 0, 1, 0, 1,  //
                         1, 0, 0, 0, 1,  //
                         1, 1, 1, 1, 1}};
  AStarPlanner planner;
  const PlanRequest r = RequestFor(grid, 0, 0, 2, 2);
  // Plan returns true although no route exists: Search reports that it ended, not that it found
  // something. Only Result tells a path from none.
  ASSERT_TRUE(Plan(planner, r));
  EXPECT_TRUE(planner.IsFinished());
  EXPECT_EQ(planner.Result(), nullptr);
  EXPECT_EQ(planner.GetOpenCount(), 0u);
  EXPECT_EQ(planner.GetClosedCount(), 16u);  // the ring around the wall
  EXPECT_EQ(planner.GetPathCost(), -1.0f);
  EXPECT_EQ(planner.GetPathLength(), 0u);
}

TEST(Planner, TooFewNodesMeansNoPath) {
  std::mt19937 rng(9);
  // A blocked share of 0 leaves every cell passable, so the small node pool is the only thing that
  // can prevent a path. A path of straight steps needs 59 cells here, far more than 5 nodes.
  const Grid grid = RandomGrid(rng, 30, 30, 0.0);
  AStarPlanner planner;
  PlanRequest r = RequestFor(grid, 0, 0, 29, 29);
  r.nodePoolSize = 5;
  ASSERT_TRUE(Plan(planner, r));
  EXPECT_TRUE(planner.IsFinished());
  EXPECT_EQ(planner.Result(), nullptr);
  EXPECT_EQ(planner.GetPathLength(), 0u);
  // with the default sizes the same planner finds it
  r.nodePoolSize = 0;
  ASSERT_TRUE(Plan(planner, r));
  EXPECT_GT(planner.GetPathLength(), 0u);
}

// A full open list drops the cells it has no room for and the search goes on:
// a path is still found, made of neighbouring passable cells from the start to
// the goal, with its cost summed right, never cheaper than the best one.
TEST(Planner, FullOpenListDropsCellsAndSearchesOn) {
  std::mt19937 rng(31);
  const Grid grid = RandomGrid(rng, 24, 24, 0.1);
  // A failed ASSERT inside this lambda leaves only the lambda, not the test. An open capacity of 0
  // asks for the default size, which the reference planner uses.
  auto search = [&](AStarPlanner& planner, uint32_t openCapacity) {
    PlanRequest r = RequestFor(grid, 0, 0, 23, 23, 1.0f, true);  // distance alone: cells get improved
    r.openCapacity = openCapacity;
    ASSERT_TRUE(Plan(planner, r));
  };
  AStarPlanner best;
  search(best, 0);
  ASSERT_NE(best.Result(), nullptr);
  int found = 0;
  for (uint32_t capacity : {2u, 3u, 5u, 8u, 20u}) {
    SCOPED_TRACE(capacity);
    AStarPlanner planner;
    search(planner, capacity);
    EXPECT_LE(planner.GetOpenCount(), capacity);
    const Cells cells = PathOf(planner.Result());
    // A very short open list may drop every route to the goal, so an empty path is accepted here;
    // the count of found paths after the loop limits how often.
    if (cells.empty()) continue;
    ++found;
    EXPECT_EQ(cells.front(), std::make_pair(0, 0));
    EXPECT_EQ(cells.back(), std::make_pair(23, 23));
    float cost = 0;
    for (size_t i = 1; i < cells.size(); ++i) {
      const int dx = cells[i].first - cells[i - 1].first, dy = cells[i].second - cells[i - 1].second;
      // The last condition also rejects a cell that follows itself.
      ASSERT_TRUE(std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx || dy));
      const float c = planner.GridValue(cells[i].first, cells[i].second);
      ASSERT_NE(c, kBlockedCell);
      cost += c * (dx && dy ? kDiagonalStepFactor : 1.0f);
    }
    EXPECT_NEAR(planner.GetPathCost(), cost, 1e-3);
    EXPECT_GE(planner.GetPathCost(), best.GetPathCost() - 1e-3);
  }
  EXPECT_GE(found, 4) << "a short open list still leads to the goal";
}

// --- reference: Dijkstra over the same move costs ---

// Cheapest cost from start to goal in doubles; -1 when unreachable.
double DijkstraCost(const Grid& grid, int sx, int sy, int gx, int gy, bool diagonal) {
  // Normalises the raw costs itself instead of asking the planner for GridValue, so an error in
  // the planner's grid shows up as a different path cost. If no cell is passable, largest stays 0
  // but is never divided by.
  float largest = 0;
  for (double c : grid.costs)
    if (c > 0) largest = std::max(largest, static_cast<float>(c));
  auto cellCost = [&](int x, int y) {
    const double c = grid.costs[y * grid.width + x];
    return c > 0 ? static_cast<float>(c) / largest + 1.0f : -1.0f;
  };
  std::vector<double> best(grid.costs.size(), std::numeric_limits<double>::infinity());
  using Item = std::pair<double, int>;
  // std::greater turns the queue round, since a priority_queue otherwise hands out its largest
  // item first.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  best[sy * grid.width + sx] = 0;
  queue.push({0, sy * grid.width + sx});
  while (!queue.empty()) {
    const auto [d, cell] = queue.top();
    queue.pop();
    // A cell is pushed again whenever it gets cheaper and its older entries stay queued. An entry
    // dearer than the best known cost is such a leftover.
    if (d > best[cell]) continue;
    const int x = cell % grid.width, y = cell / grid.width;
    // Every step costs more than 0, so the first time the goal is popped its cost is final.
    if (x == gx && y == gy) return d;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const bool isDiagonal = dx != 0 && dy != 0;
        if ((dx == 0 && dy == 0) || (isDiagonal && !diagonal)) continue;
        const int nx = x + dx, ny = y + dy;
        // Only cells being entered are checked. A blocked start can therefore still be left, while
        // a blocked goal is never reached and gives -1.
        if (nx < 0 || ny < 0 || nx >= grid.width || ny >= grid.height || cellCost(nx, ny) < 0) continue;
        // The diagonal factor is always applied, so this reference fits only requests with
        // useStepFactor set.
        const double step = cellCost(nx, ny) * (isDiagonal ? static_cast<double>(kDiagonalStepFactor) : 1.0);
        const int next = ny * grid.width + nx;
        if (d + step < best[next]) {
          best[next] = d + step;
          queue.push({d + step, next});
        }
      }
  }
  return -1;
}

// These weights keep the search exact. By the key in ListSearch::Run, weight w acts like adding w
// / (1 - w) times the distance to g. At 0.5 that is the distance itself, and each straight step
// costs more than 1. At 0.25 it is a third, so a diagonal lowers it by 2/3 and costs over 1.41.
// Larger weights may give dearer paths and fail here.
TEST(Planner, PathCostsMatchDijkstraOnSeededGrids) {
  struct Mode {
    float weight;
    bool diagonal;
  } modes[] = {{0.0f, false}, {0.5f, false}, {0.0f, true}, {0.25f, true}};
  std::mt19937 rng(20261212);
  for (int seed = 0; seed < 20; ++seed) {
    // The shapes run from 12 x 30 to 50 x 11, so swapped axes or a wrong row stride would show.
    const int width = 12 + seed * 2, height = 30 - seed;
    const Grid grid = RandomGrid(rng, width, height, 0.3);
    std::uniform_int_distribution<int> xs(0, width - 1), ys(0, height - 1);
    int sx = xs(rng), sy = ys(rng), gx = xs(rng), gy = ys(rng);
    // Prepare refuses a start on the goal, so the goal moves one column on, wrapping at the right
    // edge.
    if (sx == gx && sy == gy) gx = (gx + 1) % width;
    for (const Mode& mode : modes) {
      AStarPlanner planner;
      const PlanRequest r = RequestFor(grid, sx, sy, gx, gy, mode.weight, mode.diagonal);
      ASSERT_TRUE(Plan(planner, r));
      const double expected = DijkstraCost(grid, sx, sy, gx, gy, mode.diagonal);
      SCOPED_TRACE(testing::Message() << "grid " << seed << " weight " << mode.weight << " diagonal "
                                      << mode.diagonal);
      if (expected < 0) {
        EXPECT_EQ(planner.Result(), nullptr);
        continue;
      }
      ASSERT_NE(planner.Result(), nullptr);
      // The planner adds floats and the reference doubles, so the tolerance is relative to the
      // cost.
      EXPECT_NEAR(planner.GetPathCost(), expected, expected * 1e-5);
      // the path itself: neighbouring passable cells whose step costs add up
      const Cells cells = PathOf(planner.Result());
      EXPECT_EQ(cells.front(), std::make_pair(sx, sy));
      EXPECT_EQ(cells.back(), std::make_pair(gx, gy));
      double walked = 0;
      for (size_t i = 1; i < cells.size(); ++i) {
        const int dx = std::abs(cells[i].first - cells[i - 1].first);
        const int dy = std::abs(cells[i].second - cells[i - 1].second);
        ASSERT_TRUE(dx <= 1 && dy <= 1 && dx + dy > 0 && (mode.diagonal || dx + dy == 1));
        const float c = planner.GridValue(cells[i].first, cells[i].second);
        ASSERT_NE(c, kBlockedCell);
        walked += c * (dx + dy == 2 ? kDiagonalStepFactor : 1.0f);
      }
      // Compares the walked cells with the reference too, so a right total on a wrong path would
      // not pass.
      EXPECT_NEAR(walked, expected, expected * 1e-5);
    }
  }
}

// --- reference: the search over the sorted deque and the bucket hash ---

// The open list sorted by descending f (lowest at the back), looked up from the
// back, with the closed set in a 16 x 16-bucket hash: slow, but it pins down
// which of several equally cheap paths the planner must return.
struct ListSearch {
  // The two lists and the result hold pointers to nodes taken from here. Declared first, it is
  // destroyed last.
  NodeFactory nodes;
  FixedDeque<Node*> open;
  NodeHashTable closed;
  Node* result = nullptr;

  // Finds the first place whose f is not above the new one. Inserting 3 into 5, 3, 3, 1 lands at
  // index 1, in front of both equal keys. As nodes are taken from the back, equal keys leave in
  // the order they came.
  void Insert(Node* node) {
    uint32_t lo = 0, hi = open.Size();
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if ((*open.At(mid))->f > node->f)
        lo = mid + 1;
      else
        hi = mid;
    }
    ASSERT_EQ(open.InsertAt(lo, node), 1);
  }

  // Takes the clamped request and the normalised grid from the planner, so Prepare must have
  // succeeded first. Sharing the same floats is what allows exact comparison afterwards.
  void Run(const Planner& planner) {
    const PlanRequest& r = planner.Request();
    const uint32_t cells = static_cast<uint32_t>(r.width * r.height);
    // One node per cell is enough: a node is taken only for a cell found in neither list, and an
    // improved cell reuses its own.
    nodes.Reserve(cells);
    open.Reset(cells);
    closed.SetBits(8);
    Node* start = nodes.Take();
    *start = Node{nullptr, r.startX, r.startY, 0, 0, nullptr};
    open.PushBack(start);
    // Each row is dx, dy and a flag for diagonals. The order matters, as neighbours with equal
    // keys are expanded in the order they were pushed; without diagonals it is up, right, left,
    // down.
    static const int kOrder[8][3] = {{-1, -1, 1}, {0, -1, 0}, {1, -1, 1}, {1, 0, 0},
                                     {-1, 0, 0},  {-1, 1, 1}, {0, 1, 0},  {1, 1, 1}};
    while (!open.IsEmpty()) {
      Node* n = *open.Back();
      open.PopBack();
      // The goal counts when it is popped, not when it is first reached, so a cheaper way to it
      // can still replace the first. It goes into the closed set unexpanded, which the compared
      // counts rely on.
      if (n->x == r.goalX && n->y == r.goalY) {
        closed.Insert(n);
        result = n;
        return;
      }
      for (const auto& step : kOrder) {
        if (step[2] && !r.allowDiagonal) continue;
        const int x = n->x + step[0], y = n->y + step[1];
        if (x < 0 || y < 0 || x >= r.width || y >= r.height || planner.GridValue(x, y) == -1.0f) continue;
        // Costs are later compared without tolerance, so this factor must equal the planner's to
        // the last bit.
        const float s = step[2] && r.useStepFactor ? 1.4142137f : 1.0f;
        const float g = n->g + planner.GridValue(x, y) * s;
        const float h = static_cast<float>(std::abs(r.goalX - x) + std::abs(r.goalY - y));
        // Blends cost and distance: g = 4, h = 6 and weight 0.5 give (6 - 4) * 0.5 + 4 = 5. Weight
        // 0 leaves g alone. Keep the form of the expression, since different rounding could make
        // or break a tie.
        const float f = (h - g) * r.heuristicWeight + g;
        NodeHashTable::Iterator it(closed);
        Node* m = it.Find(x, y);
        if (m) {
          // An equal cost is no improvement, so the way found first keeps its parent.
          if (m->g <= g) continue;
          // The cell is opened again. Left in the closed set, it would be in both lists and spoil
          // the counts.
          it.Remove();
        } else {
          uint32_t i = open.Size();
          while (i > 0 && ((*open.At(i - 1))->x != x || (*open.At(i - 1))->y != y)) --i;
          // i is one past the match, so 0 means the cell is not open.
          if (i > 0) {
            m = *open.At(i - 1);
            if (m->g <= g) continue;
            // Taken out before f changes, because the binary search in Insert needs a sorted list.
            // The cell then re-enters behind those of equal key, like a new push.
            open.EraseAt(i - 1);
          } else {
            m = nodes.Take();
            m->x = x;
            m->y = y;
          }
        }
        // New and improved nodes both arrive here in neither list. f must be set before Insert,
        // which places the node by it.
        m->parent = n;
        m->g = g;
        m->f = f;
        Insert(m);
      }
      closed.Insert(n);
    }
  }
};

TEST(Planner, FindsTheSamePathsAsTheSortedListSearch) {
  struct Mode {
    float weight;
    bool diagonal, stepFactor;
  } modes[] = {{0.0f, false, true}, {0.5f, false, true}, {1.0f, false, true}, {0.3f, false, true},
               {0.0f, true, true},  {0.7f, true, true},  {0.5f, true, false}, {1.0f, true, false}};
  std::mt19937 rng(77);
  for (int seed = 0; seed < 12; ++seed) {
    // few distinct costs and open stretches make many ties
    Grid grid = RandomGrid(rng, 20 + seed, 24, seed % 3 == 0 ? 0.0 : 0.25);
    if (seed % 2) {
      // Costs become 1 or 2 (4 gives 1, 3 gives 2) and blocked cells stay blocked. Normalised to
      // 1.5 and 2 when both occur, they add up exactly, so many paths tie to the last bit.
      for (double& c : grid.costs) c = c > 0 ? 1 + static_cast<int>(c) % 2 : c;
    }
    for (const Mode& mode : modes) {
      AStarPlanner planner;
      // The start is in row 1 and the goal in the last row, so they never coincide, while the seed
      // shifts both sideways.
      const int gx = grid.width - 1 - seed % 4, gy = grid.height - 1;
      const PlanRequest r = RequestFor(grid, seed % 5, 1, gx, gy, mode.weight, mode.diagonal, mode.stepFactor);
      ASSERT_TRUE(Plan(planner, r));
      ListSearch list;
      list.Run(planner);
      SCOPED_TRACE(testing::Message() << "grid " << seed << " weight " << mode.weight << " diagonal "
                                      << mode.diagonal << " step factor " << mode.stepFactor);
      ASSERT_EQ(planner.Result() != nullptr, list.result != nullptr);
      EXPECT_EQ(PathOf(planner.Result()), PathOf(list.result));
      // Both searches add the same floats in the same order, so the costs must be equal, not
      // merely close.
      EXPECT_EQ(planner.GetPathCost(), list.result ? list.result->g : -1.0f);
      // The list holds one entry per open cell, so the planner's count must not include outdated
      // entries of improved cells. The counts are compared for failed searches too.
      EXPECT_EQ(planner.GetOpenCount(), list.open.Size());
      EXPECT_EQ(planner.GetClosedCount(), list.closed.Count());
    }
  }
}

}  // namespace
