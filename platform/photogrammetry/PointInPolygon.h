// Point-in-polygon test on vertex arrays.
#pragma once

// Nonzero when (x, y) lies inside the polygon of n vertices (xs[i], ys[i]), closed implicitly from
// the last vertex to the first, by the even-odd rule (a self-crossing outline counts its regions
// alternately). Points on the left and bottom edges count as inside, on the right and top edges as
// outside, so that a point on an edge shared by two polygons lies in exactly one. 0 for n < 3 or
// null arrays. Thread-safe.
int point_in_polygon(int n, const double* xs, const double* ys, double x, double y);
