// The dialect's path command: one A* search over a map of cell costs
// (map[x][y], a cost <= 0 blocks a cell, positive costs are relative), the path
// written to a two-column array of cell coordinates, row 0 the start.
#pragma once
#include <cstdint>

#include "runtime/values/rt_array.h"

// Four neighbours, no diagonal steps; weight 0 orders the search by path cost
// alone, 1 by distance to the goal alone (clamped to 0 .. 1). Returns the number
// of path points. 0 when there is no path (path emptied) or the request is bad:
// start or goal off the map, start = goal, no passable cell, a NaN or overlarge
// cost, a map of fewer than two dimensions (path untouched).
int32_t FindPath(RtArray<double>& map, RtArray<int32_t>& path, double weight, int32_t x0, int32_t y0,
                 int32_t x1, int32_t y1);
int32_t FindPathToDoubleArray(RtArray<double>& map, RtArray<double>& path, double weight, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1);
int32_t FindPathOnIntMap(RtArray<int32_t>& map, RtArray<int32_t>& path, double weight, int32_t x0,
                         int32_t y0, int32_t x1, int32_t y1);
