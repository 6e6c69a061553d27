// Gathering the points of cloud files that fall in a block of a grid.
#pragma once

#include <vtkSmartPointer.h>

#include <vector>

#include "engine/clouds/CGridBlockBuilder.h"

class vtkPoints;
class vtkPolyData;

namespace quivane::clouds {

// Appends to `points` (double precision, absolute coordinates) every point of every input whose
// rectangle meets [left, right] x [bottom, top] (borders included) and whose absolute x and y lie
// in it: (file xmin + stored x, file ymin + stored y, file zmin + stored z). Inputs are read whole,
// in list order; an input that cannot be read, or ends before its last record, adds nothing.
// Pumps messages after each file read.
void GatherCloudPoints(const std::vector<TiledGridInput>& inputs, double left, double right, double bottom,
                       double top, vtkPoints* points);

// Appends each of `extra` (absolute coordinates, may be null) that lies in the rectangle, borders
// included, unchanged.
void AppendPointsInside(vtkPoints* extra, double left, double right, double bottom, double top,
                        vtkPoints* points);

// A new polydata holding `points` (no cells).
vtkSmartPointer<vtkPolyData> PointCloud(vtkPoints* points);

}  // namespace quivane::clouds
