#include "engine/clouds/CloudBlockPoints.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "engine/clouds/CCloud.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

void GatherCloudPoints(const std::vector<TiledGridInput>& inputs, double left, double right, double bottom,
                       double top, vtkPoints* points) {
  for (const TiledGridInput& input : inputs) {
    if (!input.Meets(left, right, bottom, top)) continue;
    double bounds[6];
    vtkPolyData* cloud = CCloud::ReadPolyDataFromCloud(input.path, 1, bounds);
    if (cloud == nullptr) continue;
    GRV_PumpMessages();
    vtkPoints* stored = cloud->GetPoints();
    const vtkIdType count = cloud->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i) {
      double p[3];
      stored->GetPoint(i, p);
      const double x = bounds[0] + p[0];
      const double y = bounds[2] + p[1];
      if (x >= left && x <= right && y >= bottom && y <= top) points->InsertNextPoint(x, y, bounds[4] + p[2]);
    }
    cloud->Delete();
  }
}

void AppendPointsInside(vtkPoints* extra, double left, double right, double bottom, double top,
                        vtkPoints* points) {
  if (extra == nullptr) return;
  const vtkIdType count = extra->GetNumberOfPoints();
  for (vtkIdType i = 0; i < count; ++i) {
    double p[3];
    extra->GetPoint(i, p);
    if (p[0] >= left && p[0] <= right && p[1] >= bottom && p[1] <= top) points->InsertNextPoint(p);
  }
}

vtkSmartPointer<vtkPolyData> PointCloud(vtkPoints* points) {
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

}  // namespace quivane::clouds
