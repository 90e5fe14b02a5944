// AStarPlanner: the neighbour order, step costs, distance estimate and
// tie-breaking of the search, over the Planner's reserved state.
#include "runtime/pathfind/astar_planner.h"

#include <cstdlib>

namespace {

struct Step {
  int8_t dx, dy;
  bool diagonal;
};
// The order neighbours are tried in; with equal keys it decides which of two
// equally cheap paths is found.
constexpr Step kSteps[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true},
};

}  // namespace

void AStarPlanner::BeginSearch() {
  // nodes left from an earlier search would stand in for this one's cells
  if (nodes.Used() > 0) Clear();
  Planner::BeginSearch();
  if (!grid) return;
  Node* start = nodes.Take();
  if (!start) return;
  start->parent = nullptr;
  start->x = request.startX;
  start->y = request.startY;
  start->g = 0;
  const int64_t h = std::llabs(int64_t{request.goalX} - request.startX) +
                    std::llabs(int64_t{request.goalY} - request.startY);
  start->f = SearchKey(static_cast<float>(h), 0, request.heuristicWeight);
  open.Push(nodes.IndexOf(start), start->f);
  SetNodeOfCell(CellOf(start->x, start->y), start);
}

bool AStarPlanner::GiveUp() {
  finished = 1;
  result = nullptr;
  return true;
}

bool AStarPlanner::Search() {
  ++searchSteps;
  const int32_t width = request.width, height = request.height;
  const int32_t goalX = request.goalX, goalY = request.goalY;
  const float w = request.heuristicWeight;
  const float diagonalFactor = request.useStepFactor ? kDiagonalStepFactor : 1.0f;
  const int stepCount = request.allowDiagonal ? 8 : 4;
  static constexpr int kOrthogonal[4] = {1, 3, 4, 6};
  for (;;) {
    if (open.Size() == 0) {
      finished = 1;
      return true;
    }
    Node* n = nodes.NodeAt(open.PopMin());
    if (n->x == goalX && n->y == goalY) {
      ++closedCount;
      finished = 1;
      result = n;
      return true;
    }
    for (int s = 0; s < stepCount; ++s) {
      const Step& step = kSteps[stepCount == 8 ? s : kOrthogonal[s]];
      const int32_t x = n->x + step.dx, y = n->y + step.dy;
      if (x < 0 || x >= width || y < 0 || y >= height) continue;
      const size_t cell = CellOf(x, y);
      const float cellCost = grid[cell];
      if (cellCost == kBlockedCell) continue;
      const float g = n->g + cellCost * (step.diagonal ? diagonalFactor : 1.0f);
      const int64_t h = std::llabs(int64_t{goalX} - x) + std::llabs(int64_t{goalY} - y);
      const float f = SearchKey(static_cast<float>(h), g, w);
      Node* m = NodeOfCell(cell);
      if (m) {
        if (m->g <= g) continue;
        const uint32_t index = nodes.IndexOf(m);
        // a cheaper way into a closed cell opens it again
        if (!open.Contains(index)) {
          if (!open.Push(index, f)) return GiveUp();
          --closedCount;
        } else {
          open.Rekey(index, f);
        }
        m->parent = n;
        m->g = g;
        m->f = f;
        continue;
      }
      m = nodes.Take();
      if (!m) return GiveUp();
      m->parent = n;
      m->x = x;
      m->y = y;
      m->g = g;
      m->f = f;
      if (!open.Push(nodes.IndexOf(m), f)) {
        nodes.Release(1);
        return GiveUp();
      }
      SetNodeOfCell(cell, m);
    }
    ++closedCount;
  }
}
