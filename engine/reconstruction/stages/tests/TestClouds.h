// Small point clouds and images for the stage tests.
#pragma once

#include <opencv2/core/core_c.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/photogrammetry/ImagePtr.h"

namespace stage_tests {

using Xyz = std::array<double, 3>;

// Releases what the stages return.
struct PolyDataDeleter {
  void operator()(vtkPolyData* data) const {
    if (data) data->Delete();
  }
};
using PolyDataPtr = std::unique_ptr<vtkPolyData, PolyDataDeleter>;

// A cloud of the points (VTK's default float storage), points only.
inline vtkSmartPointer<vtkPolyData> MakeCloud(const std::vector<Xyz>& xyz) {
  vtkNew<vtkPoints> points;
  for (const Xyz& p : xyz) points->InsertNextPoint(p[0], p[1], p[2]);
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

// Gives point i of the cloud the colour (i % 256, (2 i) % 256, 7) in an "RGB" array.
inline void AddIndexColours(vtkPolyData* cloud) {
  vtkNew<vtkUnsignedCharArray> rgb;
  rgb->SetName("RGB");
  rgb->SetNumberOfComponents(3);
  for (vtkIdType i = 0; i < cloud->GetNumberOfPoints(); ++i) {
    const unsigned char colour[3] = {static_cast<unsigned char>(i % 256),
                                     static_cast<unsigned char>((2 * i) % 256), 7};
    rgb->InsertNextTypedTuple(colour);
  }
  cloud->GetPointData()->AddArray(rgb);
}

// A grid of nx x ny points with the given spacing at height z.
inline std::vector<Xyz> GridPoints(int nx, int ny, double spacing, double z = 0.0) {
  std::vector<Xyz> points;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) points.push_back({i * spacing, j * spacing, z});
  return points;
}

}  // namespace stage_tests
