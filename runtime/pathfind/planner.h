// Planner: turns a grid of cell costs into the float cost grid a search runs on
// and owns the search state (node pool, open list, closed cells, result). The
// search itself comes from a derived class (AStarPlanner). Everything a search
// needs is allocated by Prepare; nothing is allocated while it runs.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "runtime/pathfind/node_factory.h"
#include "runtime/pathfind/open_heap.h"

struct PlanRequest {
  int32_t startX = 0, startY = 0;
  int32_t goalX = 0, goalY = 0;
  uint8_t useStepFactor = 0;   // diagonal steps cost the cell cost x kDiagonalStepFactor
  uint8_t allowDiagonal = 0;   // the four diagonal neighbours are tried
  uint32_t nodePoolSize = 0;   // 0 = width x height
  uint32_t openCapacity = 0;   // 0 = width x height; a full list drops newly reached cells
  float heuristicWeight = 0;   // 0 orders by cost alone, 1 by distance alone
  int32_t width = 0, height = 0;
  // width x height costs, cell (x, y) at y x width + x; a cost <= 0 blocks the cell
  const double* costs = nullptr;
};

constexpr float kDiagonalStepFactor = 1.4142137f;
constexpr float kBlockedCell = -1.0f;

// Steps between two cells along the axes, as a float.
inline float CellDistance(int32_t x, int32_t y, int32_t toX, int32_t toY) {
  const int64_t dx = int64_t{toX} - x, dy = int64_t{toY} - y;
  return static_cast<float>((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy));
}
// The open list's key: the distance estimate h and the cost g weighted by w
// (0 = cost alone, 1 = distance alone).
inline float SearchKey(float h, float g, float w) { return (h - g) * w + g; }

class Planner {
 public:
  Planner() = default;
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;
  virtual ~Planner();

  // Checks the request, builds the grid and reserves the search state. False,
  // with nothing to search, for a start or goal off the grid, start = goal, a
  // grid without size or costs, no passable cell, a cost that is NaN or too
  // large for a float, or too little memory.
  bool Prepare(const PlanRequest* request);
  virtual void BeginSearch();
  // Runs the search to its end; true when it ran (a found path is in the result).
  virtual bool Search() = 0;
  // Gives every node back to the pool and forgets the result.
  virtual void Clear();
  // Frees the grid and forgets the request and the result.
  void FreeGrid();

  // The result's cost from the start, -1.0 without a result.
  float GetPathCost() const;
  // Cells on the path, start and goal included; 0 without a result.
  uint32_t GetPathLength() const;
  uint32_t GetOpenCount() const { return openCount; }
  uint32_t GetClosedCount() const { return closedCount; }

  // The goal node of a found path; its parent chain is the path backwards.
  const Node* Result() const { return result; }
  bool IsFinished() const { return finished != 0; }
  uint32_t SearchSteps() const { return searchSteps; }
  const PlanRequest& Request() const { return request; }
  // Normalised cost of a cell (1 < c <= 2), or kBlockedCell; the cell is on the grid.
  float GridValue(int32_t x, int32_t y) const { return grid[static_cast<size_t>(y) * request.width + x]; }

 protected:
  // What a search knows of one cell, kept by cell so that testing a neighbour
  // reads memory next to the current cell's.
  struct CellState {
    float g;        // cost from the start so far
    uint32_t link;  // 0 = not reached; else 1 + the cell it was reached from
                    // (the start: itself), kClosedLink set while closed
  };
  static constexpr uint32_t kClosedLink = 0x80000000u;
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };

  size_t CellOf(int32_t x, int32_t y) const { return static_cast<size_t>(y) * request.width + x; }
  uint32_t LinkedCell(uint32_t cell) const { return (cells[cell].link & ~kClosedLink) - 1; }
  // The found path as a chain of pool nodes, goal first; null when the pool
  // cannot hold it.
  Node* ChainFrom(uint32_t goalCell);

  uint8_t finished = 1;  // 1 while no search is under way
  // Every reached cell counts against the pool, as if it held a node; nodes are
  // taken for the cells of a found path.
  NodeFactory nodes;
  PlanRequest request;
  std::unique_ptr<float[]> grid;  // width x height, kBlockedCell where blocked
  uint32_t searchSteps = 0;       // Search calls since BeginSearch
  // The open list and the closed set: a reached cell is open until it is
  // closed, and its one live heap entry carries its current cost.
  OpenHeap open;
  std::unique_ptr<CellState[], FreeDeleter> cells;
  uint32_t openLimit = 0;     // the most cells open at once
  uint32_t reachedCount = 0;  // cells with a cost so far
  uint32_t openCount = 0;
  uint32_t closedCount = 0;
  Node* result = nullptr;
};
