// Conversion between VTK clouds and PCL's coloured point type, for the stages built on PCL.
// Internal to the stages: include only from source files (PCL headers are heavy).
#pragma once

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

class vtkPolyData;

// One PCL point per cloud point, in order: x, y, z rounded to 32-bit floats; red, green and blue
// from the cloud's "RGB" array (RgbByte of components 0, 1, 2), or white without one. The result
// is unorganised (width = point count, height 1) and marked dense. `cloud` must not be null.
pcl::PointCloud<pcl::PointXYZRGB>::Ptr ToPclCloud(vtkPolyData* cloud);

// A new polydata (one reference, caller releases) of the PCL points, coordinates widened to double
// and stored as doubles; with `colours`, an unsigned-char "RGB" array from their red, green and
// blue, made the active scalars; with `withVertices` non-zero, one vertex cell per point.
template <typename PointT>
vtkPolyData* FromPclCloud(const pcl::PointCloud<PointT>& points, bool colours, int withVertices);
