// Building the output clouds of the outlier filters and the triangulations: points, the "RGB"
// colours that travel with them, and optional vertex cells.
#pragma once

#include <vtkType.h>

#include <vector>

class vtkDataArray;
class vtkPolyData;
class vtkUnsignedCharArray;

// The point-data array named "RGB" of a cloud when it has at least three components, else null.
vtkDataArray* FindRgbArray(vtkPolyData* cloud);

// One colour component as the filters store it: converted to an integer (truncated) and cut to its
// low byte; NaN gives 0.
unsigned char RgbByte(double value);

// A new polydata (one reference, caller releases) holding the points `ids` of `cloud`, in that
// order, in VTK's default single-precision point storage, with the cloud's colours when it has an
// "RGB" array, and one vertex cell per point when `withVertices` is non-zero.
vtkPolyData* MakeCloudSubset(vtkPolyData* cloud, const std::vector<vtkIdType>& ids, int withVertices);

// Makes `colours` (three components) the "RGB" array and active scalars of the cloud's point data.
void AttachRgb(vtkPolyData* cloud, vtkUnsignedCharArray* colours);

// Adds one vertex cell per point of the cloud (cell i holds point i).
void AddVertexCells(vtkPolyData* cloud);
