// AStarPlanner: the neighbour order, step costs, distance estimate and
// tie-breaking of the search, over the Planner's reserved state.
#include "runtime/pathfind/astar_planner.h"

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
constexpr Step kOrthogonalSteps[4] = {kSteps[1], kSteps[3], kSteps[4], kSteps[6]};

}  // namespace

void AStarPlanner::BeginSearch() {
  // cells reached by an earlier search would stand in for this one's
  if (reachedCount > 0 || nodes.Used() > 0) Clear();
  Planner::BeginSearch();
  if (!grid || nodes.Count() == 0) return;
  const uint32_t start = static_cast<uint32_t>(CellOf(request.startX, request.startY));
  cells[start] = CellState{0, start + 1};
  const float h = CellDistance(request.startX, request.startY, request.goalX, request.goalY);
  open.Push(start, SearchKey(h, 0, request.heuristicWeight), 0);
  reachedCount = 1;
  openCount = 1;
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
  const uint32_t goalCell = static_cast<uint32_t>(CellOf(goalX, goalY));
  const float w = request.heuristicWeight;
  const float diagonalFactor = request.useStepFactor ? kDiagonalStepFactor : 1.0f;
  const Step* steps = request.allowDiagonal ? kSteps : kOrthogonalSteps;
  const int stepCount = request.allowDiagonal ? 8 : 4;
  auto isLive = [this](const OpenHeap::Entry& e) {
    const CellState& state = cells[e.cell];
    return !(state.link & kClosedLink) && state.g == e.g;
  };
  for (;;) {
    if (openCount == 0) {
      finished = 1;
      return true;
    }
    OpenHeap::Entry top = open.PopMin();
    while (!isLive(top)) top = open.PopMin();
    --openCount;
    cells[top.cell].link |= kClosedLink;
    if (top.cell == goalCell) {
      ++closedCount;
      finished = 1;
      result = ChainFrom(goalCell);
      return true;
    }
    const int32_t x = static_cast<int32_t>(top.cell % static_cast<uint32_t>(width));
    const int32_t y = static_cast<int32_t>(top.cell / static_cast<uint32_t>(width));
    for (int s = 0; s < stepCount; ++s) {
      const Step& step = steps[s];
      const int32_t nx = x + step.dx, ny = y + step.dy;
      if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
      const uint32_t cell = static_cast<uint32_t>(CellOf(nx, ny));
      const float cellCost = grid[cell];
      if (cellCost == kBlockedCell) continue;
      const float g = top.g + cellCost * (step.diagonal ? diagonalFactor : 1.0f);
      CellState& state = cells[cell];
      if (state.link) {
        if (state.g <= g) continue;
        // a cheaper way into a closed cell opens it again; with the open list
        // full that way is dropped and the cell keeps its closed cost
        if (state.link & kClosedLink) {
          if (openCount == openLimit) continue;
          --closedCount;
          ++openCount;
        }
      } else {
        // each reached cell stands for one node of the pool
        if (reachedCount == nodes.Count()) return GiveUp();
        // a full open list drops the new cell; a later step may reach it again
        if (openCount == openLimit) continue;
        ++reachedCount;
        ++openCount;
      }
      // the cell's older entry, if any, goes stale with the new cost
      state.g = g;
      state.link = top.cell + 1;
      if (open.IsFull()) open.DropStale(isLive);
      open.Push(cell, SearchKey(CellDistance(nx, ny, goalX, goalY), g, w), g);
    }
    ++closedCount;
  }
}
