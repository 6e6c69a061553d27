// 2-D Delaunay triangulation of a point set given as polydata (the x and y of each point).
#pragma once

class vtkPolyData;

// Triangulates the x and y of every point of `points` (z is carried along unchanged) and returns a
// new polydata, with one reference that the caller releases with Delete(), that shares the input's
// points and point data and holds the Delaunay triangles as polygon cells (counter-clockwise in x,
// y; point ids index the input's points).
//
// maxEdgeLength: a triangle is dropped when any of its edges is longer than this in x and y (same
//   units as the coordinates), so that gaps in the point set stay open; 0 or less keeps every triangle.
// flags: reserved; callers pass 0.
//
// Points with a non-finite x or y take no part; of several points with the same x and y only the
// first one is used. Fewer than three usable points, or points all on one line, give a polydata with
// the points and no triangles. Returns null only when `points` is null or the triangulation could not
// be made (out of memory). Thread safety: reentrant; concurrent calls must not share `points`
// while any of them modifies it. Built on CGAL's Delaunay triangulation with exact predicates:
// about one second for a million points.
vtkPolyData* DLV_Delaunay2D(vtkPolyData* points, double maxEdgeLength, int flags);
