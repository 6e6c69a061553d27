// The VTK and PCL triangulations of the gridders (kept apart: their headers are heavy).
#include <pcl/common/io.h>
#include <pcl/conversions.h>
#include <pcl/features/normal_3d.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/gp3.h>
#include <vtkDelaunay2D.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "engine/clouds/GreedyProjectionSettings.h"
#include "engine/clouds/GridPasses.h"

namespace quivane::clouds {

std::vector<double> TriangulateVtkDelaunay(vtkPolyData* sample, double tuning1, double tuning2) {
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(sample);
  delaunay->BoundingTriangulationOn();
  if (tuning1 > 0) delaunay->SetAlpha(tuning1);
  if (tuning2 > 0) delaunay->SetAlpha(tuning2);
  delaunay->Update();
  return TriangleCorners(delaunay->GetOutput());
}

namespace {

// The sample's points in single precision, as PCL's triangulation takes them.
pcl::PointCloud<pcl::PointXYZ>::Ptr PclCloud(vtkPolyData* sample) {
  const vtkIdType count = sample->GetNumberOfPoints();
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  cloud->width = static_cast<std::uint32_t>(count);
  cloud->height = 1;
  cloud->is_dense = true;
  cloud->points.resize(static_cast<size_t>(count));
  for (vtkIdType i = 0; i < count; ++i) {
    double xyz[3];
    sample->GetPoint(i, xyz);
    cloud->points[static_cast<size_t>(i)] =
        pcl::PointXYZ(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
  }
  return cloud;
}

// The cloud's points with their normals, estimated from their nearest neighbours.
pcl::PointCloud<pcl::PointNormal>::Ptr WithNormals(const pcl::PointCloud<pcl::PointXYZ>::Ptr& cloud) {
  pcl::NormalEstimation<pcl::PointXYZ, pcl::Normal> estimation;
  pcl::PointCloud<pcl::Normal>::Ptr normals(new pcl::PointCloud<pcl::Normal>);
  pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>);
  tree->setInputCloud(cloud);
  estimation.setInputCloud(cloud);
  estimation.setSearchMethod(tree);
  estimation.setKSearch(kGreedyNormalNeighbours);
  estimation.compute(*normals);

  pcl::PointCloud<pcl::PointNormal>::Ptr withNormals(new pcl::PointCloud<pcl::PointNormal>);
  pcl::concatenateFields(*cloud, *normals, *withNormals);
  return withNormals;
}

// The corners of the mesh's triangles, x, y, z of three corners per triangle; polygons that are not
// triangles or name a vertex the mesh does not hold are left out.
std::vector<double> MeshTriangleCorners(const pcl::PolygonMesh& mesh) {
  pcl::PointCloud<pcl::PointXYZ> corners;
  pcl::fromPCLPointCloud2(mesh.cloud, corners);
  std::vector<double> triangles;
  triangles.reserve(mesh.polygons.size() * 9);
  for (const pcl::Vertices& polygon : mesh.polygons) {
    const auto& ids = polygon.vertices;
    const auto valid = [&](auto id) { return id >= 0 && static_cast<size_t>(id) < corners.size(); };
    if (ids.size() != 3 || !valid(ids[0]) || !valid(ids[1]) || !valid(ids[2])) continue;
    for (const auto id : ids) {
      const pcl::PointXYZ& corner = corners[static_cast<size_t>(id)];
      triangles.insert(triangles.end(), {corner.x, corner.y, corner.z});
    }
  }
  return triangles;
}

}  // namespace

std::vector<double> TriangulateGreedyProjection(vtkPolyData* sample, double searchRadius) {
  const pcl::PointCloud<pcl::PointNormal>::Ptr withNormals = WithNormals(PclCloud(sample));
  pcl::search::KdTree<pcl::PointNormal>::Ptr normalTree(new pcl::search::KdTree<pcl::PointNormal>);
  normalTree->setInputCloud(withNormals);

  pcl::GreedyProjectionTriangulation<pcl::PointNormal> greedy;
  pcl::PolygonMesh mesh;
  SetGreedyProjectionParameters(greedy, searchRadius);
  greedy.setInputCloud(withNormals);
  greedy.setSearchMethod(normalTree);
  greedy.reconstruct(mesh);
  return MeshTriangleCorners(mesh);
}

}  // namespace quivane::clouds
