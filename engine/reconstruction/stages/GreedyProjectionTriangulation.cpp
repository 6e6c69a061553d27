// Surface mesh of a point cloud by PCL's greedy projection triangulation.
#include "engine/reconstruction/stages/GreedyProjectionTriangulation.h"

#include <pcl/PolygonMesh.h>
#include <pcl/common/io.h>
#include <pcl/conversions.h>
#include <pcl/features/normal_3d.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/gp3.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <cmath>

#include "engine/clouds/GreedyProjectionSettings.h"
#include "engine/reconstruction/stages/CloudSubset.h"
#include "engine/reconstruction/stages/PclPointCloud.h"

namespace {

// Meshes a point cloud by converting it to PCL, estimating normals, joining neighbouring points
// into triangles and storing these as polygons of a new VTK mesh. Triangles refer to points by
// index, so the mesh is built from the same PCL cloud that was triangulated, keeping the numbering
// aligned. Null is returned for a cloud without points, for a PCL exception during triangulation
// and for a result without triangles.
constexpr double kAutomaticRadiusFactor = 1.1;

// VTK gives the bounds as minimum and maximum for x, y and z in turn. A box of 3 by 4 by 12 has a
// diagonal of 13, hence an automatic radius of 14.3.
double BoundingBoxDiagonal(vtkPolyData* cloud) {
  double b[6];
  cloud->GetBounds(b);
  return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                   (b[5] - b[4]) * (b[5] - b[4]));
}

// The triangles of greedy projection over `points`; empty on any PCL failure.
std::vector<pcl::Vertices> Triangulate(const pcl::PointCloud<pcl::PointXYZRGB>::Ptr& points, double radius) {
  pcl::PointCloud<pcl::Normal>::Ptr normals(new pcl::PointCloud<pcl::Normal>);
  pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
  pcl::search::KdTree<pcl::PointXYZRGB>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZRGB>);
  tree->setInputCloud(points);
  estimation.setInputCloud(points);
  estimation.setSearchMethod(tree);
  estimation.setKSearch(quivane::clouds::kGreedyNormalNeighbours);
  estimation.compute(*normals);

  pcl::PointCloud<pcl::PointXYZRGBNormal>::Ptr withNormals(new pcl::PointCloud<pcl::PointXYZRGBNormal>);
  // Normals come out one per point in input order, so joining them by position is valid and index
  // i means the same point in both clouds.
  pcl::concatenateFields(*points, *normals, *withNormals);
  // PCL search trees are typed by point, so the cloud with normals needs a tree of its own.
  pcl::search::KdTree<pcl::PointXYZRGBNormal>::Ptr normalTree(
      new pcl::search::KdTree<pcl::PointXYZRGBNormal>);
  normalTree->setInputCloud(withNormals);

  pcl::GreedyProjectionTriangulation<pcl::PointXYZRGBNormal> greedy;
  quivane::clouds::SetGreedyProjectionParameters(greedy, radius);
  greedy.setInputCloud(withNormals);
  greedy.setSearchMethod(normalTree);
  std::vector<pcl::Vertices> triangles;
  greedy.reconstruct(triangles);
  return triangles;
}

}  // namespace

vtkPolyData* GreedyProjectionTriangulation(vtkPolyData* cloud, double searchRadius, int withVertices) {
  if (!cloud || !cloud->GetPoints() || cloud->GetNumberOfPoints() == 0) return nullptr;
  // Zero, negative and NaN radii all fail this comparison and select the automatic radius.
  const double radius =
      searchRadius > 0.0 ? searchRadius : kAutomaticRadiusFactor * BoundingBoxDiagonal(cloud);
  const pcl::PointCloud<pcl::PointXYZRGB>::Ptr points = ToPclCloud(cloud);

  std::vector<pcl::Vertices> triangles;
  try {
    triangles = Triangulate(points, radius);
  } catch (...) {
    return nullptr;  // PCL reports failures by exception; nothing may leave the library
  }
  if (triangles.empty()) return nullptr;

  // The mesh is created only after the last early return, so no failure path has to release it.
  vtkPolyData* mesh = FromPclCloud(*points, FindRgbArray(cloud) != nullptr, withVertices);
  vtkNew<vtkCellArray> polygons;
  const vtkIdType count = mesh->GetNumberOfPoints();
  for (const pcl::Vertices& triangle : triangles) {
    if (triangle.vertices.size() < 3) continue;
    const vtkIdType ids[3] = {triangle.vertices[0], triangle.vertices[1], triangle.vertices[2]};
    // An index beyond the mesh's points would make VTK read outside the point array, so such a
    // triangle is dropped and the rest are kept.
    if (ids[0] >= count || ids[1] >= count || ids[2] >= count) continue;
    polygons->InsertNextCell(3, ids);
  }
  // The mesh takes its own reference to the cell array, which therefore outlives the local vtkNew.
  // Vertex cells are held separately and stay in place.
  mesh->SetPolys(polygons);
  return mesh;
}
