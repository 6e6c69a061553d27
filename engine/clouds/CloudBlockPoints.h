// Reading cloud files for the block builders of the tiled grid writer: their rectangles and the
// points that fall in a block of a grid.
#pragma once

#include <vtkSmartPointer.h>

#include <vector>

#include "engine/clouds/CGridBlockBuilder.h"

class vtkPoints;
class vtkPolyData;

namespace quivane::clouds {

// The rectangle (xmin, xmax, ymin, ymax) of a cloud file's header bounds, and its point count when
// `count` is given; false when the header cannot be read (CCloud::ReadCloudProp).
bool ReadCloudRectangle(const CString& path, double rectangle[4], int* count = nullptr);

// Appends to `points` (double precision, absolute coordinates) every point of every input whose
// rectangle meets [left, right] x [bottom, top] (borders included) and whose absolute x and y lie
// in it: (file xmin + stored x, file ymin + stored y, file zmin + stored z). Inputs are read whole,
// in list order; an input that cannot be read, or ends before its last record, adds nothing.
// Pumps messages after each file read.
void GatherCloudPoints(const std::vector<TiledGridInput>& inputs, double left, double right, double bottom,
                       double top, vtkPoints* points);

// GatherCloudPoints over the block's rectangle widened by `margin` on every side.
void GatherBlockPoints(const std::vector<TiledGridInput>& inputs, const TiledGridBlock& block, double margin,
                       vtkPoints* points);

// Appends each of `extra` (absolute coordinates, may be null) that lies in the rectangle, borders
// included, unchanged.
void AppendPointsInside(vtkPoints* extra, double left, double right, double bottom, double top,
                        vtkPoints* points);

// A new polydata holding `points` (no cells).
vtkSmartPointer<vtkPolyData> PointCloud(vtkPoints* points);

}  // namespace quivane::clouds
