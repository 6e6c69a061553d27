// Conversion between VTK clouds and PCL's coloured point type.
#include "engine/reconstruction/stages/PclPointCloud.h"

#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include "engine/reconstruction/stages/CloudSubset.h"

// Point i of the result is point i of `cloud`, so indices a PCL filter returns can be applied to
// the VTK cloud directly.
pcl::PointCloud<pcl::PointXYZRGB>::Ptr ToPclCloud(vtkPolyData* cloud) {
  const vtkIdType count = cloud->GetNumberOfPoints();
  vtkDataArray* rgb = FindRgbArray(cloud);
  pcl::PointCloud<pcl::PointXYZRGB>::Ptr result(new pcl::PointCloud<pcl::PointXYZRGB>);
  result->points.resize(static_cast<size_t>(count));
  for (vtkIdType i = 0; i < count; ++i) {
    double p[3];
    cloud->GetPoint(i, p);
    pcl::PointXYZRGB& point = result->points[static_cast<size_t>(i)];
    // Narrowing to float costs precision on large coordinates: 500000.01 becomes 500000.0, as
    // floats there are 1/32 apart.
    point.x = static_cast<float>(p[0]);
    point.y = static_cast<float>(p[1]);
    point.z = static_cast<float>(p[2]);
    // A cloud without colours becomes white.
    point.r = rgb ? RgbByte(rgb->GetComponent(i, 0)) : 255;
    point.g = rgb ? RgbByte(rgb->GetComponent(i, 1)) : 255;
    point.b = rgb ? RgbByte(rgb->GetComponent(i, 2)) : 255;
  }
  // Resizing `points` directly leaves the size fields untouched, so they are set here; height 1
  // means an unorganised cloud.
  result->width = static_cast<uint32_t>(count);
  result->height = 1;
  // Tells PCL that all coordinates are finite, which the loop does not check.
  result->is_dense = true;
  return result;
}

// The caller owns the returned reference and must Delete() it.
template <typename PointT>
vtkPolyData* FromPclCloud(const pcl::PointCloud<PointT>& points, bool colours, int withVertices) {
  const vtkIdType count = static_cast<vtkIdType>(points.size());
  vtkNew<vtkPoints> coordinates;
  // Must precede the allocation, since vtkPoints defaults to float.
  coordinates->SetDataTypeToDouble();
  coordinates->SetNumberOfPoints(count);
  vtkNew<vtkUnsignedCharArray> rgb;
  if (colours) {
    rgb->SetNumberOfComponents(3);
    rgb->SetNumberOfTuples(count);
  }
  for (vtkIdType i = 0; i < count; ++i) {
    const PointT& point = points[static_cast<size_t>(i)];
    coordinates->SetPoint(i, point.x, point.y, point.z);
    if (colours) {
      // Values are interleaved: point 2 fills 6, 7 and 8.
      rgb->SetValue(3 * i, point.r);
      rgb->SetValue(3 * i + 1, point.g);
      rgb->SetValue(3 * i + 2, point.b);
    }
  }
  vtkPolyData* result = vtkPolyData::New();
  result->SetPoints(coordinates);
  if (colours) AttachRgb(result, rgb);
  if (withVertices) AddVertexCells(result);
  return result;
}

// The template body is visible only here, so each further point type needs its own instantiation.
template vtkPolyData* FromPclCloud(const pcl::PointCloud<pcl::PointXYZRGB>&, bool, int);
template vtkPolyData* FromPclCloud(const pcl::PointCloud<pcl::PointXYZRGBNormal>&, bool, int);
