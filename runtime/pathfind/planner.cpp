// Planner: request checks, the normalised cost grid, the reserved search state
// and the result queries.
#include "runtime/pathfind/planner.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

namespace {

bool OnGrid(int32_t x, int32_t y, int32_t width, int32_t height) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

// Cells past this would overflow the 32-bit node and heap indexes.
constexpr int64_t kMaxCells = INT32_MAX;

}  // namespace

Planner::~Planner() { FreeGrid(); }

bool Planner::Prepare(const PlanRequest* req) {
  if (!req || !req->costs || req->width <= 0 || req->height <= 0) return false;
  const int64_t cellTotal = int64_t{req->width} * req->height;
  if (cellTotal > kMaxCells) return false;
  if (!OnGrid(req->startX, req->startY, req->width, req->height) ||
      !OnGrid(req->goalX, req->goalY, req->width, req->height))
    return false;
  if (req->startX == req->goalX && req->startY == req->goalY) return false;

  Clear();
  FreeGrid();
  // NaN and costs beyond float range have no place in the grid: the whole
  // request is refused rather than a cell guessed at. (Both loops run without
  // branches: maps of walls and floors defeat branch prediction.)
  bool valid = true;
  double largestCost = 0;
  for (int64_t i = 0; i < cellTotal; ++i) {
    const double cost = req->costs[i];
    valid &= cost <= FLT_MAX;
    largestCost = cost > largestCost ? cost : largestCost;
  }
  const float largest = static_cast<float>(largestCost);
  if (!valid || !(largest > 0)) return false;
  grid.reset(new (std::nothrow) float[cellTotal]);
  if (!grid) return false;
  // every passable cell then costs more than 1 and at most 2, the dearest exactly 2
  for (int64_t i = 0; i < cellTotal; ++i) {
    const float c = static_cast<float>(std::max(req->costs[i], 0.0));
    grid[i] = c > 0 ? c / largest + 1.0f : kBlockedCell;
  }

  // each cell gets one node at most, and is open once at most
  const uint32_t cellCount = static_cast<uint32_t>(cellTotal);
  const uint32_t poolSize = req->nodePoolSize && req->nodePoolSize < cellCount ? req->nodePoolSize : cellCount;
  openLimit = req->openCapacity && req->openCapacity < cellCount ? req->openCapacity : cellCount;
  // zeroed by calloc: fresh pages cost nothing until a search reaches them
  cells.reset(static_cast<CellState*>(std::calloc(static_cast<size_t>(cellTotal), sizeof(CellState))));
  if (!cells || !nodes.Reserve(poolSize) || !open.Reset(openLimit)) {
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
  if (cells && reachedCount > 0)
    std::memset(cells.get(), 0, sizeof(CellState) * static_cast<size_t>(request.width) * request.height);
  nodes.Release(nodes.Used());
  open.Clear();
  reachedCount = 0;
  openCount = 0;
  closedCount = 0;
  result = nullptr;
  finished = 1;
}

void Planner::FreeGrid() {
  // the cell table belongs to the grid's shape
  cells.reset();
  Clear();
  grid.reset();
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

Node* Planner::ChainFrom(uint32_t goalCell) {
  Node* goal = nullptr;
  Node** link = &goal;
  const uint32_t taken = nodes.Used();
  // a chain visits each reached cell once at most
  for (uint32_t cell = goalCell, length = 1; length <= reachedCount; cell = LinkedCell(cell), ++length) {
    Node* node = nodes.Take();
    if (!node) break;
    node->x = static_cast<int32_t>(cell % static_cast<uint32_t>(request.width));
    node->y = static_cast<int32_t>(cell / static_cast<uint32_t>(request.width));
    node->g = cells[cell].g;
    node->f = SearchKey(CellDistance(node->x, node->y, request.goalX, request.goalY), node->g,
                        request.heuristicWeight);
    node->parent = nullptr;
    node->next = nullptr;
    *link = node;
    link = &node->parent;
    if (LinkedCell(cell) == cell) return goal;
  }
  nodes.Release(nodes.Used() - taken);
  return nullptr;
}
