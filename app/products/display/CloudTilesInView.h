// Which cloud tiles of an area the 3-D model window shows, and how thinly: the tiles that meet the
// part of the drawing on screen, read with one step so that the shown cloud stays within a point
// budget tied to the window's size (4 points per client pixel).
#pragma once

#include <vector>

#include "app/project/cloud_tile.h"

// The point budget of a window of that client size: width x height x 4.
long long CloudPointBudget(int clientWidth, int clientHeight);

// The read step for tiles of `points` points in all: points / budget (integer division), 1 when
// that is below 2, so that fewer than twice the budget are shown.
int CloudReadStep(long long points, long long budget);

// The tiles whose bounds meet the view rectangle (left, bottom, right, top) with an intersection of
// non-zero area, in list order.
std::vector<const cloud_tile*> SelectTilesInView(const std::vector<const cloud_tile*>& tiles, double left,
                                                 double bottom, double right, double top);
