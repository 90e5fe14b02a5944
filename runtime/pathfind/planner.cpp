// Planner: request checks, the normalised cost grid, the reserved search state
// and the result queries.
#include "runtime/pathfind/planner.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace {

bool OnGrid(int32_t x, int32_t y, int32_t width, int32_t height) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

// Cells past this would overflow the 32-bit node and heap indexes.
constexpr int64_t kMaxCells = INT32_MAX;

}  // namespace

Planner::~Planner() {
  Clear();
  FreeGrid();
}

bool Planner::Prepare(const PlanRequest* req) {
  if (!req || !req->costs || req->width <= 0 || req->height <= 0) return false;
  const int64_t cells = int64_t{req->width} * req->height;
  if (cells > kMaxCells) return false;
  if (!OnGrid(req->startX, req->startY, req->width, req->height) ||
      !OnGrid(req->goalX, req->goalY, req->width, req->height))
    return false;
  if (req->startX == req->goalX && req->startY == req->goalY) return false;

  Clear();
  FreeGrid();
  grid.reset(new (std::nothrow) float[cells]);
  if (!grid) return false;
  float largest = 0;
  for (int64_t i = 0; i < cells; ++i) {
    const double cost = req->costs[i];
    // NaN and costs beyond float range have no place in the grid: the whole
    // request is refused rather than a cell guessed at
    if (std::isnan(cost) || cost > FLT_MAX) {
      FreeGrid();
      return false;
    }
    const float c = cost > 0 ? static_cast<float>(cost) : 0.0f;
    if (c > 0) {
      grid[i] = c;
      if (c > largest) largest = c;
    } else {
      grid[i] = kBlockedCell;
    }
  }
  if (!(largest > 0)) {
    FreeGrid();
    return false;
  }
  // every passable cell then costs more than 1 and at most 2, so the cell
  // distance never overestimates a path
  for (int64_t i = 0; i < cells; ++i)
    if (grid[i] != kBlockedCell) grid[i] = grid[i] / largest + 1.0f;

  const uint32_t poolSize = req->nodePoolSize ? req->nodePoolSize : static_cast<uint32_t>(cells);
  const uint32_t openSize = req->openCapacity ? req->openCapacity : static_cast<uint32_t>(cells);
  cellNodes.reset(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(cells), sizeof(uint32_t))));
  if (!cellNodes || !nodes.Reserve(poolSize) || !open.Reset(openSize, poolSize)) {
    FreeGrid();
    return false;
  }

  request = *req;
  float& w = request.heuristicWeight;
  if (!(w > 0)) w = 0;  // NaN included
  if (w > 1) w = 1;
  result = nullptr;
  searchSteps = 0;
  finished = 1;
  return true;
}

void Planner::BeginSearch() {
  finished = 0;
  searchSteps = 0;
  result = nullptr;
}

void Planner::Clear() {
  if (cellNodes) {
    for (uint32_t i = 0; i < nodes.Used(); ++i) {
      const Node* node = nodes.NodeAt(i);
      cellNodes[CellOf(node->x, node->y)] = 0;
    }
  }
  nodes.Release(nodes.Used());
  open.Clear();
  closedCount = 0;
  result = nullptr;
  finished = 1;
}

void Planner::FreeGrid() {
  // the cell table belongs to the grid's shape
  Clear();
  grid.reset();
  cellNodes.reset();
  request = PlanRequest();
  searchSteps = 0;
  result = nullptr;
}

float Planner::GetPathCost() const { return result ? result->g : -1.0f; }

uint32_t Planner::GetPathLength() const {
  // bounded by the nodes handed out, whatever the chain holds
  uint32_t length = 0;
  for (const Node* n = result; n && length < nodes.Used(); n = n->parent) ++length;
  return length;
}
