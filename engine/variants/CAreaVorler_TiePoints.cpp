// The tie-point fit of a tile cloud: a rigid-body move that brings its heights onto the area's tie
// points.
#include <vtkIdList.h>
#include <vtkLandmarkTransform.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/variants/TiePointAdjustment.h"

namespace {

// Fewest tie points a fit needs.
constexpr int kMinLandmarks = 5;
// A tie point pairs with its nearest cloud point within this many tile steps, across and in height.
constexpr double kAcceptSteps = 3.0;

// The area's tie-point locator is queried by the tile threads of every reconstructor; a VTK
// locator's queries are not documented as safe for concurrent callers. Innermost: no other lock is
// taken while it is held.
std::mutex g_TieQuery;

}  // namespace

vtkPolyData* CAreaVorler::AdjustPointCloudOnTiePoints(vtkPolyData* cloud, const double* offset) {
  return ::AdjustPointCloudOnTiePoints(MakeTileContext(), cloud, offset);
}

vtkPolyData* AdjustPointCloudOnTiePoints(const TileContext& context, vtkPolyData* cloud,
                                         const double* offset) {
  if (!context.tieLocator || !context.tiePoints || !cloud || cloud->GetNumberOfPoints() == 0) return nullptr;
  const double zero[3] = {0.0, 0.0, 0.0};
  const double* o = offset ? offset : zero;

  // The tie points within half the diagonal of the cloud's box from its centre, in 3-D, as copies.
  double bounds[6], centre[3];
  cloud->GetBounds(bounds);
  cloud->GetCenter(centre);
  const double dx = bounds[1] - bounds[0], dy = bounds[3] - bounds[2], dz = bounds[5] - bounds[4];
  const double radius = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
  const double absoluteCentre[3] = {centre[0] + o[0], centre[1] + o[1], centre[2] + o[2]};
  std::vector<std::array<double, 3>> ties;
  {
    std::lock_guard<std::mutex> lock(g_TieQuery);
    vtkNew<vtkIdList> ids;
    context.tieLocator->FindPointsWithinRadius(radius, absoluteCentre, ids);
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
      std::array<double, 3> tie;
      context.tiePoints->GetPoint(ids->GetId(k), tie.data());
      ties.push_back(tie);
    }
  }

  vtkNew<vtkPointLocator> nearest;
  nearest->SetDataSet(cloud);
  nearest->BuildLocator();
  vtkNew<vtkPoints> source, target;
  source->SetDataTypeToDouble();
  target->SetDataTypeToDouble();
  const double limit = kAcceptSteps * context.params.step;
  for (const std::array<double, 3>& tie : ties) {
    const double local[3] = {tie[0] - o[0], tie[1] - o[1], tie[2] - o[2]};
    const vtkIdType id = nearest->FindClosestPoint(local);
    if (id < 0) continue;
    double point[3];
    cloud->GetPoint(id, point);
    const double across = std::hypot(point[0] - local[0], point[1] - local[1]);
    if (across > limit || std::fabs(point[2] - local[2]) > limit) continue;
    // The cloud's height under the tie point, and the tie point itself.
    source->InsertNextPoint(local[0], local[1], point[2]);
    target->InsertNextPoint(local);
  }
  if (source->GetNumberOfPoints() < kMinLandmarks) return nullptr;

  vtkNew<vtkLandmarkTransform> transform;
  transform->SetSourceLandmarks(source);
  transform->SetTargetLandmarks(target);
  transform->SetModeToRigidBody();
  transform->Update();
  vtkNew<vtkTransformPolyDataFilter> filter;
  filter->SetTransform(transform);
  filter->SetInputData(cloud);
  filter->Update();
  vtkPolyData* adjusted = vtkPolyData::New();
  adjusted->ShallowCopy(filter->GetOutput());
  return adjusted;
}
