// Removal of isolated points before a block of points is gridded.
#pragma once

class vtkPoints;

// A new point set (double precision, input order) of the points of `points` that have at least 14
// other points within 5 x distance of them, in x, y and z. The caller releases it with Delete().
// Null when `points` is null; an empty set for an empty input. The input is not changed.
// Single-threaded; keeps no state.
vtkPoints* RemoveIsolatedPoints(vtkPoints* points, double distance);
