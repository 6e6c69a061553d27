// Building the output clouds of the outlier filters and the triangulations.
#include "engine/reconstruction/stages/CloudSubset.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <cstdint>

// Builds a new cloud from selected points of another and carries their colours along.
// MakeCloudSubset finds the source colours with FindRgbArray, narrows each component with RgbByte,
// then passes the result to AttachRgb and, on request, AddVertexCells. Those two change the cloud
// they are given; AddVertexCells counts its points, so the points must be set first. A source
// without a usable colour array gives an uncoloured result.
vtkDataArray* FindRgbArray(vtkPolyData* cloud) {
  if (!cloud || !cloud->GetPointData()) return nullptr;
  vtkDataArray* rgb = cloud->GetPointData()->GetArray("RGB");
  if (!rgb || rgb->GetNumberOfComponents() < 3) return nullptr;
  return rgb;
}

unsigned char RgbByte(double value) {
  // NaN is caught first because fmin and fmax would replace it with a limit.
  if (std::isnan(value)) return 0;
  // Values beyond the 64-bit range keep their low byte undefined in C++; clamp them first.
  const double clamped = std::fmax(-9.0e18, std::fmin(9.0e18, value));
  // The low byte wraps rather than saturates: 300.7 becomes 300 and then 44, and -1 becomes 255.
  return static_cast<unsigned char>(static_cast<int64_t>(clamped) & 0xFF);
}

vtkPolyData* MakeCloudSubset(vtkPolyData* cloud, const std::vector<vtkIdType>& ids, int withVertices) {
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(static_cast<vtkIdType>(ids.size()));
  vtkDataArray* rgb = FindRgbArray(cloud);
  vtkSmartPointer<vtkUnsignedCharArray> colours;
  if (rgb) {
    colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(3);
    // SetPoint and SetValue below do not grow their arrays, so both are sized to the id count
    // beforehand.
    colours->SetNumberOfTuples(static_cast<vtkIdType>(ids.size()));
  }
  // The ids are not checked here, so each must be a valid point of the cloud. A repeated id yields
  // a repeated point.
  for (size_t k = 0; k < ids.size(); ++k) {
    const vtkIdType out = static_cast<vtkIdType>(k);
    points->SetPoint(out, cloud->GetPoint(ids[k]));
    if (colours)
      for (int c = 0; c < 3; ++c) colours->SetValue(3 * out + c, RgbByte(rgb->GetComponent(ids[k], c)));
  }
  vtkPolyData* result = vtkPolyData::New();
  result->SetPoints(points);
  if (colours) AttachRgb(result, colours);
  if (withVertices) AddVertexCells(result);
  return result;
}

void AttachRgb(vtkPolyData* cloud, vtkUnsignedCharArray* colours) {
  colours->SetName("RGB");
  cloud->GetPointData()->AddArray(colours);
  cloud->GetPointData()->SetActiveScalars("RGB");
}

void AddVertexCells(vtkPolyData* cloud) {
  const vtkIdType count = cloud->GetNumberOfPoints();
  vtkNew<vtkCellArray> vertices;
  vertices->AllocateExact(count, count);
  for (vtkIdType i = 0; i < count; ++i) vertices->InsertNextCell(1, &i);
  cloud->SetVerts(vertices);
}
