// AStarPlanner: a weighted A* over 4 or 8 neighbours on the Planner's grid,
// run to its end in one Search call.
#pragma once
#include "runtime/pathfind/planner.h"

class AStarPlanner : public Planner {
 public:
  ~AStarPlanner() override = default;
  // A fresh search: the start cell's node alone in the open list.
  void BeginSearch() override;
  bool Search() override;

 private:
  // Ends the search without a path (the node pool ran out).
  bool GiveUp();
};
