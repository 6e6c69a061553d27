// The tie-point fit of a tile cloud: a rigid-body move that brings its heights onto the area's tie
// points.
#pragma once

class vtkPolyData;
struct TileContext;

// Moves a tile cloud (points relative to `offset`, three doubles; null: absolute) as a rigid body
// so that its heights fit the area's tie points (the context's), as
// CAreaVorler::AdjustPointCloudOnTiePoints describes. Returns the moved cloud (new, the caller's),
// or null. The input is not changed. Threads may call it at once.
vtkPolyData* AdjustPointCloudOnTiePoints(const TileContext& context, vtkPolyData* cloud,
                                         const double* offset);
