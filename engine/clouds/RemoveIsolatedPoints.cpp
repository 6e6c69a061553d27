/*
 * Filters a point cloud by local density: one VTK locator is built over the whole input and
 * queried around each point, and the points with enough neighbours are copied to a new set.
 */
#include "engine/clouds/RemoveIsolatedPoints.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

constexpr int kNeighbourhood = 15;  // the point itself and 14 others
constexpr double kRadiusInDistances = 5.0;

}  // namespace

vtkPoints* RemoveIsolatedPoints(vtkPoints* points, double distance) {
  if (points == nullptr) return nullptr;
  vtkPoints* kept = vtkPoints::New();
  kept->SetDataTypeToDouble();
  const vtkIdType count = points->GetNumberOfPoints();
  if (count == 0) return kept;

  vtkNew<vtkPolyData> cloud;
  cloud->SetPoints(points);
  vtkNew<vtkPointLocator> locator;
  locator->SetDataSet(cloud);
  locator->BuildLocator();
  vtkNew<vtkIdList> found;
  const double radius = kRadiusInDistances * distance;
  for (vtkIdType i = 0; i < count; ++i) {
    double p[3];
    points->GetPoint(i, p);
    locator->FindPointsWithinRadius(radius, p, found);
    // The query also finds the point itself, at distance zero, and coincident duplicates count as
    // neighbours.
    if (found->GetNumberOfIds() >= kNeighbourhood) kept->InsertNextPoint(p);
  }
  return kept;
}
